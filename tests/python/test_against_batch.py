# SPDX-License-Identifier: GPL-3.0-or-later
# The module and the command line on the same inputs give the same bits.
import json

import numpy as np
import pytest
import veltrim
from conftest import exact_line

FORMULA = "2000*((x-0.5)^2+(y-0.5)^2)"

# (name, the command line's options, the region, the call, walls given as a BMP)
CASES = [
    ("empty lowest", ["--side", 20, "--eigen", 6], lambda s: veltrim.Region.empty(20),
     lambda r: veltrim.lowest(r, 6), True),
    ("disc lowest", ["--side", 40, "--eigen", 8, "--potential", "{disc}"],
     lambda s: veltrim.Region.from_bmp(str(s / "disc.bmp"), side=40), lambda r: veltrim.lowest(r, 8), True),
    ("disc walls as an array", ["--side", 40, "--eigen", 8, "--potential", "{disc}"],
     lambda s: veltrim.Region(veltrim.Region.from_bmp(str(s / "disc.bmp"), side=40).walls),
     lambda r: veltrim.lowest(r, 8), False),
    ("formula field", ["--side", 30, "--eigen", 7, "--field-expr", FORMULA],
     lambda s: veltrim.Region.empty(30, field_expr=FORMULA), lambda r: veltrim.lowest(r, 7), True),
    ("formula on a stadium", ["--side", 36, "--eigen", 5, "--potential", "{stadium}", "--field-expr", FORMULA],
     lambda s: veltrim.Region.from_bmp(str(s / "quarter-stadium.bmp"), side=36, field_expr=FORMULA),
     lambda r: veltrim.lowest(r, 5), True),
    ("many lowest, sliced", ["--side", 24, "--eigen", 70], lambda s: veltrim.Region.empty(24),
     lambda r: veltrim.lowest(r, 70), True),
    ("below", ["--side", 25, "--below", 60, "--potential", "{disc}"],
     lambda s: veltrim.Region.from_bmp(str(s / "disc.bmp"), side=25),
     lambda r: veltrim.below(r, 60, vectors=True), True),
    ("between", ["--side", 30, "--slice", 20, 90, "--field-expr", FORMULA],
     lambda s: veltrim.Region.empty(30, field_expr=FORMULA),
     lambda r: veltrim.between(r, 20, 90, vectors=True), True),
]


@pytest.mark.parametrize("name,options,region,call,named", CASES, ids=[c[0] for c in CASES])
def test_energies_states_and_report_equal_the_command_lines(name, options, region, call, named, batch, shapes,
                                                            tmp_path):
    places = {"{disc}": shapes / "disc.bmp", "{stadium}": shapes / "quarter-stadium.bmp"}
    args = [places.get(a, a) if isinstance(a, str) else a for a in options]
    out = batch(["--exact", *args, "--json", "run.json", "--vectors", "run.npy"], tmp_path)
    r = region(shapes)
    s = call(r)

    assert s.energies.dtype == np.float64 and s.energies.shape == (len(s),)
    np.testing.assert_array_equal(s.energies, exact_line(out))
    np.testing.assert_array_equal(s.states, np.load(tmp_path / "run.npy"))

    mine, theirs = json.loads(s.to_json()), json.loads((tmp_path / "run.json").read_text())
    assert theirs["exact"].pop("vectors") == "run.npy"
    assert mine["exact"].pop("vectors") is None
    if named:
        assert mine == theirs
    else:
        assert mine["potential"] is None
        mine.pop("potential"), theirs.pop("potential")
        assert mine == theirs
    assert s.certificate == theirs["exact"]["certificate"]
    assert s.range == theirs["exact"]["range"]
    np.testing.assert_array_equal(s.residuals, theirs["exact"]["residuals"])


def test_without_vectors_the_same_energies_and_no_states():
    r = veltrim.Region.empty(18)
    with_states, without = veltrim.lowest(r, 6), veltrim.lowest(r, 6, vectors=False)
    assert without.states is None
    np.testing.assert_array_equal(with_states.energies, without.energies)
    assert with_states.certificate == without.certificate


@pytest.mark.parametrize("threads", [1, 3, 0])
def test_any_thread_count_gives_the_same_bits(threads):
    r = veltrim.Region.empty(60, field_expr=FORMULA)
    one = veltrim.lowest(r, 12, threads=1)
    other = veltrim.lowest(r, 12, threads=threads)
    np.testing.assert_array_equal(one.energies, other.energies)
    np.testing.assert_array_equal(one.states, other.states)


def test_frames_equal_the_command_lines_frames(batch, shapes, tmp_path):
    batch(["--evolve", "--side", 24, "--potential", shapes / "double-slit.bmp", "--field-expr", "30*x",
           "--packet", "0.3,0.45,6,1,0.08", "--time", 0.02, "--frames", 5, "--frames-npy", "f.npy"], tmp_path)
    r = veltrim.Region.from_bmp(str(shapes / "double-slit.bmp"), side=24, field_expr="30*x")
    psi0 = veltrim.packet(r, 0.3, 0.45, 6, 1, 0.08)
    frames = veltrim.evolve(r, psi0, np.linspace(0, 0.02, 6))
    theirs = np.load(tmp_path / "f.npy")
    assert frames.dtype == np.complex128 and frames.shape == (6, 24, 24)
    np.testing.assert_array_equal(frames, theirs)


@pytest.mark.parametrize("threads", [2, 0])
def test_frames_are_the_same_bits_for_any_thread_count(threads):
    r = veltrim.Region.empty(48, field_expr=FORMULA)
    psi0 = veltrim.packet(r, 0.4, 0.6, 8, -3, 0.07)
    times = np.linspace(0, 0.01, 4)
    np.testing.assert_array_equal(veltrim.evolve(r, psi0, times, threads=1),
                                  veltrim.evolve(r, psi0, times, threads=threads))


def _shape(d):
    """The keys of a dict, and of the dicts in it."""
    return {k: _shape(v) if isinstance(v, dict) else None for k, v in d.items()}


@pytest.mark.parametrize("k", [6, 70], ids=["plain", "sliced"])
def test_timing_has_the_reports_keys_and_counts(k, batch, tmp_path):
    # Large enough for the sparse factor: a dense solve has no factorisations to time.
    batch(["--exact", "--side", 40, "--eigen", k, "--timing", "--json", "run.json"], tmp_path)
    theirs = json.loads((tmp_path / "run.json").read_text())["timing"]
    s = veltrim.lowest(veltrim.Region.empty(40), k)
    mine = s.timing
    assert _shape(mine) == _shape(theirs)
    # The same solve makes the same factorisations and solves, whatever the clock says.
    for key in ("factorisations", "solves"):
        assert mine[key]["count"] == theirs[key]["count"] > 0
    assert mine["slices"] == theirs["slices"] == len(json.loads(s.to_json())["exact"]["slices"])
    assert (mine["slices"] > 0) == (k > 64)
    assert all(mine[key] >= 0 for key in ("analysis", "orthogonalisation", "certificate", "write"))
    assert mine["peak"] > 0
    # The report of the module, like the command line's without --timing, holds none.
    assert "timing" not in json.loads(s.to_json())
