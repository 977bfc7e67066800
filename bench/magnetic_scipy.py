# SPDX-License-Identifier: GPL-3.0-or-later
# The peer of bench/magnetic: scipy's shift-invert eigsh (ARPACK on SuperLU, complex) on
# the empty N x N lattice in a uniform magnetic field of F flux quanta through the square,
# built here as Peierls phases in the Landau gauge along y (the program uses the one along
# x: the levels cannot tell them apart). The shift and tolerance are those of
# bench/exact_scipy.py. Matrix build, factorisation and eigensolve are timed together.
# Usage: magnetic_scipy.py N K F REPEATS LEVELS.json
# Prints "seconds <median> peak_rss_mb <MB>"; writes the levels (energy unit) to LEVELS.json.
import json
import math
import resource
import sys
import time

import numpy as np
import scipy.sparse as sparse
import scipy.sparse.linalg as linalg


def lattice(n, flux):
    """H[to][from] = -exp(i theta(from -> to)): the hop one row up in column c carries
    2 pi alpha c, alpha = F / (N+1)^2 through each plaquette."""
    cells = n * n
    alpha = flux / (n + 1) ** 2
    right = np.ones(cells - 1, dtype=complex)
    right[np.arange(1, cells) % n == 0] = 0.0  # no bond across the end of a row
    column = np.arange(cells - n) % n
    # H[(r, c)][(r+1, c)], the hop up: the superdiagonal n places above.
    up = np.exp(2j * math.pi * alpha * column)
    return sparse.diags([4.0 * np.ones(cells), -right, -right, -up, -np.conj(up)], [0, 1, -1, n, -n], format="csc")


def main():
    n, k, flux, repeats, path = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    sigma = 0.5 * (4.0 - 4.0 * math.cos(math.pi / (n + 1)))
    seconds = []
    for _ in range(repeats):
        start = time.perf_counter()
        h = lattice(n, flux)
        values = linalg.eigsh(h, k=k, sigma=sigma, which="LM", tol=1e-10, return_eigenvectors=True)[0]
        seconds.append(time.perf_counter() - start)
    if len(values) != k:
        sys.exit("magnetic_scipy: eigsh returned too few values")
    seconds.sort()
    unit = (n + 1) ** 2 / math.pi ** 2
    with open(path, "w", encoding="utf-8") as f:
        json.dump(sorted(float(v) * unit for v in values), f)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print("seconds %.3f peak_rss_mb %.0f" % (seconds[len(seconds) // 2], peak))


if __name__ == "__main__":
    main()
