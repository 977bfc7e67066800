// SPDX-License-Identifier: GPL-3.0-or-later
// A magnetic field on the lattice as Peierls phases: the hop between two neighbouring
// free cells is -exp(i theta) instead of -1.
//
// The convention: theta(a -> b) is the phase of the hop from cell a to its neighbour b,
// H[b][a] = -exp(i theta(a -> b)), and theta(b -> a) = -theta(a -> b), so H is Hermitian.
// Around each plaquette, counterclockwise as the screen shows it (x to the right, y up,
// rows going down), the phases add up to 2 pi times the flux quanta through it: alpha
// plus the tubes it holds. That is a particle of charge +e in a field out of the screen
// for positive flux; a charge -e sees the flux -F, which has the same levels (its H is
// the complex conjugate).
//
// Two gauges, each with a branch cut for each tube, a string of bonds from the tube's
// plaquette to the border whose hops carry its flux:
// - LandauX: the hop one column to the right in row r carries 2 pi alpha r; vertical hops
//   none. A tube's cut runs straight up: the rightward hops across its column in its row
//   and every row above carry -2 pi F.
// - LandauY: the hop one row up (from row r+1 to row r) in column c carries 2 pi alpha c;
//   horizontal hops none. A tube's cut runs straight to the left: the upward hops between
//   its row and the next in its column and every column left of it carry -2 pi F.
// The levels cannot tell the two apart; the phases are kept as turns (fractions of 2 pi)
// reduced to [-1/2, 1/2], so that a whole number of quanta is no phase at all.
#pragma once
#include <complex>
#include <utility>
#include <vector>

#include "lattice/lattice_matrix.h"

namespace veltrim::detail {

// A tube's flux through the plaquette whose top-left cell is (row, column).
struct PlaquetteFlux {
    int row = 0;
    int column = 0;
    double flux = 0.0;
};

struct MagneticLattice {
    double alpha = 0.0; // flux quanta through each plaquette, F / (N+1)^2
    std::vector<PlaquetteFlux> tubes;
    bool Any() const { return alpha != 0.0 || !tubes.empty(); }
};

enum class Gauge { LandauX, LandauY };
// The gauge the exact engine's complex states are given in, and the motion's operator
// works in, so that such a state given as a motion's start is stationary.
constexpr Gauge kStateGauge = Gauge::LandauX;

class PeierlsPhases {
public:
    PeierlsPhases(int side, const MagneticLattice& field, Gauge gauge);
    int Side() const { return m_side; }
    // theta(from -> to) / (2 pi) for neighbouring cells, in [-1/2, 1/2].
    double Turns(int from, int to) const;
    // H[to][from] = -exp(i theta(from -> to)).
    std::complex<double> Hop(int from, int to) const;

private:
    // The turns of the hop from a cell to its neighbour one step along the gauge's
    // direction: to the right (LandauX) or up (LandauY).
    double Forward(int row, int column) const;
    int m_side;
    double m_alpha;
    Gauge m_gauge;
    // The tubes by the line their cut crosses (the column for LandauX, the row for
    // LandauY): the other coordinate and the flux.
    std::vector<std::vector<std::pair<int, double>>> m_cuts;
};

// f(from, to, hop) once for each bond between two free cells, `to` the right or the lower
// neighbour of `from`, hop = H[to][from]; row by row, each cell's right bond first.
template <class F>
void ForPeierlsBonds(const LatticeWalls& walls, const PeierlsPhases& phases, F&& f)
{
    const int side = walls.side;
    for (int cell = 0; cell < side * side; ++cell) {
        if (walls.wall[cell])
            continue;
        const int c = cell % side;
        if (c + 1 < side && !walls.wall[cell + 1])
            f(cell, cell + 1, phases.Hop(cell, cell + 1));
        if (cell + side < side * side && !walls.wall[cell + side])
            f(cell, cell + side, phases.Hop(cell, cell + side));
    }
}

} // namespace veltrim::detail
