# SPDX-License-Identifier: GPL-3.0-or-later
# The empty lattice's levels in closed form, shared by bench/spectrum's peers and its check
# of veltrim-batch: lambda = 4 - 2 cos(p pi/(N+1)) - 2 cos(q pi/(N+1)), p, q = 1 ... N, the
# eigenvalues of the five-point Hamiltonian with every cell free.
import math

import numpy as np

# Copies of one level closer than this, relative: as the program's certificate counts them.
SAME_LEVEL = 1e-8
# A level found this close to one of the closed form, relative, is that level; further
# off it was invented (and the closed form's missed). Far above any solver's error here,
# far below the spacing of the levels.
MATCH = 1e-6


def closed_form(n):
    # 4 - 2cos(p pi/(n+1)) - 2cos(q pi/(n+1)) in sines: the cosines lose the digits of the
    # lowest levels of a large lattice (about 1e-10 of the lowest at n = 1000).
    s = 4.0 * np.sin(np.arange(1, n + 1) * math.pi / (2 * (n + 1))) ** 2
    return np.sort((s[:, None] + s[None, :]).ravel())


def interval(levels, k):
    """[a, b) holding the K lowest levels and every copy of the K-th, and their number.

    b lies midway between the K-th level and the next distinct one, as veltrim-batch puts
    its shift: one on a level, or between two copies of one, would leave the count to
    rounding. a lies below the lowest level by half of it."""
    top = k
    while top < len(levels) and levels[top] - levels[k - 1] <= SAME_LEVEL * levels[top]:
        top += 1
    return -0.5 * levels[0], 0.5 * (levels[top - 1] + levels[top]), top


def compare(found, expected):
    """Missed and invented levels, and the largest relative error of the rest.

    Both ascending; a level found matches the closed form's next one when within MATCH,
    else the lower of the two is left over: invented when it is the one found, missed
    when it is the closed form's."""
    i = j = missing = invented = 0
    worst = 0.0
    while i < len(found) and j < len(expected):
        e = abs(found[i] - expected[j]) / abs(expected[j])
        if e <= MATCH:
            worst = max(worst, e)
            i += 1
            j += 1
        elif found[i] < expected[j]:
            invented += 1
            i += 1
        else:
            missing += 1
            j += 1
    return missing + len(expected) - j, invented + len(found) - i, worst
