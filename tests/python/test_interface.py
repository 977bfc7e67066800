# SPDX-License-Identifier: GPL-3.0-or-later
# What a Python caller relies on: the shapes and types of what comes back, errors as
# Python knows them, regions that nothing changes, and an interpreter free while it computes.
import json
import os
import subprocess
import sys
import threading
import time

import numpy as np
import pytest
import veltrim


def test_version_is_the_librarys():
    assert veltrim.__version__.count(".") == 3


def test_region_from_walls():
    walls = np.zeros((10, 10), int)
    walls[2, 3] = 7
    walls[9, 0] = -1
    r = veltrim.Region(walls.tolist())
    assert (r.side, r.free_cells, r.field) == (10, 98, None)
    assert r.walls.dtype == np.bool_ and r.walls.shape == (10, 10)
    np.testing.assert_array_equal(r.walls, walls != 0)


def test_the_region_copies_what_it_is_given():
    walls = np.zeros((12, 12), bool)
    field = np.full((12, 12), 5.0)
    r = veltrim.Region(walls, field=field)
    before = veltrim.lowest(r, 3).energies
    walls[:] = True
    field[:] = 1e6
    assert r.free_cells == 144 and np.all(r.field == 5)
    np.testing.assert_array_equal(veltrim.lowest(r, 3).energies, before)


@pytest.mark.parametrize("name", ["side", "walls", "field", "free_cells"])
def test_properties_are_read_only(name):
    r = veltrim.Region.empty(5, field=np.ones((5, 5)))
    with pytest.raises(AttributeError):
        setattr(r, name, getattr(r, name))
    value = getattr(r, name)
    if isinstance(value, np.ndarray):
        with pytest.raises(ValueError):
            value[0, 0] = 0


def test_field_is_the_formula_and_the_array_summed():
    n = 9
    extra = np.arange(n * n, dtype=float).reshape(n, n)
    both = veltrim.Region.empty(n, field=extra, field_expr="x+2*y")
    formula = veltrim.Region.empty(n, field_expr="x+2*y")
    np.testing.assert_array_equal(both.field, formula.field + extra)


def test_a_field_ignores_walls_values():
    walls = np.zeros((6, 6), bool)
    walls[1, 1] = True
    field = np.ones((6, 6))
    field[1, 1] = np.nan
    r = veltrim.Region(walls, field=field)
    assert r.field[1, 1] == 0 and r.field[0, 0] == 1


def test_energy_unit():
    r = veltrim.Region.empty(10)
    unit = r.energy_unit_mev()
    # pi^2 hbar^2 / (2 m L^2) for 0.067 electron masses and 20 nm.
    hbar, me, ev = 1.054571817e-34, 9.1093837015e-31, 1.602176634e-19
    assert unit == pytest.approx(np.pi**2 * hbar**2 / (2 * 0.067 * me * (20e-9) ** 2) / ev * 1e3, rel=1e-12)
    assert r.energy_unit_mev("40nm", 1) == pytest.approx(unit * 0.067 / 4, rel=1e-12)
    assert r.energy_unit_mev(2e-8) == pytest.approx(unit, rel=1e-12)


def test_results_own_c_ordered_writable_arrays():
    s = veltrim.lowest(veltrim.Region.empty(14), 4)
    for a, shape in ((s.energies, (4,)), (s.residuals, (4,)), (s.states, (4, 14, 14))):
        assert a.dtype == np.float64 and a.shape == shape
        assert a.flags.c_contiguous and a.flags.writeable
    # The states are the engine's own memory, handed over once: no array beneath them.
    assert not isinstance(s.states.base, np.ndarray)
    assert s.states is s.states
    del s
    # The array outlives its result.
    states = veltrim.lowest(veltrim.Region.empty(14), 2).states
    states *= 2
    assert np.isclose(np.linalg.norm(states[0]), 2)


def test_lowest_range_is_its_reports():
    s = veltrim.lowest(veltrim.Region.empty(16), 5)
    report = json.loads(s.to_json())
    assert s.range == report["exact"]["range"] and s.range["from"] is None
    assert set(s.certificate) == {"shift", "count_below", "levels_below", "holds", "margin", "level_copies",
                                  "copies_beyond"}
    assert report["potential"] is None
    assert report["exact"]["walls_hash"] == json.loads(veltrim.lowest(veltrim.Region(np.zeros((16, 16))), 1)
                                                      .to_json())["exact"]["walls_hash"]


def test_help_names_every_function():
    for f in (veltrim.lowest, veltrim.below, veltrim.between, veltrim.packet, veltrim.evolve, veltrim.statistics,
              veltrim.Region.empty, veltrim.Region.from_bmp, veltrim.Region.energy_unit_mev):
        # More than the signature pybind11 writes itself.
        assert len(f.__doc__.strip().splitlines()) > 2, f.__name__
    stub = os.path.join(os.path.dirname(veltrim.__file__), "__init__.pyi")
    text = open(stub).read()
    for name in veltrim.__all__:
        assert name in text


def square(n):
    return veltrim.Region.empty(n)


ERRORS = [
    ("walls not square", lambda: veltrim.Region(np.zeros((5, 6))), ValueError, "not a square"),
    ("walls 1-D", lambda: veltrim.Region(np.zeros(25)), ValueError, "not a square"),
    ("side too small", lambda: veltrim.Region(np.zeros((2, 2))), ValueError, "from 3 to 2048"),
    ("side too large", lambda: veltrim.Region.empty(2049), ValueError, "from 3 to 2048"),
    ("bmp side", lambda: veltrim.Region.from_bmp("x.bmp", side=1), ValueError, "from 3 to 2048"),
    ("field shape", lambda: veltrim.Region.empty(5, field=np.zeros((4, 4))), ValueError, "(4, 4)"),
    ("field not finite", lambda: veltrim.Region.empty(5, field=np.full((5, 5), np.inf)), ValueError, "finite"),
    ("formula", lambda: veltrim.Region.empty(5, field_expr="2*(x+"), ValueError, "is not a formula"),
    ("formula not finite", lambda: veltrim.Region.empty(5, field_expr="1/(x-x)"), ValueError, "finite"),
    ("k below 1", lambda: veltrim.lowest(square(5), 0), ValueError, "at least 1"),
    ("k above the limit", lambda: veltrim.lowest(square(200), 20001), ValueError, "at most 20000"),
    ("k above the free cells", lambda: veltrim.lowest(square(5), 26), ValueError, "25 free cells"),
    ("no free cell", lambda: veltrim.lowest(veltrim.Region(np.ones((4, 4))), 1), ValueError, "no free cell"),
    ("empty range", lambda: veltrim.between(square(5), 10, 10), ValueError, "E1 must be above E0"),
    ("reversed range", lambda: veltrim.between(square(5), 10, 3), ValueError, "E1 must be above E0"),
    ("infinite below", lambda: veltrim.below(square(5), np.inf), ValueError, "finite"),
    ("threads", lambda: veltrim.lowest(square(5), 1, threads=-1), ValueError, "threads"),
    ("memory unit", lambda: veltrim.below(square(5), 50, memory="4GB"), ValueError, "'4GB'"),
    ("memory zero", lambda: veltrim.below(square(5), 50, memory=0), ValueError, "positive"),
    ("memory kind", lambda: veltrim.below(square(5), 50, memory=4.5), ValueError, "4.5"),
    ("missing file", lambda: veltrim.Region.from_bmp("/nonexistent/x.bmp", side=10), FileNotFoundError, "x.bmp"),
    ("a folder", lambda: veltrim.Region.from_bmp("/", side=10), IsADirectoryError, "'/'"),
    ("not a bmp", lambda: veltrim.Region.from_bmp(__file__, side=10), ValueError, "cannot import"),
    ("packet outside", lambda: veltrim.packet(square(9), 1.5, 0.5, 0, 0, 0.1), ValueError, ""),
    ("packet width", lambda: veltrim.packet(square(9), 0.5, 0.5, 0, 0, 0), ValueError, ""),
    ("psi0 shape", lambda: veltrim.evolve(square(9), np.ones((8, 8)), [0, 1]), ValueError, "(8, 8)"),
    ("psi0 in walls", lambda: veltrim.evolve(veltrim.Region(np.eye(5)), np.eye(5), [0]), ValueError, ""),
    ("time not finite", lambda: veltrim.evolve(square(5), np.ones((5, 5)), [0, np.nan]), ValueError, "finite"),
    ("length", lambda: square(5).energy_unit_mev("twenty"), ValueError, "twenty"),
    ("mass", lambda: square(5).energy_unit_mev(mass=0), ValueError, "mass"),
]


@pytest.mark.parametrize("name,call,error,words", ERRORS, ids=[e[0] for e in ERRORS])
def test_errors_raise_their_type_with_their_cause(name, call, error, words):
    with pytest.raises(error) as caught:
        call()
    assert words in str(caught.value)
    assert str(caught.value)


def test_a_memory_budget_changes_nothing_but_is_not_too_small():
    r = square(80)
    plain = veltrim.below(r, 300, threads=3)
    assert len(plain.energies) > 100
    with pytest.raises(MemoryError) as caught:
        veltrim.below(r, 300, memory="1M")
    least = str(caught.value).split("memory='")[1].rstrip("'")
    for budget in (least, 1 << 40):
        s = veltrim.below(r, 300, memory=budget)
        assert s.energies.tobytes() == plain.energies.tobytes()
        assert s.certificate == plain.certificate


def test_no_certificate_is_a_runtime_error():
    assert issubclass(veltrim.NoCertificate, RuntimeError)
    assert veltrim.NoCertificate.__module__ == "veltrim"


@pytest.mark.parametrize("side", [20, 40])
def test_no_certificate_where_a_range_ends_on_a_level(side):
    # lambda = 4 is a level of the empty lattice (p + q = N + 1) with N copies, and the
    # user's range ends on it: its count there proves nothing, and no answer is given.
    unit = (side + 1) ** 2 / np.pi**2
    r = veltrim.Region.empty(side)
    with pytest.raises(veltrim.NoCertificate, match="too close to the end") as caught:
        veltrim.between(r, 3.9 * unit, 4 * unit)
    assert isinstance(caught.value, RuntimeError)
    program = os.environ.get("VELTRIM_BATCH")
    if program:
        done = subprocess.run([program, "--exact", "--side", str(side), "--slice", repr(3.9 * unit), repr(4 * unit)],
                              capture_output=True, text=True)
        assert done.returncode != 0 and str(caught.value) in done.stderr
    # Moved a little off the level, the same range is answered.
    assert veltrim.between(r, 3.9 * unit, 4.01 * unit).certificate["holds"]


def test_a_failed_call_leaves_the_region_as_it_was():
    walls = np.zeros((8, 8), bool)
    walls[3, 3] = True
    r = veltrim.Region(walls, field=np.full((8, 8), 2.0))
    before = (r.walls.copy(), r.field.copy(), r.free_cells, veltrim.lowest(r, 4).energies)
    for bad in (lambda: veltrim.lowest(r, 64), lambda: veltrim.between(r, 5, 1), lambda: veltrim.packet(r, 0.5, 0.5,
                                                                                                         0, 0, -1)):
        with pytest.raises(ValueError):
            bad()
    np.testing.assert_array_equal(r.walls, before[0])
    np.testing.assert_array_equal(r.field, before[1])
    assert r.free_cells == before[2]
    np.testing.assert_array_equal(veltrim.lowest(r, 4).energies, before[3])


@pytest.mark.parametrize("solve", [
    lambda: veltrim.lowest(veltrim.Region.empty(400), 16, threads=1),
    lambda: veltrim.evolve(veltrim.Region.empty(200), np.ones((200, 200)), np.linspace(0, 0.2, 41), threads=1),
], ids=["lowest", "evolve"])
def test_the_interpreter_is_free_while_it_computes(solve):
    # With a long switch interval the interpreter hands the GIL on only when a thread lets
    # it go: the counter moves during the call only if the call let it go.
    count, stop = [0], threading.Event()

    def counter():
        while not stop.is_set():
            count[0] += 1
            time.sleep(0)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    thread = threading.Thread(target=counter)
    try:
        thread.start()
        before = count[0]
        solve()
        during = count[0] - before
    finally:
        stop.set()
        sys.setswitchinterval(interval)
        thread.join()
    assert during > 100


def test_computations_from_threads_take_turns():
    r = veltrim.Region.empty(50, field_expr="100*x*y")
    alone = veltrim.lowest(r, 10).energies
    results = [None] * 4

    def solve(i):
        results[i] = veltrim.lowest(r, 10, threads=1 + i).energies

    threads = [threading.Thread(target=solve, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for e in results:
        np.testing.assert_array_equal(e, alone)
