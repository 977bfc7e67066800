# SPDX-License-Identifier: GPL-3.0-or-later
"""veltrim.merge: between() results joined as --merge joins slices, or refused with the cause."""
import json

import numpy as np
import pytest

import veltrim


@pytest.fixture(scope="module")
def region():
    walls = np.zeros((18, 18), dtype=bool)
    walls[4:9, 6] = True
    walls[12, 2:7] = True
    return veltrim.Region(walls, field_expr="40*x")


@pytest.fixture(scope="module")
def slices(region):
    return [veltrim.below(region, 30.0, vectors=True), veltrim.between(region, 30.0, 55.0, vectors=True),
            veltrim.between(region, 55.0, 80.0, vectors=True)]


def test_a_good_merge_is_one_between_over_the_union(region, slices):
    # In any order given.
    m = veltrim.merge([slices[2], slices[0], slices[1]])
    whole = veltrim.below(region, 80.0)
    np.testing.assert_array_equal(m.energies, np.concatenate([s.energies for s in slices]))
    np.testing.assert_allclose(m.energies, whole.energies, rtol=1e-10)
    assert m.range["from"] is None and m.range["below"] == 80.0
    assert m.range["count_from"] == 0 and m.range["count_below"] == whole.range["count_below"]
    assert m.range["complete"] and m.certificate["holds"]
    assert m.certificate["count_below"] == m.certificate["levels_below"] == len(whole)
    assert m.certificate["level_copies"] >= 1
    np.testing.assert_array_equal(m.states, np.concatenate([s.states for s in slices]))
    report = json.loads(m.to_json())
    assert report["exact"]["walls_hash"] == json.loads(whole.to_json())["exact"]["walls_hash"]
    assert report["field"]["hash"] == json.loads(whole.to_json())["field"]["hash"]
    # A part without states leaves the merge without.
    assert veltrim.merge([slices[0], veltrim.between(region, 30.0, 55.0)]).states is None


def test_parts_that_do_not_join_are_refused_with_the_cause(region, slices):
    low, mid, high = slices
    other_walls = veltrim.Region.empty(18, field_expr="40*x")
    other_field = veltrim.Region(np.asarray(region.walls), field_expr="41*x")
    cases = [
        ("gap", [low, high], "a gap between the slices: nothing covers [30, 55)"),
        ("overlap", [low, mid, veltrim.between(region, 50.0, 80.0)], "the slices overlap"),
        ("twice", [low, mid, mid], "the slices overlap"),
        ("other walls", [low, veltrim.between(other_walls, 30.0, 55.0)], "its walls are not the lowest slice's"),
        ("other potential", [low, veltrim.between(other_field, 30.0, 55.0)],
         "its potential is not the lowest slice's"),
        ("other side", [low, veltrim.between(veltrim.Region.empty(19), 30.0, 55.0)], "its side is 19"),
        ("K lowest", [veltrim.lowest(region, 3, vectors=False), mid], "a gap between the slices"),
        ("nothing", [], "at least one result"),
    ]
    for name, parts, says in cases:
        with pytest.raises(ValueError) as caught:
            veltrim.merge(parts)
        assert says in str(caught.value), name


def test_a_fault_names_the_part_by_its_place_given(region, slices):
    low, mid, _ = slices
    other = veltrim.between(veltrim.Region.empty(18, field_expr="40*x"), 55.0, 80.0)
    with pytest.raises(ValueError, match="^slice 0: its walls"):
        veltrim.merge([other, low, mid])
