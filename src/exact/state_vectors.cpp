// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/state_vectors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace veltrim::detail {

double PlaceState(const LatticeWalls& walls, const FreeRegion& region, const double* column, double lambda, double* v,
                  double* scratch, double* rayleigh, const double* onsite)
{
    const int side = walls.side;
    const std::size_t cells = std::size_t(side) * side;
    std::fill(v, v + cells, 0.0);
    for (int p = 0; p < region.Cells(); ++p)
        v[region.cell[p]] = column[p];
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
                if (c + 1 < side && !wall[i + 1]) {
                    const double d = v[i] - v[i + 1];
                    q += d * d;
                }
                if (r + 1 < side && !wall[i + side]) {
                    const double d = v[i] - v[i + side];
                    q += d * d;
                }
                open += c > 0 && !wall[i - 1];
                open += c + 1 < side && !wall[i + 1];
                open += r > 0 && !wall[i - side];
                open += r + 1 < side && !wall[i + side];
                q += double(4 - open) * v[i] * v[i];
                // The potential's part, v_i^2 V_i, taken apart from the kinetic one above.
                if (onsite)
                    q += onsite[i] * v[i] * v[i];
            }
        lambda = *rayleigh = q;
    }
    return StateResidual(walls, v, lambda, scratch, onsite);
}

double StateResidual(const LatticeWalls& walls, const double* v, double lambda, double* scratch,
                     const double* onsite)
{
    const int side = walls.side;
    double r2 = 0.0;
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
        if (std::fabs(v[k]) > std::fabs(v[largest]))
            largest = k;
    }
    const double scale = (v[largest] < 0 ? -1.0 : 1.0) / std::sqrt(norm2);
    for (std::size_t k = 0; k < count; ++k)
        v[k] *= scale;
}

} // namespace veltrim::detail
