# SPDX-License-Identifier: GPL-3.0-or-later
# bench/magnetic's run of veltrim-batch: `--exact --side N --eigen K --timing --json FILE`
# and any further options (the magnetic field), REPEATS times, timed from the outside as a
# person would time it (start, matrix, solve, certificate, the JSON written).
# Usage: magnetic_veltrim.py VELTRIM_BATCH N K REPEATS FILE.json LEVELS.json [OPTION ...]
# Prints "seconds <median> holds <0|1> peak_gb <GB>" (the largest resident memory of any
# run, getrusage of the children, 1 GB = 1e9 bytes) and on a second line the "exact
# timing: ..." line of the median run; writes the levels (energy unit) to LEVELS.json.
import json
import sys

from batch_runs import timed_runs


def main():
    batch, n, k, repeats = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    path, levels = sys.argv[5], sys.argv[6]
    command = [batch, "--exact", "--side", str(n), "--eigen", str(k), "--timing", "--json", path, *sys.argv[7:]]
    seconds, split, maxrss = timed_runs(command, repeats)  # maxrss in KiB
    with open(path, encoding="utf-8") as f:
        exact = json.load(f)["exact"]
    with open(levels, "w", encoding="utf-8") as f:
        json.dump(exact["energies"], f)
    holds = 1 if exact["certificate"]["holds"] else 0
    print("seconds %.3f holds %d peak_gb %.2f" % (seconds, holds, maxrss * 1024 / 1e9))
    print(split)


main()
