# SPDX-License-Identifier: GPL-3.0-or-later
# The numbers against truths the test computes itself: scipy on the same matrix, the empty
# square's closed form, the propagator as a matrix exponential.
import numpy as np
import pytest
import scipy.linalg
import scipy.sparse
import scipy.sparse.linalg
import veltrim


def hamiltonian(walls, field):
    """The lattice Hamiltonian on the free cells in the energy unit, and the free cells' indices."""
    n = walls.shape[0]
    free = np.flatnonzero(~walls.ravel())
    index = -np.ones(n * n, dtype=int)
    index[free] = np.arange(free.size)
    scale = np.pi**2 / (n + 1) ** 2
    v = np.zeros(n * n) if field is None else field.ravel()
    h = scipy.sparse.lil_matrix((free.size, free.size))
    for i, cell in enumerate(free):
        h[i, i] = 4 + v[cell] * scale
        row, col = divmod(cell, n)
        for dr, dc in ((0, 1), (1, 0), (0, -1), (-1, 0)):
            r, c = row + dr, col + dc
            if 0 <= r < n and 0 <= c < n and index[r * n + c] >= 0:
                h[i, index[r * n + c]] = -1
    return h.tocsr() / scale, free


def walled(n, seed):
    rng = np.random.default_rng(seed)
    walls = rng.random((n, n)) < 0.15
    field = 40 * rng.random((n, n))
    return walls, field


@pytest.mark.parametrize("n,k,seed", [(12, 6, 1), (17, 10, 2), (23, 4, 3)])
def test_walled_region_with_a_potential_against_scipy(n, k, seed):
    walls, field = walled(n, seed)
    h, free = hamiltonian(walls, field)
    truth, vectors = scipy.sparse.linalg.eigsh(h, k=k, sigma=0, which="LM")
    order = np.argsort(truth)
    truth, vectors = truth[order], vectors[:, order]

    s = veltrim.lowest(veltrim.Region(walls, field=field), k)
    np.testing.assert_allclose(s.energies, truth, rtol=1e-9)
    assert s.certificate["holds"]
    states = s.states.reshape(k, -1)
    assert np.all(states[:, walls.ravel()] == 0)
    np.testing.assert_allclose(np.linalg.norm(states, axis=1), 1, rtol=1e-12)
    # Each state is an eigenvector of the test's own matrix.
    for e, v in zip(s.energies, states[:, free]):
        assert np.linalg.norm(h @ v - e * v) < 1e-7 * max(1, e)


def square_levels(n, count):
    m = np.arange(1, n + 1)
    one = 2 - 2 * np.cos(m * np.pi / (n + 1))
    return np.sort((one[:, None] + one[None, :]).ravel())[:count] * (n + 1) ** 2 / np.pi**2


@pytest.mark.parametrize("n,k", [(3, 9), (30, 12), (101, 20)])
def test_empty_square_closed_form(n, k):
    s = veltrim.lowest(veltrim.Region.empty(n), k)
    truth = square_levels(n, k)
    np.testing.assert_allclose(s.energies, truth, rtol=1e-10)
    # (m, n) and (n, m) are the same level: both copies come, each its own state.
    pairs = [i for i in range(k - 1) if np.isclose(truth[i], truth[i + 1], rtol=1e-12)]
    assert pairs
    for i in pairs:
        overlap = np.vdot(s.states[i], s.states[i + 1])
        assert abs(overlap) < 1e-8


def test_below_and_between_cover_the_closed_form():
    n = 40
    truth = square_levels(n, 400)
    np.testing.assert_allclose(veltrim.below(veltrim.Region.empty(n), 100).energies, truth[truth < 100], rtol=1e-10)
    window = veltrim.between(veltrim.Region.empty(n), 30, 80)
    np.testing.assert_allclose(window.energies, truth[(truth >= 30) & (truth < 80)], rtol=1e-10)
    assert window.range["complete"] and window.range["from"] == 30 and window.range["below"] == 80
    assert window.range["count_below"] - window.range["count_from"] == len(window)


@pytest.mark.parametrize("n,times", [(7, [0, 0.01, 0.02, 0.03]), (9, [0.05, 0.0, -0.02, 0.11])])
def test_evolve_against_the_matrix_exponential(n, times):
    walls, field = walled(n, 5)
    walls[n // 2, n // 2] = False
    r = veltrim.Region(walls, field=field)
    psi0 = veltrim.packet(r, 0.5, 0.5, 3, -2, 0.15)
    h, free = hamiltonian(walls, field)
    frames = veltrim.evolve(r, psi0, times)
    assert frames.shape == (len(times), n, n) and frames.dtype == np.complex128
    for t, frame in zip(times, frames):
        truth = scipy.linalg.expm(-1j * t * h.toarray()) @ psi0.ravel()[free]
        np.testing.assert_allclose(frame.ravel()[free], truth, atol=1e-11)
        assert np.all(frame[walls] == 0)


def test_evolve_takes_psi0_as_start_takes_it():
    r = veltrim.Region.empty(8)
    psi0 = np.zeros((8, 8), complex)
    psi0[3, 4] = 2 + 2j
    frame = veltrim.evolve(r, psi0, [0])[0]
    assert np.isclose(np.linalg.norm(frame), 1)
    walls = np.zeros((8, 8), bool)
    walls[0] = True
    walled_region = veltrim.Region(walls)
    psi = np.ones((8, 8), complex)
    start = veltrim.evolve(walled_region, psi, [0])[0]
    assert np.all(start[0] == 0) and np.isclose(np.linalg.norm(start), 1)


def test_packet_is_a_unit_gaussian_about_its_centre():
    n = 41
    r = veltrim.Region.empty(n)
    psi = veltrim.packet(r, 0.25, 0.75, 0, 0, 0.05)
    assert psi.dtype == np.complex128 and psi.shape == (n, n)
    assert np.isclose(np.linalg.norm(psi), 1)
    row, col = np.unravel_index(np.argmax(abs(psi)), psi.shape)
    x, y = (col + 1) / (n + 1), 1 - (row + 1) / (n + 1)
    assert abs(x - 0.25) <= 1 / (n + 1) and abs(y - 0.75) <= 1 / (n + 1)
