# SPDX-License-Identifier: GPL-3.0-or-later
"""Every level of a region below an energy, as between() slices computed on Dask's
distributed scheduler and joined with veltrim.merge.

    python3 examples/python/dask_spectrum.py                     # a local cluster of two worker processes
    python3 examples/python/dask_spectrum.py --scheduler tcp://head:8786 --side 600 --below 6000 --slices 24

The region is shipped once to each worker; each slice comes back as a veltrim.Result
(pickled), and merge checks that the slices meet end to end with the same counts.
"""
import argparse
import pathlib

import numpy as np
import veltrim
from dask.distributed import Client, LocalCluster

STADIUM = pathlib.Path(__file__).resolve().parents[2] / "tools" / "shapes" / "quarter-stadium.bmp"


def slices(client, region, edges, threads=0):
    """The between() slices [edges[i], edges[i+1]) of the region, one task each, in order."""
    shared = client.scatter(region, broadcast=True)
    tasks = [client.submit(veltrim.between, shared, lo, hi, threads=threads) for lo, hi in zip(edges[:-1], edges[1:])]
    return client.gather(tasks)


def spectrum(client, region, edges, threads=0):
    """Every level in [edges[0], edges[-1]), certified slice by slice, as one result."""
    return veltrim.merge(slices(client, region, edges, threads))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--scheduler", help="a running scheduler's address; without: a local cluster of two workers")
    p.add_argument("--bmp", default=str(STADIUM))
    p.add_argument("--side", type=int, default=200)
    p.add_argument("--below", type=float, default=2000.0)
    p.add_argument("--slices", type=int, default=8)
    p.add_argument("--threads", type=int, default=0, help="each worker's threads (0: one per hardware thread)")
    p.add_argument("--json", help="write the merged result's JSON report here")
    a = p.parse_args()
    region = veltrim.Region.from_bmp(a.bmp, side=a.side)
    edges = np.linspace(0.0, a.below, a.slices + 1)
    if a.scheduler:
        client, cluster = Client(a.scheduler), None
    else:
        cluster = LocalCluster(n_workers=2, processes=True, threads_per_worker=1)
        client = Client(cluster)
    with client:
        m = spectrum(client, region, edges, a.threads)
    if cluster:
        cluster.close()
    print(f"{len(m)} levels below {a.below:g} in {a.slices} slices, certified: {m.certificate['holds']}")
    print("lowest:", np.array2string(m.energies[:4], precision=6), " highest:", f"{m.energies[-1]:.6f}")
    if a.json:
        pathlib.Path(a.json).write_text(m.to_json())


if __name__ == "__main__":
    main()
