// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/lattice_field.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "io/fnv_hash.h"

namespace veltrim::detail {

// Sums up a field for the reports: its range over the free cells, and a fingerprint of all its
// values, walls included. field and walls.wall must list the same cells in the same order.
void FieldRange(const std::vector<double>& field, const LatticeWalls& walls, double& least, double& most)
{
    least = most = std::numeric_limits<double>::quiet_NaN();
    bool bAny = false;
    for (std::size_t cell = 0; cell < field.size(); ++cell) {
        if (walls.wall[cell])
            continue;
        // The first free cell replaces the NaN, which std::min would otherwise keep for good.
        least = bAny ? std::min(least, field[cell]) : field[cell];
        most = bAny ? std::max(most, field[cell]) : field[cell];
        bAny = true;
    }
}

std::string FieldHash(const std::vector<double>& field)
{
    // Over the values' bytes.
    Fnv1a h;
    for (const double v : field) {
        unsigned char bytes[sizeof v];
        // By their bits, 0.0 and -0.0 count as different values.
        std::memcpy(bytes, &v, sizeof v);
        for (const unsigned char b : bytes)
            h.Mix(b);
    }
    return h.Hex();
}

} // namespace veltrim::detail
