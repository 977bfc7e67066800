// SPDX-License-Identifier: GPL-3.0-or-later
#include "lattice/peierls.h"

#include <cmath>
#include <cstdlib>

namespace veltrim::detail {

namespace {

constexpr double kTwoPi = 6.283185307179586476925;

double Reduced(double turns)
{
    return turns - std::nearbyint(turns);
}

} // namespace

PeierlsPhases::PeierlsPhases(int side, const MagneticLattice& field, Gauge gauge)
    : m_side(side), m_alpha(field.alpha), m_gauge(gauge), m_cuts(std::size_t(side > 0 ? side : 0))
{
    // Each tube's flux reduced to [-1/2, 1/2] on its own: a whole number of quanta is no
    // phase, and a large one must not swallow the fraction of another on the same cut.
    for (const PlaquetteFlux& t : field.tubes) {
        const double flux = Reduced(t.flux);
        if (gauge == Gauge::LandauX)
            m_cuts[std::size_t(t.column)].push_back({t.row, flux});
        else
            m_cuts[std::size_t(t.row)].push_back({t.column, flux});
    }
}

double PeierlsPhases::Forward(int row, int column) const
{
    // The uniform part and the cuts reduced apart, so that a whole alpha or a whole tube
    // leaves no rounding behind.
    if (m_gauge == Gauge::LandauX) {
        double tubes = 0.0;
        for (const auto& [tubeRow, flux] : m_cuts[std::size_t(column)])
            if (tubeRow >= row)
                tubes += flux;
        return Reduced(Reduced(m_alpha * row) - Reduced(tubes));
    }
    // The hop up from row + 1 to row in this column.
    double tubes = 0.0;
    for (const auto& [tubeColumn, flux] : m_cuts[std::size_t(row)])
        if (tubeColumn >= column)
            tubes += flux;
    return Reduced(Reduced(m_alpha * column) - Reduced(tubes));
}

double PeierlsPhases::Turns(int from, int to) const
{
    const int r = from / m_side, c = from % m_side;
    const int step = to - from;
    if (m_gauge == Gauge::LandauX) {
        if (step == 1)
            return Forward(r, c);
        if (step == -1)
            return -Forward(r, c - 1);
        return 0.0;
    }
    if (step == -m_side)
        return Forward(r - 1, c);
    if (step == m_side)
        return -Forward(r, c);
    return 0.0;
}

std::complex<double> PeierlsPhases::Hop(int from, int to) const
{
    const double t = Turns(from, to);
    if (t == 0.0)
        return {-1.0, 0.0};
    return {-std::cos(kTwoPi * t), -std::sin(kTwoPi * t)};
}

} // namespace veltrim::detail
