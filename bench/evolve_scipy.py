# SPDX-License-Identifier: GPL-3.0-or-later
# The peer of bench/evolve_bench.cpp: scipy's expm_multiply on the same matrix (the free
# cells of the walls given, H_E = (N+1)^2/pi^2 H with H the five-point operator, diagonal
# 4 and -1 between free neighbours) from the same start, for the same F + 1 frames over
# [0, T]; the matrix build and the propagation are timed together, the imports and the
# reading of the arrays are not. Then the largest difference per cell from our frames,
# over every frame, and optionally split-step Fourier on the same grid for comparison.
# Usage: evolve_scipy.py WALLS.npy START.npy T F REPEATS OURS.npy [ssf]
# Prints "seconds <median> largest <difference>", and with ssf one line per substep count:
# its time, the largest difference per cell and the largest norm of the difference (the
# states have unit norm) over the frames, from expm_multiply's.
import math
import sys
import time

import numpy as np
import scipy.fft as fft
import scipy.sparse.linalg as linalg

from exact_scipy import lattice


def energy_matrix(walls):
    n = walls.shape[0]
    h = lattice(n).tocsr()
    free = np.flatnonzero(walls.ravel() == 0)
    return (h[free][:, free] * ((n + 1) ** 2 / math.pi ** 2)).tocsr(), free


def split_step(walls, start, t, frames, substeps):
    """Strang splitting: the empty box's lattice kinetic term is diagonal in the sine
    transform (exact there), the walls a potential barrier as high as the lattice's whole
    kinetic range; returns the frames on all cells."""
    n = walls.shape[0]
    s = (n + 1) ** 2 / math.pi ** 2
    k = np.arange(1, n + 1)
    c = 2.0 - 2.0 * np.cos(math.pi * k / (n + 1))
    kinetic = s * (c[:, None] + c[None, :])
    barrier = np.where(walls != 0, 8.0 * s, 0.0)
    dt = t / frames / substeps
    half = np.exp(-0.5j * dt * barrier)
    full = np.exp(-1j * dt * kinetic)
    psi = start.astype(complex)
    out = [psi.copy()]
    for _ in range(frames):
        for _ in range(substeps):
            psi = half * psi
            psi = fft.idstn(full * fft.dstn(psi, type=1, norm="ortho"), type=1, norm="ortho")
            psi = half * psi
        out.append(psi.copy())
    return out


def main():
    walls = np.load(sys.argv[1])
    start = np.load(sys.argv[2])
    t, frames, repeats = float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    ours = np.load(sys.argv[6], mmap_mode="r")
    seconds = []
    for _ in range(repeats):
        begin = time.perf_counter()
        h, free = energy_matrix(walls)
        states = linalg.expm_multiply(-1j * h, start.ravel()[free], start=0.0, stop=t, num=frames + 1, endpoint=True)
        seconds.append(time.perf_counter() - begin)
    largest = 0.0
    for f in range(frames + 1):
        largest = max(largest, float(np.abs(ours[f].ravel()[free] - states[f]).max()))
    seconds.sort()
    print("seconds %.3f largest %.3g" % (seconds[len(seconds) // 2], largest))
    if len(sys.argv) > 7 and sys.argv[7] == "ssf":
        for substeps in (1, 10):
            begin = time.perf_counter()
            split = split_step(walls, start, t, frames, substeps)
            spent = time.perf_counter() - begin
            worst = max(float(np.abs(split[f].ravel()[free] - states[f]).max()) for f in range(frames + 1))
            norm = max(float(np.linalg.norm(split[f].ravel()[free] - states[f])) for f in range(frames + 1))
            print("ssf substeps %d seconds %.1f largest %.3g norm %.3g" % (substeps, spent, worst, norm))


if __name__ == "__main__":
    main()
