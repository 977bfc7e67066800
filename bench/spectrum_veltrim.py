# SPDX-License-Identifier: GPL-3.0-or-later
# bench/spectrum's and bench/exact's run of veltrim-batch: `--exact --side N --eigen K
# --timing --json FILE` and any further options, REPEATS times, timed from the outside as
# a person would time it (start, matrix, solve, certificate, the JSON written), then the
# last run's levels and certified count checked against the empty lattice's closed form.
# The JSON gives energies in the program's unit, (N+1)^2 lambda / pi^2, turned back into
# eigenvalues of H to meet the closed form and the peers on their scale.
# Usage: spectrum_veltrim.py VELTRIM_BATCH N K REPEATS FILE.json [OPTION ...]
# Prints "seconds <median> count <below the shift, by inertia> expected <closed form's,
#         below that shift> levels <n> missing <n> invented <n> max_rel_error <e>
#         holds <0|1> peak_rss_mb <MiB> peak_gb <GB>", the peak the largest resident
# memory of any of the runs (getrusage of the children, 1 GB = 1e9 bytes), and on a second
# line the "exact timing: ..." line of the run whose time is the median.
import json
import math
import sys

import numpy as np

from batch_runs import timed_runs
from spectrum_levels import closed_form, compare


def main():
    batch, n, k, repeats, path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    command = [batch, "--exact", "--side", str(n), "--eigen", str(k), "--timing", "--json", path, *sys.argv[6:]]
    seconds, split, maxrss = timed_runs(command, repeats)  # maxrss in KiB

    with open(path, encoding="utf-8") as f:
        exact = json.load(f)["exact"]
    unit = math.pi ** 2 / (n + 1) ** 2
    found = np.sort(np.array(exact["energies"], dtype=float) * unit)
    cert = exact["certificate"]
    levels = closed_form(n)
    expected = int(np.searchsorted(levels, cert["shift"] * unit))
    missing, invented, worst = compare(found, levels[:len(found)])
    print("seconds %.3f count %d expected %d levels %d missing %d invented %d max_rel_error %.3g holds %d "
          "peak_rss_mb %.0f peak_gb %.2f" % (seconds, cert["count_below"], expected, len(found), missing, invented,
                                            worst, 1 if cert["holds"] else 0, maxrss / 1024.0, maxrss * 1024 / 1e9))
    print(split)


main()
