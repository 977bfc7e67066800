# SPDX-License-Identifier: GPL-3.0-or-later
# The peer of bench/exact_bench.cpp: scipy's shift-invert eigsh (ARPACK on SuperLU) on the
# same matrix (the empty N x N lattice, diagonal 4 and -1 between neighbours), the same
# shift and the same tolerance; matrix build, factorisation and eigensolve are timed
# together, the imports are not. Usage: exact_scipy.py N K REPEATS
# Prints "seconds <median> peak_rss_mb <MB>".
import math
import resource
import sys
import time

import numpy as np
import scipy.sparse as sparse
import scipy.sparse.linalg as linalg


def lattice(n):
    cells = n * n
    right = np.ones(cells - 1)
    right[np.arange(1, cells) % n == 0] = 0.0  # no bond across the end of a row
    down = np.ones(cells - n)
    return sparse.diags([4.0 * np.ones(cells), -right, -right, -down, -down], [0, 1, -1, n, -n], format="csc")


def timed_eigsh(n, k, sigma, repeats):
    """The sorted times of `repeats` runs (matrix and eigsh) and the last run's values."""
    seconds = []
    for _ in range(repeats):
        start = time.perf_counter()
        h = lattice(n)
        values = linalg.eigsh(h, k=k, sigma=sigma, which="LM", tol=1e-10, return_eigenvectors=True)[0]
        seconds.append(time.perf_counter() - start)
    return sorted(seconds), values


def main():
    n, k, repeats = (int(a) for a in sys.argv[1:4])
    sigma = 0.5 * (4.0 - 4.0 * math.cos(math.pi / (n + 1)))
    seconds, values = timed_eigsh(n, k, sigma, repeats)
    if len(values) != k:
        sys.exit("exact_scipy: eigsh returned too few values")
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print("seconds %.3f peak_rss_mb %.0f" % (seconds[len(seconds) // 2], peak))


if __name__ == "__main__":  # bench/spectrum_scipy.py takes its matrix and its timing
    main()
