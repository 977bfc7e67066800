// SPDX-License-Identifier: GPL-3.0-or-later
// A wave function on the lattice: one complex value per cell, row by row from the top-left
// (cell = row * side + column), its real and imaginary parts in arrays of their own so
// that the kernels' loops run over plain doubles. Wall cells hold zero.
#pragma once
#include <complex>
#include <cstddef>
#include <vector>

namespace veltrim::detail {

struct Wave {
    int side = 0;
    std::vector<double> re, im; // side * side each

    Wave() = default;
    explicit Wave(int n) : side(n), re(std::size_t(n) * n, 0.0), im(std::size_t(n) * n, 0.0) {}
    std::size_t Cells() const { return re.size(); }
    std::complex<double> At(std::size_t cell) const { return {re[cell], im[cell]}; }
};

} // namespace veltrim::detail
