// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/state_vectors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace veltrim::detail {

// Turns a solver's column, in the region's numbering, into a unit state on the whole lattice, and
// measures how well it solves H v = lambda v. PlaceState scatters the column, has FixStateVector
// set its length and sign, takes the Rayleigh quotient if asked, and ends in StateResidual. That
// applies H a strip of rows at a time into the caller's scratch, which must hold kResidualRows *
// side values. The real versions come first; the complex ones follow the same path with the bonds'
// hops in place of -1.
double PlaceState(const LatticeWalls& walls, const FreeRegion& region, const double* column, double lambda, double* v,
                  double* scratch, double* rayleigh, const double* onsite)
{
    const int side = walls.side;
    const std::size_t cells = std::size_t(side) * side;
    // The loop below writes free cells only, so the walls get their zeros here.
    std::fill(v, v + cells, 0.0);
    for (int p = 0; p < region.Cells(); ++p)
        v[region.cell[p]] = column[p];
    // This must come before the quotient, which is not divided by v^T v and so is right only for a
    // unit vector.
    FixStateVector(v, cells);
    if (rayleigh) {
        // v^T H v as a sum of squares, sum over free neighbours of (v_i - v_j)^2 plus
        // (4 - free neighbours) v_i^2: no cancellation, where 4 v_i minus four neighbours
        // of nearly its size loses digits on the lowest levels of a large lattice.
        double q = 0.0;
        const std::uint8_t* wall = walls.wall.data();
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                const std::size_t i = std::size_t(r) * side + c;
                if (wall[i])
                    continue;
                int open = 0;
                // Each bond is added once, from its left or upper cell, while open below counts
                // all four sides. Two free cells walled in together, each 1/sqrt(2), give a
                // difference of 0 and open = 1, so q = 2 * 3 * 1/2 = 3, the lower level of that
                // pair.
                if (c + 1 < side && !wall[i + 1]) {
                    const double d = v[i] - v[i + 1];
                    q += d * d;
                }
                if (r + 1 < side && !wall[i + side]) {
                    const double d = v[i] - v[i + side];
                    q += d * d;
                }
                // The lattice's edge counts as a wall: a side beyond it adds nothing to open.
                open += c > 0 && !wall[i - 1];
                open += c + 1 < side && !wall[i + 1];
                open += r > 0 && !wall[i - side];
                open += r + 1 < side && !wall[i + side];
                q += double(4 - open) * v[i] * v[i];
                // The potential's part, v_i^2 V_i, taken apart from the kinetic one above.
                if (onsite)
                    q += onsite[i] * v[i] * v[i];
            }
        // The residual is then taken against the quotient, not the lambda passed in; for a unit
        // vector no other value gives a smaller one.
        lambda = *rayleigh = q;
    }
    return StateResidual(walls, v, lambda, scratch, onsite);
}

double StateResidual(const LatticeWalls& walls, const double* v, double lambda, double* scratch,
                     const double* onsite)
{
    const int side = walls.side;
    double r2 = 0.0;
    // Strips keep scratch small whatever the side. With strips of 4 rows, a side of 10 would go as
    // rows 0-3, 4-7 and 8-9; scratch starts again at 0 for each, while vr moves on.
    for (int r0 = 0; r0 < side; r0 += kResidualRows) {
        const int r1 = std::min(side, r0 + kResidualRows);
        ApplyFreeRows(walls, v, r0, r1, scratch, onsite);
        const double* vr = v + std::size_t(r0) * side;
        for (int i = 0; i < (r1 - r0) * side; ++i) {
            const double d = scratch[i] - lambda * vr[i];
            r2 += d * d;
        }
    }
    return std::sqrt(r2);
}

double ResidualLimit(const std::vector<double>& onsite)
{
    double limit = kResidualLimit;
    // The limit grows with the largest potential in size, against the 8 that bounds the levels
    // without one: |V| = 8 doubles it, and no potential leaves kResidualLimit.
    for (const double v : onsite)
        limit = std::max(limit, kResidualLimit * (8.0 + std::fabs(v)) / 8.0);
    return limit;
}

void FixStateVector(double* v, std::size_t count)
{
    double norm2 = 0.0;
    std::size_t largest = 0;
    for (std::size_t k = 0; k < count; ++k) {
        norm2 += v[k] * v[k];
        // The strict comparison keeps the first of equal entries, so a tie does not leave the sign
        // to a later cell.
        if (std::fabs(v[k]) > std::fabs(v[largest]))
            largest = k;
    }
    // The largest entry becomes positive: (3, -4) has norm2 = 25 and scale = -1/5, giving (-0.6,
    // 0.8).
    const double scale = (v[largest] < 0 ? -1.0 : 1.0) / std::sqrt(norm2);
    for (std::size_t k = 0; k < count; ++k)
        v[k] *= scale;
}

} // namespace veltrim::detail

namespace veltrim::detail {

double PlaceState(const LatticeWalls& walls, const FreeRegion& region, const BondHops& hops,
                  const std::complex<double>* column, double lambda, std::complex<double>* v,
                  std::complex<double>* scratch, double* rayleigh, const double* onsite)
{
    const int side = walls.side;
    const std::size_t cells = std::size_t(side) * side;
    std::fill(v, v + cells, std::complex<double>());
    for (int p = 0; p < region.Cells(); ++p)
        v[region.cell[p]] = column[p];
    FixStateVector(v, cells);
    if (rayleigh) {
        // v^H H v as a sum of squares, as for a real state: a bond whose hop is -w adds
        // |v_b - w v_a|^2 and takes |v_a|^2 + |v_b|^2 from the diagonal's 4.
        double q = 0.0;
        const std::uint8_t* wall = walls.wall.data();
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                const std::size_t i = std::size_t(r) * side + c;
                if (wall[i])
                    continue;
                int open = 0;
                // The stored hop h is -w, hence the plus sign. The square expands to |v_a|^2 +
                // |v_b|^2 and the bond's two off-diagonal terms of v^H H v, which needs |h| = 1;
                // with h = -1 it is the real state's squared difference.
                if (c + 1 < side && !wall[i + 1])
                    q += std::norm(v[i + 1] + hops.right[i] * v[i]);
                if (r + 1 < side && !wall[i + side])
                    q += std::norm(v[i + side] + hops.down[i] * v[i]);
                open += c > 0 && !wall[i - 1];
                open += c + 1 < side && !wall[i + 1];
                open += r > 0 && !wall[i - side];
                open += r + 1 < side && !wall[i + side];
                q += double(4 - open) * std::norm(v[i]);
                if (onsite)
                    q += onsite[i] * std::norm(v[i]);
            }
        lambda = *rayleigh = q;
    }
    return StateResidual(walls, hops, v, lambda, scratch, onsite);
}

// x is the whole lattice, since the rows just above r0 and just below r1 are read too; y holds
// only the rows from r0 to r1.
void ApplyMagneticRows(const LatticeWalls& walls, const BondHops& hops, const std::complex<double>* x, int r0, int r1,
                       std::complex<double>* y, const double* onsite)
{
    const int side = walls.side;
    const std::uint8_t* wall = walls.wall.data();
    // Shifts a cell's index to its place in y: with side 10 and r0 = 4, cell 57 goes to y[17].
    const int base = r0 * side;
    for (int r = r0; r < r1; ++r)
        for (int c = 0; c < side; ++c) {
            const int cell = r * side + c;
            if (wall[cell]) {
                // Written, not skipped, because y is used again for each strip and would keep the
                // last one's value here.
                y[cell - base] = 0.0;
                continue;
            }
            // H[b][a] for a left of or above b is a's hop to it; to the right or below, the
            // conjugate of b's own hop.
            std::complex<double> sum = (onsite ? 4.0 + onsite[cell] : 4.0) * x[cell];
            if (c > 0 && !wall[cell - 1])
                sum += hops.right[std::size_t(cell - 1)] * x[cell - 1];
            if (c + 1 < side && !wall[cell + 1])
                sum += std::conj(hops.right[std::size_t(cell)]) * x[cell + 1];
            if (r > 0 && !wall[cell - side])
                sum += hops.down[std::size_t(cell - side)] * x[cell - side];
            if (r + 1 < side && !wall[cell + side])
                sum += std::conj(hops.down[std::size_t(cell)]) * x[cell + side];
            y[cell - base] = sum;
        }
}

double StateResidual(const LatticeWalls& walls, const BondHops& hops, const std::complex<double>* v, double lambda,
                     std::complex<double>* scratch, const double* onsite)
{
    const int side = walls.side;
    double r2 = 0.0;
    for (int r0 = 0; r0 < side; r0 += kResidualRows) {
        const int r1 = std::min(side, r0 + kResidualRows);
        ApplyMagneticRows(walls, hops, v, r0, r1, scratch, onsite);
        const std::complex<double>* vr = v + std::size_t(r0) * side;
        // std::norm is the squared modulus, so r2 adds up as for a real state.
        for (int i = 0; i < (r1 - r0) * side; ++i)
            r2 += std::norm(scratch[i] - lambda * vr[i]);
    }
    return std::sqrt(r2);
}

void FixStateVector(std::complex<double>* v, std::size_t count)
{
    double norm2 = 0.0;
    std::size_t largest = 0;
    // Starting below zero lets the first entry always be taken, even a zero.
    double most = -1.0;
    for (std::size_t k = 0; k < count; ++k) {
        const double m = std::norm(v[k]);
        norm2 += m;
        if (m > most) {
            most = m;
            largest = k;
        }
    }
    // Both sizes are tested below in negated form, so a norm that is not a number also returns
    // before the division.
    const double size = count > 0 ? std::abs(v[largest]) : 0.0;
    // A state of zeros (none comes from the solver) is left as it is.
    if (!(norm2 > 0.0) || !(size > 0.0))
        return;
    // The conjugate turns the largest entry onto the positive real axis and the root sets the
    // length to 1: for (3i, 4i), scale = -4i / (4 * 5) = -0.2i, giving (0.6, 0.8).
    const std::complex<double> scale = std::conj(v[largest]) / (size * std::sqrt(norm2));
    for (std::size_t k = 0; k < count; ++k)
        v[k] *= scale;
    // Exactly real, not a rounding away from it.
    v[largest] = std::abs(v[largest]);
}

} // namespace veltrim::detail
