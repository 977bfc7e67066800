// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/state_vectors.h"

#include <algorithm>
#include <cmath>

double PlaceState(const LatticeWalls& walls, const FreeRegion& region, const double* column, double lambda, double* v,
                  double* scratch, double* rayleigh)
{
    const int side = walls.side;
    const std::size_t cells = std::size_t(side) * side;
    std::fill(v, v + cells, 0.0);
    for (int p = 0; p < region.Cells(); ++p)
        v[region.cell[p]] = column[p];
    FixStateVector(v, cells);
    if (rayleigh) {
        double q = 0.0;
        for (int r0 = 0; r0 < side; r0 += kResidualRows) {
            const int r1 = std::min(side, r0 + kResidualRows);
            ApplyFreeRows(walls, v, r0, r1, scratch);
            const double* vr = v + std::size_t(r0) * side;
            for (int i = 0; i < (r1 - r0) * side; ++i)
                q += vr[i] * scratch[i];
        }
        lambda = *rayleigh = q;
    }
    double r2 = 0.0;
    for (int r0 = 0; r0 < side; r0 += kResidualRows) {
        const int r1 = std::min(side, r0 + kResidualRows);
        ApplyFreeRows(walls, v, r0, r1, scratch);
        const double* vr = v + std::size_t(r0) * side;
        for (int i = 0; i < (r1 - r0) * side; ++i) {
            const double d = scratch[i] - lambda * vr[i];
            r2 += d * d;
        }
    }
    return std::sqrt(r2);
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
