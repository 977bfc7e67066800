# SPDX-License-Identifier: GPL-3.0-or-later
# A region in a magnetic field: its flux and tubes as given, its hash, its pickles and its
# refusals; results of complex states as complex128, pickled and merged.
import json
import pickle

import numpy as np
import pytest
import veltrim

TUBES = [(0.5, 0.5, 0.25), (0.1, 0.9, -1.0)]


def test_a_region_keeps_its_magnetic_field(shapes):
    walls = np.zeros((12, 12), bool)
    walls[4:8, 4:8] = True
    made = {
        "empty": veltrim.Region.empty(12, flux=1.5, tubes=TUBES),
        "walls": veltrim.Region(walls, flux=1.5, tubes=TUBES),
        "bmp": veltrim.Region.from_bmp(str(shapes / "disc.bmp"), side=12, flux=1.5, tubes=TUBES),
        "an array of tubes": veltrim.Region.empty(12, flux=1.5, tubes=np.array(TUBES)),
    }
    for name, r in made.items():
        assert r.flux == 1.5, name
        assert r.tubes == TUBES, name
        assert "magnetic field" in repr(r)
    hashes = {r.magnetic_hash for r in made.values()}
    # One field, whatever the walls: the hash is of the flux and the tubes' plaquettes.
    assert len(hashes) == 1
    (h,) = hashes
    assert len(h) == 16 and int(h, 16) >= 0
    # The same tubes in another order hash alike; another flux or tube does not.
    assert veltrim.Region.empty(12, flux=1.5, tubes=TUBES[::-1]).magnetic_hash == h
    others = [veltrim.Region.empty(12, flux=1.25, tubes=TUBES), veltrim.Region.empty(12, flux=1.5, tubes=TUBES[:1]),
              veltrim.Region.empty(12, flux=1.5), veltrim.Region.empty(12, tubes=TUBES),
              veltrim.Region.empty(12, flux=1.5, tubes=[(0.1, 0.9, -1.0), (0.7, 0.5, 0.25)])]
    # A tube moved within its plaquette is the same field.
    assert veltrim.Region.empty(12, flux=1.5, tubes=[(0.51, 0.49, 0.25), (0.1, 0.9, -1.0)]).magnetic_hash == h
    assert len({o.magnetic_hash for o in others} | {h}) == len(others) + 1
    # A tube alone is a magnetic field; a tube inside a wall is the usual case.
    assert veltrim.Region(walls, tubes=[(0.5, 0.5, 1.0)]).magnetic_hash is not None


@pytest.mark.parametrize("kwargs", [{}, {"flux": 0.0}, {"flux": -0.0, "tubes": []}, {"tubes": None}])
def test_no_magnetic_field(kwargs):
    r = veltrim.Region.empty(10, **kwargs)
    assert r.flux == 0.0 and r.tubes == [] and r.magnetic_hash is None
    assert "magnetic" not in repr(r)


@pytest.mark.parametrize("kwargs, says", [
    ({"flux": float("nan")}, "finite flux"),
    ({"flux": float("inf")}, "finite flux"),
    ({"tubes": [(0.5, 0.5, float("nan"))]}, "finite flux through each tube"),
    ({"tubes": [(1.5, 0.5, 1.0)]}, "outside the unit square"),
    ({"tubes": [(0.5, -0.01, 1.0)]}, "outside the unit square"),
    ({"tubes": [(0.5, 0.5)]}, r"\(x, y, flux\), three numbers"),
    ({"tubes": [(0.5, 0.5, "one")]}, r"\(x, y, flux\), three numbers"),
    ({"tubes": [0.5]}, r"\(x, y, flux\), three numbers"),
    ({"tubes": "0.5,0.5,1"}, "a sequence of"),
], ids=["nan", "inf", "a tube's nan", "x beyond", "y below", "two numbers", "a word", "a number", "a string"])
def test_a_magnetic_field_that_is_none_is_refused(kwargs, says):
    with pytest.raises(ValueError, match=says):
        veltrim.Region.empty(10, **kwargs)


def test_a_region_pickles_with_its_magnetic_field():
    r = veltrim.Region.empty(12, field_expr="3*x", flux=-2.0, tubes=TUBES)
    for protocol in (2, pickle.HIGHEST_PROTOCOL):
        back = pickle.loads(pickle.dumps(r, protocol))
        assert (back.flux, back.tubes, back.magnetic_hash) == (r.flux, r.tubes, r.magnetic_hash)
        assert back.field.tobytes() == r.field.tobytes()
    # A pickle from before magnetic fields (five items) is of none.
    old = veltrim.Region.__new__(veltrim.Region)
    old.__setstate__(r.__getstate__()[:5])
    assert old.magnetic_hash is None and old.field.tobytes() == r.field.tobytes()
    broken = veltrim.Region.__new__(veltrim.Region)
    with pytest.raises(ValueError):
        broken.__setstate__(r.__getstate__()[:5] + ((1.0, [(2.0, 0.5, 1.0)]),))


# A slice's result made over as one of a magnetic field, its states complex: what a solve
# in a magnetic field gives, through the pickle's door.
def complex_slice(result, magnetic_hash, turn):
    state = list(result.__getstate__())
    state[0] = state[0][:13] + (magnetic_hash,)
    state[1] = np.asarray(result.states) * np.exp(1j * turn)
    made = veltrim.Result.__new__(veltrim.Result)
    made.__setstate__(tuple(state))
    return made


def test_complex_states_pickle_and_merge_as_complex128():
    r = veltrim.Region.empty(10)
    h = veltrim.Region.empty(10, flux=2.0).magnetic_hash
    low = complex_slice(veltrim.below(r, 40.0, vectors=True), h, 0.3)
    high = complex_slice(veltrim.between(r, 40.0, 90.0, vectors=True), h, -1.1)
    for s in (low, high):
        assert s.states.dtype == np.complex128
        back = pickle.loads(pickle.dumps(s))
        assert back.states.dtype == np.complex128 and back.states.tobytes() == s.states.tobytes()
        assert json.loads(back.to_json())["exact"]["magnetic_hash"] == h
    merged = veltrim.merge([high, low])
    assert merged.states.dtype == np.complex128
    assert merged.states.tobytes() == np.concatenate([low.states, high.states]).tobytes()
    assert json.loads(merged.to_json())["exact"]["magnetic_hash"] == h
    # Slices of another magnetic field, or of none, are not joined.
    other = complex_slice(veltrim.between(r, 40.0, 90.0, vectors=True), veltrim.Region.empty(10, flux=3.0).magnetic_hash,
                          0.0)
    for parts in ([low, other], [veltrim.below(r, 40.0), high]):
        with pytest.raises(ValueError, match="its magnetic field is not the lowest slice's"):
            veltrim.merge(parts)
    # Real results stay float64.
    assert veltrim.below(r, 40.0, vectors=True).states.dtype == np.float64


@pytest.mark.parametrize("tubes", [None, TUBES])
def test_states_in_a_magnetic_field_are_complex128_with_their_phase_fixed(tubes):
    r = veltrim.Region.empty(14, flux=3.0, tubes=tubes)
    s = veltrim.lowest(r, 6)
    assert s.states.dtype == np.complex128 and s.states.shape == (6, 14, 14)
    for v in s.states:
        flat = v.ravel()
        assert abs(np.vdot(flat, flat).real - 1.0) < 1e-12
        top = flat[np.argmax(np.abs(flat))]
        assert top.imag == 0.0 and top.real > 0.0
    report = json.loads(s.to_json())
    assert report["exact"]["magnetic_hash"] == r.magnetic_hash
    assert report["magnetic"]["flux"] == 3.0 and report["magnetic"]["tesla"] is None
    assert [(t["x"], t["y"], t["flux"]) for t in report["magnetic"]["tubes"]] == list(tubes or [])
    back = pickle.loads(pickle.dumps(s))
    assert back.to_json() == s.to_json() and back.states.tobytes() == s.states.tobytes()


def test_slices_in_a_magnetic_field_merge_and_slices_of_another_do_not():
    r = veltrim.Region.empty(14, flux=3.0)
    parts = [veltrim.below(r, 30.0, vectors=True), veltrim.between(r, 30.0, 60.0, vectors=True)]
    merged = veltrim.merge(parts)
    assert merged.states.dtype == np.complex128
    np.testing.assert_array_equal(merged.energies, veltrim.below(r, 60.0).energies)
    other = veltrim.between(veltrim.Region.empty(14, flux=3.5), 30.0, 60.0)
    with pytest.raises(ValueError, match="magnetic field"):
        veltrim.merge([parts[0], other])


def peierls_dense(n, flux, walls):
    """H of the free cells built here, in the Landau gauge along y (the library uses the
    one along x): the hop one row up in column c carries 2 pi alpha c."""
    alpha = flux / (n + 1) ** 2
    free = [(r, c) for r in range(n) for c in range(n) if not walls[r, c]]
    index = {cell: i for i, cell in enumerate(free)}
    h = np.zeros((len(free), len(free)), dtype=complex)
    for (r, c), i in index.items():
        h[i, i] = 4.0
        if (r, c + 1) in index:
            h[index[(r, c + 1)], i] = h[i, index[(r, c + 1)]] = -1.0
        if (r + 1, c) in index:  # the hop up, from (r+1, c) to (r, c)
            hop = -np.exp(2j * np.pi * alpha * c)
            h[i, index[(r + 1, c)]] = hop
            h[index[(r + 1, c)], i] = np.conj(hop)
    return h


def test_levels_in_a_magnetic_field_are_a_dense_hermitian_solvers_in_another_gauge():
    n = 18
    walls = np.zeros((n, n), dtype=bool)
    walls[5:9, 3:12] = True  # a bar across, no symmetry left
    walls[12, 14] = True
    r = veltrim.Region(walls, flux=7.5)
    s = veltrim.lowest(r, 12)
    truth = np.linalg.eigvalsh(peierls_dense(n, 7.5, walls))[:12] * (n + 1) ** 2 / np.pi**2
    assert s.certificate["holds"]
    assert np.max(np.abs(s.energies - truth) / truth) < 1e-11


def test_motion_in_a_magnetic_field_equals_the_command_lines_and_circles(batch, shapes, tmp_path):
    # The region's field passes through to the motion: the frames are veltrim-batch's bits,
    # and the packet's centre circles clockwise (F > 0) on the radius k/(2F), a quarter turn
    # on at a quarter of the period pi^2/(2F).
    flux, k = 20.0, 6.0
    period, radius = np.pi ** 2 / (2 * flux), k / (2 * flux)
    times = np.linspace(0, period / 4, 3)
    r = veltrim.Region.empty(80, flux=flux, tubes=[(0.05, 0.95, 0.5)])
    psi0 = veltrim.packet(r, 0.5, 0.65, k, 0, 0.09)
    np.save(tmp_path / "start.npy", psi0)
    batch(["--evolve", "--side", 80, "--flux", flux, "--flux-tube", "0.05,0.95,0.5", "--start", "start.npy",
           "--time", repr(period / 4), "--frames", 2, "--frames-npy", "f.npy"], tmp_path)
    frames = veltrim.evolve(r, psi0, times)
    np.testing.assert_array_equal(frames, np.load(tmp_path / "f.npy"))
    density = np.abs(frames[-1]) ** 2
    cells = (np.arange(80) + 1) / 81
    x, y = (density.sum(axis=0) * cells).sum(), (density.sum(axis=1) * cells[::-1]).sum()
    assert abs(x - (0.5 + radius)) < 0.05 * radius and abs(y - 0.5) < 0.05 * radius
    # Without the field the same packet goes straight on.
    plain = veltrim.evolve(veltrim.Region.empty(80), veltrim.packet(veltrim.Region.empty(80), 0.5, 0.65, k, 0, 0.09),
                           times)
    assert abs((np.abs(plain[-1]) ** 2).sum(axis=1) @ cells[::-1] - 0.65) < 0.01


def test_an_exact_state_in_a_magnetic_field_stays_put_in_the_motion():
    # The exact engine and the motion lay the field's phases in one gauge: a stationary
    # state of the one only turns its phase in the other, at its own energy.
    r = veltrim.Region.empty(24, flux=7.0, tubes=[(0.3, 0.6, 0.4)])
    result = veltrim.lowest(r, 3)
    state, energy = result.states[2], result.energies[2]
    t = 0.05
    frames = veltrim.evolve(r, state, [0.0, t])
    np.testing.assert_allclose(frames[1], np.exp(-1j * energy * t) * frames[0], rtol=0, atol=1e-9)
