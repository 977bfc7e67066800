// SPDX-License-Identifier: GPL-3.0-or-later
// The Hamiltonian of motion in the energy unit of the panels (an empty square gives about
// m^2 + n^2): H_E = (N+1)^2/pi^2 H + V, with H the free cells' five-point operator of the
// exact solver (diagonal 4, -1 between free neighbours, zero in walls and beyond the
// border) and V an optional potential per cell in the same unit. Time is then measured in
// units of hbar over that energy unit. In a magnetic field the hops between free cells
// carry their Peierls phases (lattice/peierls.h), of modulus 1 like the plain -1.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lattice/lattice_matrix.h"
#include "lattice/peierls.h"
#include "motion/wave.h"

namespace veltrim::detail {

// exp(i theta(p -> p+1)) and exp(i theta(p -> p+side)) per cell p, the phases of its hops
// to the right and down, so that H[p+1][p] = -right[p]; zero where the bond leaves the
// lattice or touches a wall, which is how the kernels cut walls off. Empty: no magnetic
// field, and the kernels of the real operator run.
struct BondPhases {
    std::vector<double> rightRe, rightIm, downRe, downIm;
    bool Empty() const { return rightRe.empty(); }
};

// The hops of one row as the kernels read them: its own to the right and down, and the
// row above's down (a row of zeros on the top row), each from column 0.
struct RowHops {
    const double *rightRe, *rightIm, *downRe, *downIm, *aboveRe, *aboveIm;
};

inline RowHops HopsOfRow(const BondPhases& b, int row, int side, const double* zeroRow)
{
    const std::size_t at = std::size_t(row) * side;
    const bool bTop = row == 0;
    return {b.rightRe.data() + at, b.rightIm.data() + at, b.downRe.data() + at, b.downIm.data() + at,
            bTop ? zeroRow : b.downRe.data() + at - side, bTop ? zeroRow : b.downIm.data() + at - side};
}

// sum over the neighbours q of column c of exp(i theta(q -> c)) u_q, up, u and down being
// the rows above, of and below c (rows of zeros beyond the border); bLeftEdge and
// bRightEdge: c is the row's first or last column, whose neighbour beyond is not read.
template <bool bLeftEdge, bool bRightEdge>
inline void PhasedSum(const RowHops& h, const double* upRe, const double* upIm, const double* uRe,
                      const double* uIm, const double* downRe, const double* downIm, int c, double& sumRe,
                      double& sumIm)
{
    // From above: the row above's hop down; from below: the conjugate of this row's.
    double re = (h.aboveRe[c] * upRe[c] - h.aboveIm[c] * upIm[c]) + (h.downRe[c] * downRe[c] + h.downIm[c] * downIm[c]);
    double im = (h.aboveRe[c] * upIm[c] + h.aboveIm[c] * upRe[c]) + (h.downRe[c] * downIm[c] - h.downIm[c] * downRe[c]);
    if constexpr (!bLeftEdge) {
        // From the left: the left neighbour's hop to the right.
        re += h.rightRe[c - 1] * uRe[c - 1] - h.rightIm[c - 1] * uIm[c - 1];
        im += h.rightRe[c - 1] * uIm[c - 1] + h.rightIm[c - 1] * uRe[c - 1];
    }
    if constexpr (!bRightEdge) {
        // From the right: the conjugate of this cell's.
        re += h.rightRe[c] * uRe[c + 1] + h.rightIm[c] * uIm[c + 1];
        im += h.rightRe[c] * uIm[c + 1] - h.rightIm[c] * uRe[c + 1];
    }
    sumRe = re;
    sumIm = im;
}

struct MotionOperator {
    int side = 0;
    double scale = 0.0;             // (N+1)^2 / pi^2, EnergyPerLambda (lattice/energy_unit.h)
    std::vector<std::uint8_t> open; // 1 on a free cell, 0 on a wall
    std::vector<double> potential;  // empty: none; else per cell, 0 in walls
    // An interval that holds every eigenvalue of H_E: the region's lowest level bound
    // (exact/free_region.h) and, the lattice being bipartite, its mirror 8 - bound, each
    // widened by the potential's extremes. A magnetic field only raises the lowest level
    // (the diamagnetic inequality: <psi|H_A|psi> >= <|psi| |H_0| |psi|> term by term, as
    // -Re(conj(a) e^(i theta) b) >= -|a| |b|), and the mirror still holds, since flipping
    // the sign on every other cell turns H - 4 into 4 - H whatever the hops' phases.
    double lowest = 0.0, highest = 0.0;
    int freeCells = 0;
    // The magnetic field and the gauge its phases are laid in; bonds empty without one.
    MagneticLattice magnetic;
    Gauge gauge = Gauge::LandauX;
    BondPhases bonds;
};

// The operator of a wall map of side 2 or more, with a potential of side * side values
// in the energy unit (row 0 at the top; values in walls are ignored) or none (empty), and
// a magnetic field in a gauge (none: the real operator, bit for bit).
MotionOperator MakeMotionOperator(const LatticeWalls& walls, std::vector<double> potential = {},
                                  const MagneticLattice& magnetic = {}, Gauge gauge = Gauge::LandauX);

// out = H_E in, on the pool's threads; the same bits for any thread count. Wall cells of
// `in` must hold zero; they get zero in `out`.
void ApplyEnergy(const MotionOperator& op, const Wave& in, Wave& out);

} // namespace veltrim::detail
