// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/lattice_field.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "io/field_expression.h"
#include "io/field_picture.h"
#include "io/fnv_hash.h"

namespace veltrim::detail {

namespace {

std::string Number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

} // namespace

bool LatticeFieldOf(const FieldSource& source, const LatticeWalls& walls, std::vector<double>& field,
                    FieldFailure& failure)
{
    const int side = walls.side;
    field.assign(std::size_t(side) * side, 0.0);
    if (!source.expression.empty()) {
        FieldCell bad;
        std::string error;
        if (!AddFieldExpression(source.expression, walls, field, bad, error)) {
            if (!error.empty()) {
                failure = {"--field-expr '" + source.expression + "' is not a formula: " + error, 2};
            } else {
                failure = {"--field-expr is " + Number(bad.value) + ", not a finite number, at x = " +
                               Number(CellX(bad.column, side)) + ", y = " + Number(CellY(bad.row, side)) +
                               " (column " + std::to_string(bad.column) + ", row " + std::to_string(bad.row) + ")",
                           1};
            }
            return false;
        }
    }
    if (!source.picture.empty()) {
        std::string error;
        if (!AddFieldPicture(source.picture, source.vMax, walls, field, error)) {
            failure = {"--field: " + error, 1};
            return false;
        }
    }
    // The sum of two finite values may still overflow.
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            if (!std::isfinite(field[std::size_t(r) * side + c])) {
                failure = {"the field is not a finite number at x = " + Number(CellX(c, side)) + ", y = " +
                               Number(CellY(r, side)) + " (column " + std::to_string(c) + ", row " +
                               std::to_string(r) + ")",
                           1};
                return false;
            }
    return true;
}

void FieldRange(const std::vector<double>& field, const LatticeWalls& walls, double& least, double& most)
{
    least = most = std::numeric_limits<double>::quiet_NaN();
    bool bAny = false;
    for (std::size_t cell = 0; cell < field.size(); ++cell) {
        if (walls.wall[cell])
            continue;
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
        std::memcpy(bytes, &v, sizeof v);
        for (const unsigned char b : bytes)
            h.Mix(b);
    }
    return h.Hex();
}

} // namespace veltrim::detail
