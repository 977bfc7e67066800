# SPDX-License-Identifier: GPL-3.0-or-later
# The README's recipe: a spectrum as between() slices on Dask's distributed scheduler, on a
# local cluster of two worker processes, merged.
import importlib.util
import json
import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest
import veltrim

distributed = pytest.importorskip("distributed")
# Debian's tornado and distributed of one release warn of each other's deprecations.
pytestmark = pytest.mark.filterwarnings("ignore::DeprecationWarning")

RECIPE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "python" / "dask_spectrum.py"
EDGES = np.linspace(0.0, 700.0, 5)


def recipe():
    spec = importlib.util.spec_from_file_location("dask_spectrum", RECIPE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as c:
            yield c


def test_slices_from_the_workers_equal_those_computed_here(client, shapes):
    r = veltrim.Region.from_bmp(str(shapes / "quarter-stadium.bmp"), side=48)
    with distributed.get_task_stream(client) as stream:
        shipped = recipe().slices(client, r, EDGES, threads=1)
    # The slices were computed in the two worker processes, the region and results shipped
    # there and back by pickle.
    assert len({task["worker"] for task in stream.data}) == 2
    for (lo, hi), s in zip(zip(EDGES[:-1], EDGES[1:]), shipped):
        here = veltrim.between(r, lo, hi)
        assert s.to_json() == here.to_json()
        np.testing.assert_array_equal(s.energies, here.energies)


@pytest.mark.skipif(not hasattr(veltrim, "merge"), reason="veltrim.merge is not in this build")
def test_the_recipe_merges_the_whole_spectrum(shapes, tmp_path):
    out = tmp_path / "merged.json"
    done = subprocess.run([sys.executable, str(RECIPE), "--side", "48", "--below", "700", "--slices", "4",
                           "--threads", "1", "--json", str(out)], capture_output=True, text=True, timeout=300,
                          env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    r = veltrim.Region.from_bmp(str(shapes / "quarter-stadium.bmp"), side=48)
    merged_here = veltrim.merge([veltrim.between(r, lo, hi) for lo, hi in zip(EDGES[:-1], EDGES[1:])])
    assert json.loads(out.read_text()) == json.loads(merged_here.to_json())
    whole = veltrim.below(r, 700)
    assert len(merged_here) == len(whole) and f"{len(whole)} levels below 700 in 4 slices" in done.stdout
    np.testing.assert_allclose(merged_here.energies, whole.energies, rtol=1e-10)
