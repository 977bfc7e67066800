# SPDX-License-Identifier: GPL-3.0-or-later
# Regions and results pickle to equal objects, so that multiprocessing and Dask can ship them.
import base64
import json
import multiprocessing
import pickle

import numpy as np
import pytest
import veltrim

FORMULA = "2000*((x-0.5)^2+(y-0.5)^2)"


def regions(shapes):
    walls = np.zeros((24, 24), bool)
    walls[5:9, 3:17] = True
    field = np.linspace(-3, 7, 24 * 24).reshape(24, 24)
    return {
        "empty": veltrim.Region.empty(16),
        "bmp with a formula": veltrim.Region.from_bmp(str(shapes / "disc.bmp"), side=30, field_expr=FORMULA),
        "walls and a field": veltrim.Region(walls, field=field),
    }


def same_region(a, b):
    assert (a.side, a.free_cells) == (b.side, b.free_cells)
    np.testing.assert_array_equal(a.walls, b.walls)
    if a.field is None:
        assert b.field is None
    else:
        assert a.field.tobytes() == b.field.tobytes()


def same_result(a, b):
    assert a.to_json() == b.to_json()
    assert a.energies.tobytes() == b.energies.tobytes() and a.residuals.tobytes() == b.residuals.tobytes()
    assert (a.certificate, a.range, len(a)) == (b.certificate, b.range, len(b))
    if a.states is None:
        assert b.states is None
    else:
        assert a.states.tobytes() == b.states.tobytes() and b.states.flags.writeable


@pytest.mark.parametrize("protocol", [2, pickle.HIGHEST_PROTOCOL])
def test_regions_and_results_come_back_equal(protocol, shapes):
    for name, r in regions(shapes).items():
        back = pickle.loads(pickle.dumps(r, protocol))
        same_region(r, back)
        # The region that came back solves to the same bits, and names its BMP as before.
        for call in (lambda x: veltrim.lowest(x, 70 if name == "empty" else 5),
                     lambda x: veltrim.between(x, 10, 400, vectors=True), lambda x: veltrim.below(x, 100)):
            s = call(r)
            same_result(s, call(back))
            shipped = pickle.loads(pickle.dumps(s, protocol))
            same_result(s, shipped)
            assert shipped.timing == s.timing
        assert json.loads(veltrim.lowest(back, 1).to_json())["potential"] == (
            str(shapes / "disc.bmp") if name.startswith("bmp") else None)


def test_a_sliced_answer_keeps_its_slices():
    s = veltrim.lowest(veltrim.Region.empty(24), 70, vectors=False)
    report = json.loads(s.to_json())["exact"]
    assert report["slices"]
    assert json.loads(pickle.loads(pickle.dumps(s)).to_json())["exact"] == report


def test_statistics_of_what_came_back(shapes):
    r = veltrim.Region.from_bmp(str(shapes / "quarter-stadium.bmp"), side=40)
    s = veltrim.lowest(r, 40, vectors=False)
    assert veltrim.statistics(pickle.loads(pickle.dumps(s)), pickle.loads(pickle.dumps(r))) == veltrim.statistics(s, r)


@pytest.mark.parametrize("state", [
    (), (16, b"\0" * 255, None, "", ""), (2, b"\0" * 4, None, "", ""), (16, b"\0" * 256, b"\0" * 7, "", ""),
], ids=["empty", "short walls", "side", "ragged field"])
def test_a_broken_region_state_is_refused(state):
    r = veltrim.Region.__new__(veltrim.Region)
    with pytest.raises((ValueError, TypeError)):
        r.__setstate__(state)


def test_a_result_pickled_before_its_timing_comes_back_without_one():
    s = veltrim.lowest(veltrim.Region.empty(8), 3)
    state = list(s.__getstate__())
    state[0] = state[0][:12]
    old = veltrim.Result.__new__(veltrim.Result)
    old.__setstate__(tuple(state))
    same_result(s, old)
    assert old.timing["solves"] == {"count": 0, "seconds": 0.0} and old.timing["peak"] == 0.0
    state[0] = s.__getstate__()[0][:12] + ((1.0, 2),)  # a timing of the wrong length
    with pytest.raises(ValueError, match="pickled veltrim.Result"):
        veltrim.Result.__new__(veltrim.Result).__setstate__(tuple(state))


def test_a_broken_result_state_is_refused():
    state = list(veltrim.lowest(veltrim.Region.empty(8), 3).__getstate__())
    state[1] = np.zeros((2, 8, 8))  # states of another count
    with pytest.raises(ValueError, match="pickled veltrim.Result"):
        veltrim.Result.__new__(veltrim.Result).__setstate__(tuple(state))


def test_multiprocessing_ships_regions_results_and_the_functions():
    functions = [getattr(veltrim, n) for n in veltrim.__all__ if not isinstance(getattr(veltrim, n), (str, type))]
    assert veltrim.lowest in functions and veltrim.statistics in functions
    for f in functions:
        assert pickle.loads(pickle.dumps(f)) is f
    r = veltrim.Region.empty(30, field_expr=FORMULA)
    jobs = [(r, 20, 120), (r, 120, 260)]
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        shipped = pool.starmap(veltrim.between, jobs)
    for job, s in zip(jobs, shipped):
        same_result(veltrim.between(*job), s)


def test_a_forked_process_computes_as_its_parent():
    # The parent's pool has workers when it forks; the children compute all the same.
    r = veltrim.Region.empty(200, field_expr=FORMULA)
    here = veltrim.lowest(r, 6, threads=4)
    frames = veltrim.evolve(r, veltrim.packet(r, 0.4, 0.5, 5, 0, 0.1), np.linspace(0, 0.002, 3))
    with multiprocessing.get_context("fork").Pool(2) as pool:
        shipped = pool.starmap_async(veltrim.lowest, [(r, 6), (r, 6)]).get(timeout=120)
        moved = pool.apply_async(veltrim.evolve, (r, veltrim.packet(r, 0.4, 0.5, 5, 0, 0.1),
                                                  np.linspace(0, 0.002, 3))).get(timeout=120)
    for s in shipped:
        same_result(here, s)
    np.testing.assert_array_equal(moved, frames)


@pytest.mark.parametrize("field", [None, FORMULA], ids=["walls", "field"])
def test_a_slice_that_came_back_merges_with_one_computed_here(field):
    # A worker's slice and a local one are of one region only if the pickle kept its hashes.
    r = veltrim.Region.empty(20, field_expr=field)
    shipped = pickle.loads(pickle.dumps(veltrim.between(r, 0.0, 60.0)))
    merged = veltrim.merge([shipped, veltrim.between(r, 60.0, 140.0)])
    assert np.array_equal(merged.energies, veltrim.between(r, 0.0, 140.0).energies)


# (Region(walls), lowest(region, 2, vectors=False)) as pickled by an earlier build, walls
# all free but row 1, column 3: its results kept a copy of the walls' hash of their own.
EARLIER = (
    "gASVAwEAAAAAAACMB3ZlbHRyaW2UjAZSZWdpb26Uk5QpgZQoSwVDGQAAAAAAAAAAAQAAAAAAAAAAAAAAAAAAAACUTowAlGgF"
    "dJRiaACMBlJlc3VsdJSTlCmBlCgoSwVLGEMQ7TvQI2ipA0AkADsY7H8SQJRDEO4wjYq/j+U/W7OnF4VJ9D+UQxC2n2x1AfDl"
    "PD/NKVgGPeY8lChHQBT3927a+jFLAksCiEc/48BatP/QaUsBSwB0lChH//AAAAAAAABHQBT3927a+jFLAEsCiHSUXZRLAEsB"
    "jBA5YTg1ODRkMmFlNzBjZmQzlGgFdJROSwJoBU6MEDlhODU4NGQyYWU3MGNmZDOUdJRihpQu"
)


def test_a_pickle_of_an_earlier_build_still_loads():
    walls = np.zeros((5, 5), bool)
    walls[1, 3] = True
    r = veltrim.Region(walls)
    old_region, old = pickle.loads(base64.b64decode(EARLIER))
    same_region(r, old_region)
    same_result(veltrim.lowest(r, 2, vectors=False), old)
    # Of the same walls, as their hash says: statistics takes it with the region made here.
    assert veltrim.statistics(old, r) == veltrim.statistics(veltrim.lowest(r, 2, vectors=False), r)
