# SPDX-License-Identifier: GPL-3.0-or-later
# The peer of bench/spectrum: SLEPc's Krylov-Schur spectrum slicing (shift-invert on MUMPS's
# Cholesky factor, each slice's count from its inertia) on the same matrix as veltrim-batch
# --exact: the empty N x N lattice, every cell free, diagonal 4 and -1 between neighbours,
# N^2 unknowns in row-major order, its rows split over the MPI ranks. It computes every
# level in [a, b): a below the lowest level, b in the gap above the K-th one (above all the
# copies of a level that K splits, as veltrim-batch does), both from the closed form.
# Matrix build and solve are timed together, the imports and MPI's start are not.
#
# Usage: mpirun -n P python3 spectrum_slepc.py N K REPEATS [PARTITIONS [NEV]] [-petsc_option ...]
#   PARTITIONS: sub-communicators that slice side by side (SLEPc's -eps_krylovschur_partitions);
#   default: one per rank. NEV: levels sought around each shift; default SLEPc's.
# Prints one line on rank 0:
#   "seconds <median> count <levels found> expected <closed form> inertia <MUMPS's count at b>
#    shifts <factorisations> wrong_inertias <shifts whose count is not the closed form's>
#    missing <n> invented <n> max_rel_error <e> peak_rss_mb <MB, all ranks> ranks <P> partitions <Q>"
import glob
import resource
import sys
import time


def use_real_builds():
    # Debian's generic petsc4py / slepc4py find their build through /usr/lib/petsc, which
    # only the development packages provide, and could find a complex build there. The
    # real builds by their own folders: the peer must run in real arithmetic as ours does.
    for pattern in ("/usr/lib/petscdir/petsc*/*-real/lib/python3/dist-packages",
                    "/usr/lib/slepcdir/slepc*/*-real/lib/python3/dist-packages"):
        found = sorted(glob.glob(pattern))
        if found:
            sys.path.insert(0, found[-1])


use_real_builds()
# The leading plain arguments are the bench's, the rest PETSc's and SLEPc's options.
args = []
for arg in sys.argv[1:6]:
    if arg.startswith("-"):
        break
    args.append(arg)
import petsc4py  # noqa: E402

petsc4py.init([sys.argv[0]] + sys.argv[1 + len(args):])
import slepc4py  # noqa: E402

slepc4py.init([sys.argv[0]] + sys.argv[1 + len(args):])
import numpy as np  # noqa: E402
from petsc4py import PETSc  # noqa: E402
from slepc4py import SLEPc  # noqa: E402

from spectrum_levels import closed_form, compare, interval  # noqa: E402


def lattice(n, comm):
    # Rows in row-major order, each rank its own block as PETSc splits them; only the upper
    # triangle, for the symmetric format MUMPS's Cholesky reads directly.
    cells = n * n
    mat = PETSc.Mat().create(comm=comm)
    mat.setSizes([cells, cells])
    mat.setType(PETSc.Mat.Type.SBAIJ)
    mat.setBlockSize(1)
    mat.setUp()
    start, end = mat.getOwnershipRange()
    rows = np.arange(start, end, dtype=PETSc.IntType)
    right = (rows % n) != n - 1
    down = rows + n < cells
    counts = 1 + right.astype(PETSc.IntType) + down.astype(PETSc.IntType)
    indptr = np.zeros(len(rows) + 1, dtype=PETSc.IntType)
    np.cumsum(counts, out=indptr[1:])
    cols = np.empty(indptr[-1], dtype=PETSc.IntType)
    vals = np.empty(indptr[-1], dtype=PETSc.ScalarType)
    cols[indptr[:-1]] = rows
    vals[indptr[:-1]] = 4.0
    at = indptr[:-1] + 1
    cols[at[right]] = rows[right] + 1
    vals[at[right]] = -1.0
    at = at + right
    cols[at[down]] = rows[down] + n
    vals[at[down]] = -1.0
    mat.setPreallocationCSR((indptr, cols, vals))
    mat.assemble()
    return mat


def solve(n, a, b, partitions, nev, comm):
    h = lattice(n, comm)
    eps = SLEPc.EPS().create(comm=comm)
    eps.setOperators(h)
    eps.setProblemType(SLEPc.EPS.ProblemType.HEP)
    eps.setType(SLEPc.EPS.Type.KRYLOVSCHUR)
    eps.setWhichEigenpairs(SLEPc.EPS.Which.ALL)
    eps.setInterval(a, b)
    eps.setTolerances(tol=1e-10)
    eps.setKrylovSchurPartitions(partitions)
    if nev > 0:
        eps.setKrylovSchurDimensions(nev=nev)
    st = eps.getST()
    st.setType(SLEPc.ST.Type.SINVERT)
    ksp = st.getKSP()
    ksp.setType(PETSc.KSP.Type.PREONLY)
    pc = ksp.getPC()
    pc.setType(PETSc.PC.Type.CHOLESKY)
    pc.setFactorSolverType("mumps")
    eps.setFromOptions()
    eps.solve()
    count = eps.getConverged()
    values = np.array(sorted(eps.getEigenvalue(i).real for i in range(count)))
    shifts, inertias = eps.getKrylovSchurInertias()
    eps.destroy()
    h.destroy()
    return values, shifts, inertias


def main():
    if len(args) < 3:
        sys.exit("usage: spectrum_slepc.py N K REPEATS [PARTITIONS [NEV]] [-petsc_option ...]")
    n, k, repeats = (int(x) for x in args[:3])
    comm = PETSc.COMM_WORLD
    ranks = comm.getSize()
    partitions = int(args[3]) if len(args) > 3 else ranks
    nev = int(args[4]) if len(args) > 4 else 0
    levels = closed_form(n)
    if not 1 <= k < len(levels):
        sys.exit("spectrum_slepc: K must lie between 1 and N^2 - 1")
    a, b, top = interval(levels, k)
    expected = levels[:top]

    # Through the options database, since the slices' own solvers are set up from it and
    # not from the solver configured in solve(): without it they factor with PETSc's
    # sequential Cholesky in the natural order. Then the options SLEPc's manual gives for
    # slicing with MUMPS: no ScaLAPACK on the root front (its factor gives no inertia) and
    # null pivots detected, so that the counts hold.
    options = PETSc.Options()
    for key, value in (("st_type", "sinvert"), ("st_ksp_type", "preonly"), ("st_pc_type", "cholesky"),
                       ("st_pc_factor_mat_solver_type", "mumps"),
                       ("st_mat_mumps_icntl_13", "1"), ("st_mat_mumps_icntl_24", "1"), ("st_mat_mumps_cntl_3", "1e-12")):
        if not options.hasName(key):
            options.setValue(key, value)

    seconds = []
    for _ in range(repeats):
        comm.barrier()
        start = time.perf_counter()
        values, shifts, inertias = solve(n, a, b, partitions, nev, comm)
        comm.barrier()
        seconds.append(time.perf_counter() - start)
    seconds.sort()
    # MUMPS's own count at b: the inertia at the shift nearest b, as SLEPc records it; and
    # the shifts of the last run whose inertia is not the closed form's count below them
    # (those within rounding of a level left out, their count being rounding's).
    shifts = np.asarray(shifts, dtype=float)
    inertias = np.asarray(inertias, dtype=int)
    inertia = int(inertias[int(np.argmin(np.abs(shifts - b)))]) if len(shifts) else -1
    clear = np.array([np.min(np.abs(levels - s)) > 1e-10 * max(abs(s), levels[0]) for s in shifts], dtype=bool)
    wrong = int(np.count_nonzero(clear & (inertias != np.searchsorted(levels, shifts))))
    missing, invented, worst = compare(values, expected)
    peak = peak_rss_mb(comm)
    if comm.getRank() == 0:
        print("seconds %.3f count %d expected %d inertia %d shifts %d wrong_inertias %d missing %d invented %d "
              "max_rel_error %.3g peak_rss_mb %.0f ranks %d partitions %d"
              % (seconds[len(seconds) // 2], len(values), len(expected), inertia, len(shifts), wrong, missing,
                 invented, worst, peak, ranks, partitions), flush=True)


def peak_rss_mb(comm):
    # The ranks' peaks added up, as the machine holds them all at once; through a PETSc
    # vector of one entry a rank, as mpi4py is no dependency of petsc4py.
    v = PETSc.Vec().createMPI((1, comm.getSize()), comm=comm)
    v.setValue(comm.getRank(), resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0)
    v.assemble()
    total = v.sum()
    v.destroy()
    return total


if __name__ == "__main__":
    main()
