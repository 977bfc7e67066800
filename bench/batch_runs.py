# SPDX-License-Identifier: GPL-3.0-or-later
# veltrim-batch run by the benches as a person would time it: the whole process, REPEATS
# times, from the outside.
import resource
import subprocess
import time


def timed_runs(command, repeats):
    """The median run's seconds and its "exact timing: ..." line, and the largest
    resident memory of any run in KiB (getrusage of the children)."""
    runs = []
    for _ in range(repeats):
        start = time.perf_counter()
        done = subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        split = [line for line in done.stderr.splitlines() if line.startswith("exact timing:")]
        runs.append((time.perf_counter() - start, split[0] if split else "exact timing: none"))
    runs.sort()
    seconds, split = runs[len(runs) // 2]
    return seconds, split, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
