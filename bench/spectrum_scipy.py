# SPDX-License-Identifier: GPL-3.0-or-later
# scipy's eigsh for many levels, beside bench/spectrum's spectrum slicing: shift-invert
# (ARPACK on SuperLU) once, just below the lowest level, asking for the K levels nearest
# it, on the same matrix as bench/exact_scipy.py (the empty N x N lattice). Nothing
# proves its count: the levels it returns are checked against the closed form. Matrix
# build, factorisation and eigensolve are timed together, the imports are not.
# Usage: spectrum_scipy.py N K REPEATS
# Prints "seconds <median> count <n> expected <n> missing <n> invented <n>
#         max_rel_error <e> peak_rss_mb <MB>".
import resource
import sys

import numpy as np

from exact_scipy import timed_eigsh
from spectrum_levels import closed_form, compare


def main():
    n, k, repeats = (int(a) for a in sys.argv[1:4])
    levels = closed_form(n)
    sigma = -0.5 * levels[0]
    seconds, values = timed_eigsh(n, k, sigma, repeats)
    found = np.sort(values)
    # The K lowest of the closed form: those are what eigsh was asked for.
    missing, invented, worst = compare(found, levels[:k])
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print("seconds %.3f count %d expected %d missing %d invented %d max_rel_error %.3g peak_rss_mb %.0f"
          % (seconds[len(seconds) // 2], len(found), k, missing, invented, worst, peak))


main()
