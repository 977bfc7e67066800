// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/butterfly.h"

#include <algorithm>
#include <complex>
#include <cstddef>

namespace {

using Complex = std::complex<double>;

extern "C" {
// LAPACK, with the lengths of the character arguments as gfortran passes them.
void zhbevd_(const char* jobz, const char* uplo, const int* n, const int* kd, Complex* ab, const int* ldab, double* w,
             Complex* z, const int* ldz, Complex* work, const int* lwork, double* rwork, const int* lrwork, int* iwork,
             const int* liwork, int* info, std::size_t, std::size_t);
void zheevd_(const char* jobz, const char* uplo, const int* n, Complex* a, const int* lda, double* w, Complex* work,
             const int* lwork, double* rwork, const int* lrwork, int* iwork, const int* liwork, int* info, std::size_t,
             std::size_t);
}

} // namespace

namespace veltrim::detail {

bool PeierlsLevels(const LatticeWalls& walls, const std::vector<double>& onsite, const MagneticLattice& field,
                   HermitianSolver solver, std::vector<double>& lambda)
{
    const int side = walls.side;
    // Maps each cell to its matrix row, with -1 for a wall. Rows are handed out in cell order,
    // which keeps neighbouring cells close in number and the band narrow.
    std::vector<int> number(walls.wall.size(), -1);
    int n = 0;
    for (std::size_t cell = 0; cell < walls.wall.size(); ++cell)
        if (!walls.wall[cell])
            number[cell] = n++;
    lambda.assign(std::size_t(n), 0.0);
    // A region without free cells succeeds with an empty lambda, and LAPACK is never called with
    // order 0.
    if (n == 0)
        return true;
    const PeierlsPhases phases(side, field, Gauge::LandauX);
    int kd = 0;
    // First walk over the bonds, only for the widest distance from the diagonal. In an open 3 x 3
    // region a cell and its lower neighbour are 3 numbers apart, so kd = 3; walls between them
    // bring them closer.
    ForPeierlsBonds(walls, phases, [&](int from, int to, Complex) { kd = std::max(kd, number[to] - number[from]); });

    const bool bBand = solver == HermitianSolver::Band;
    // The lower triangle: row i >= column j at a[j * ld + i] (dense) or a[j * ld + i - j]
    // (LAPACK's lower band storage).
    const int ld = bBand ? kd + 1 : n;
    // Starts at zero because only the diagonal and the bonds are written below. With n = 9 and kd
    // = 3 the band takes 4 * 9 = 36 entries against 81 for the dense matrix.
    std::vector<Complex> a(std::size_t(ld) * std::size_t(n), Complex(0.0, 0.0));
    // Valid only for i >= j, and in band storage only for i - j <= kd; anything else would land in
    // another column's entries or outside the array. kd must therefore come from the same walls
    // and phases as the hops written here.
    const auto at = [&](int i, int j) -> Complex& {
        return a[std::size_t(j) * std::size_t(ld) + std::size_t(bBand ? i - j : i)];
    };
    for (std::size_t cell = 0; cell < walls.wall.size(); ++cell)
        if (number[cell] >= 0)
            at(number[cell], number[cell]) = 4.0 + (onsite.empty() ? 0.0 : onsite[cell]);
    // H[to][from] with to numbered after from: the lower triangle.
    ForPeierlsBonds(walls, phases, [&](int from, int to, Complex hop) { at(number[to], number[from]) = hop; });

    // 'N' asks for eigenvalues alone, so z is never filled and a leading dimension of 1 is enough.
    // 'L' matches the triangle stored by at().
    const char jobz = 'N', uplo = 'L';
    // Lengths of -1 make LAPACK report the work sizes it wants without solving, leaving the matrix
    // intact for the second call.
    int info = 0, lwork = -1, lrwork = -1, liwork = -1;
    Complex workSize;
    double rworkSize = 0.0;
    int iworkSize = 0;
    const int one = 1;
    Complex z;
    // A query for the work space first, then the solve.
    if (bBand)
        zhbevd_(&jobz, &uplo, &n, &kd, a.data(), &ld, lambda.data(), &z, &one, &workSize, &lwork, &rworkSize, &lrwork,
                &iworkSize, &liwork, &info, 1, 1);
    else
        zheevd_(&jobz, &uplo, &n, a.data(), &ld, lambda.data(), &workSize, &lwork, &rworkSize, &lrwork, &iworkSize,
                &liwork, &info, 1, 1);
    if (info != 0)
        return false;
    // The sizes come back as floating-point values in the first work elements, and the integer one
    // directly. They depend on n and the job, so the second call must repeat the same arguments.
    lwork = std::max(1, int(workSize.real()));
    lrwork = std::max(1, int(rworkSize));
    liwork = std::max(1, iworkSize);
    std::vector<Complex> work(static_cast<std::size_t>(lwork));
    std::vector<double> rwork(static_cast<std::size_t>(lrwork));
    std::vector<int> iwork(static_cast<std::size_t>(liwork));
    if (bBand)
        zhbevd_(&jobz, &uplo, &n, &kd, a.data(), &ld, lambda.data(), &z, &one, work.data(), &lwork, rwork.data(),
                &lrwork, iwork.data(), &liwork, &info, 1, 1);
    else
        zheevd_(&jobz, &uplo, &n, a.data(), &ld, lambda.data(), work.data(), &lwork, rwork.data(), &lrwork,
                iwork.data(), &liwork, &info, 1, 1);
    // A positive info means the iteration did not converge; lambda then holds no usable spectrum.
    // On success LAPACK has overwritten the matrix and left the eigenvalues ascending.
    return info == 0;
}

} // namespace veltrim::detail
