# SPDX-License-Identifier: GPL-3.0-or-later
import os
import pathlib
import subprocess

import numpy as np
import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def shapes():
    return SOURCE / "tools" / "shapes"


@pytest.fixture(scope="session")
def batch():
    """Runs veltrim-batch (the build's, named by ctest) in a folder; gives its standard output."""
    program = os.environ.get("VELTRIM_BATCH")
    if not program:
        pytest.skip("VELTRIM_BATCH does not name veltrim-batch")

    def run(args, cwd):
        done = subprocess.run([program, *map(str, args)], cwd=cwd, capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return done.stdout

    return run


def exact_line(stdout):
    """The energies of veltrim-batch's `exact` line, read back from its %.17g digits."""
    for line in stdout.splitlines():
        if line.startswith("exact "):
            return np.array([float(w) for w in line.split()[1:]])
    raise AssertionError("no exact line in:\n" + stdout)
