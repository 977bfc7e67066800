// SPDX-License-Identifier: GPL-3.0-or-later
// A potential V(x, y) given as a formula, read by muparser: the variables x and y are a
// cell centre's coordinates on the unit square (see lattice_field.h), the value is in the
// energy unit.
#pragma once
#include <string>
#include <vector>

#include "lattice/cell_centres.h"
#include "lattice/lattice_matrix.h"

namespace veltrim::detail {

// Empty when the formula can be evaluated; else one line: muparser's message and the
// position (counted from 0) of the fault in the formula.
std::string FieldExpressionError(const std::string& expression);

// The formula's value at every free cell's centre added to field (side * side values,
// row 0 at the top); walls get nothing. False when a value is not a finite number, with
// the first such cell's column and row and the value in notFinite (or a formula that
// cannot be evaluated, as FieldExpressionError says, in error).
struct FieldCell {
    int column = -1, row = -1;
    double value = 0.0;
};
bool AddFieldExpression(const std::string& expression, const LatticeWalls& walls, std::vector<double>& field,
                        FieldCell& notFinite, std::string& error);

} // namespace veltrim::detail
