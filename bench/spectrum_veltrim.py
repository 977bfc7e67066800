# SPDX-License-Identifier: GPL-3.0-or-later
# bench/spectrum's run of veltrim-batch: `--exact --side N --eigen K --json FILE` REPEATS
# times, timed from the outside as a person would time it (start, matrix, solve,
# certificate, the JSON written), then the last run's levels and certified count checked
# against the empty lattice's closed form. The JSON gives energies in the program's unit,
# (N+1)^2 lambda / pi^2, turned back into eigenvalues of H to meet the closed form and the
# peers on their scale.
# Usage: spectrum_veltrim.py VELTRIM_BATCH N K REPEATS FILE.json
# Prints "seconds <median> count <below the shift, by inertia> expected <closed form's,
#         below that shift> levels <n> missing <n> invented <n> max_rel_error <e>
#         holds <0|1> peak_rss_mb <MB>".
import json
import math
import resource
import subprocess
import sys
import time

import numpy as np

from spectrum_levels import closed_form, compare


def main():
    batch, n, k, repeats, path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    command = [batch, "--exact", "--side", str(n), "--eigen", str(k), "--json", path]
    seconds = []
    for _ in range(repeats):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        seconds.append(time.perf_counter() - start)
    seconds.sort()
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0

    with open(path, encoding="utf-8") as f:
        exact = json.load(f)["exact"]
    unit = math.pi ** 2 / (n + 1) ** 2
    found = np.sort(np.array(exact["energies"], dtype=float) * unit)
    cert = exact["certificate"]
    levels = closed_form(n)
    expected = int(np.searchsorted(levels, cert["shift"] * unit))
    missing, invented, worst = compare(found, levels[:len(found)])
    print("seconds %.3f count %d expected %d levels %d missing %d invented %d max_rel_error %.3g holds %d "
          "peak_rss_mb %.0f" % (seconds[len(seconds) // 2], cert["count_below"], expected, len(found), missing,
                                invented, worst, 1 if cert["holds"] else 0, peak))


main()
