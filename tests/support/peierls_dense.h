// SPDX-License-Identifier: GPL-3.0-or-later
// The dense Hamiltonian of a magnetic field built apart from the library, in a gauge it
// does not use (the symmetric one), as the independent truth of the magnetic tests.
#pragma once
#include <Eigen/Dense>

#include <algorithm>
#include <complex>
#include <vector>

#include "lattice/peierls.h"

// The free cells numbered row by row; -1 in walls.
inline std::vector<int> FreeNumbers(const veltrim::detail::LatticeWalls& w)
{
    std::vector<int> number(w.wall.size(), -1);
    int n = 0;
    for (std::size_t cell = 0; cell < w.wall.size(); ++cell)
        if (!w.wall[cell])
            number[cell] = n++;
    return number;
}

// The symmetric gauge, A = B (-y, x) / 2 about the top-left cell, y up: the hop to the
// right in row r carries pi alpha r, the hop up in column c carries pi alpha c. Each tube's
// cut runs to the right: the upward hops between its row and the next, in every column
// right of it, carry its flux. onsite: in H's scale, side * side values, or empty.
inline Eigen::MatrixXcd SymmetricGaugeMatrix(const veltrim::detail::LatticeWalls& walls,
                                             const std::vector<double>& onsite,
                                             const veltrim::detail::MagneticLattice& field)
{
    constexpr double kPi = 3.14159265358979323846;
    const int side = walls.side;
    const std::vector<int> number = FreeNumbers(walls);
    const int n = int(std::count_if(number.begin(), number.end(), [](int k) { return k >= 0; }));
    Eigen::MatrixXcd h = Eigen::MatrixXcd::Zero(n, n);
    for (std::size_t cell = 0; cell < number.size(); ++cell)
        if (number[cell] >= 0)
            h(number[cell], number[cell]) = 4.0 + (onsite.empty() ? 0.0 : onsite[cell]);
    const auto bond = [&](int a, int b, double phase) { // the hop from a to b
        if (number[a] < 0 || number[b] < 0)
            return;
        h(number[b], number[a]) = -std::polar(1.0, phase);
        h(number[a], number[b]) = -std::polar(1.0, -phase);
    };
    const double alpha = field.alpha;
    for (int r = 0; r < side; ++r)
        for (int col = 0; col < side; ++col) {
            const int cell = r * side + col;
            if (col + 1 < side)
                bond(cell, cell + 1, kPi * alpha * r);
            if (r + 1 < side) {
                double up = kPi * alpha * col;
                for (const veltrim::detail::PlaquetteFlux& t : field.tubes)
                    if (t.row == r && col > t.column)
                        up += 2.0 * kPi * t.flux;
                bond(cell + side, cell, up);
            }
        }
    return h;
}

// Every eigenvalue, ascending.
inline std::vector<double> DenseLevels(const Eigen::MatrixXcd& h)
{
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXcd> solver(h, Eigen::EigenvaluesOnly);
    const Eigen::VectorXd v = solver.eigenvalues();
    return {v.data(), v.data() + v.size()};
}
