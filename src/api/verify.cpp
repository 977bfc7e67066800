// SPDX-License-Identifier: GPL-3.0-or-later
// Slices proved again on their region: the counts at their ends by factorisations of our
// own, the levels by their states.
#include <algorithm>
#include <cmath>
#include <complex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "api/magnetic_of.h"
#include "api/number_text.h"
#include "api/slice_checks.h"
#include "exact/certificate.h"
#include "exact/recount.h"
#include "lattice/lattice_matrix.h"
#include "veltrim/error.h"
#include "veltrim/exact.h"

namespace veltrim {

namespace {

// A state that is a level's: unit length within rounding, and nothing in walls.
constexpr double kUnitLength = 1e-10;
// Two states of copies of one level are orthogonal to far better than this.
constexpr double kOrthogonal = 1e-6;
// A residual taken again is the slice's own (the same sums on the same state) to within
// their rounding, a tiny part of the solver's tolerance.
constexpr double kResidualRounding = 1e-8;

[[noreturn]] void Disproved(Cause cause, std::size_t slice, const std::string& detail)
{
    throw Error(cause, detail, {}, double(slice));
}

// Each end of each slice counted again: the bottom of the spectrum needs no count.
void CheckCounts(detail::Recount& recount, const std::vector<Spectrum>& slices, int side, Verification& out)
{
    double last = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const Range& r = slices[i].range;
        for (const auto& [end, want] : {std::pair{r.from, r.countFrom}, std::pair{r.below, r.countBelow}}) {
            // A cut two slices share is counted once.
            if (!std::isfinite(end) || end == last)
                continue;
            last = end;
            int count = 0;
            double clearance = 0.0;
            if (!recount.CountBelow(LambdaOfEnergy(end, side), count, clearance))
                Disproved(Cause::CountDisproved, i, "no factorisation at " + AllDigits(end) + " succeeded");
            ++out.cuts;
            if (count != want)
                Disproved(Cause::CountDisproved, i,
                          std::to_string(count) + " levels lie below " + AllDigits(end) +
                              " by inertia, the slice says " + std::to_string(want));
        }
    }
}

template <class T>
struct Given {
    std::vector<T> v;
    double lambda;
};

template <class T>
bool Finite(const T& x)
{
    if constexpr (std::is_same_v<T, double>)
        return std::isfinite(x);
    else
        return std::isfinite(x.real()) && std::isfinite(x.imag());
}

template <class T>
T Conjugate(const T& x)
{
    if constexpr (std::is_same_v<T, double>)
        return x;
    else
        return std::conj(x);
}

// The states of one slice, level by level; the copies of one level are kept together to
// be held against each other. T: double, or std::complex<double> for a magnetic field's
// states, which the reader hands as pairs (re, im) as the complex type lies in memory.
template <class T, class Residual>
void CheckStates(Residual&& residualOf, double residualLimit, const Region& region, const Spectrum& s, std::size_t i,
                 int first, const SliceStates& states, Verification& out)
{
    const int side = region.Side();
    const std::size_t cells = std::size_t(side) * side;
    const std::vector<std::uint8_t>& walls = region.Walls();
    std::vector<Given<T>> cluster;
    std::vector<T> v(cells);
    const int n = int(s.energies.size());
    for (int k = 0; k < n; ++k) {
        if (!states(int(i), k, reinterpret_cast<double*>(v.data()))) {
            for (int j = k; j < n; ++j)
                out.unverified.push_back(first + j);
            return;
        }
        const std::string level = "level " + std::to_string(k) + " (" + AllDigits(s.energies[std::size_t(k)]) + ")";
        double norm2 = 0.0;
        for (std::size_t c = 0; c < cells; ++c) {
            if (!Finite(v[c]) || (walls[c] && v[c] != T(0.0)))
                Disproved(Cause::LevelDisproved, i, level + ": its state is not zero in walls and finite");
            norm2 += std::norm(v[c]);
        }
        if (!(std::fabs(std::sqrt(norm2) - 1.0) <= kUnitLength))
            Disproved(Cause::LevelDisproved, i, level + ": its state is not of unit length");
        const double lambda = s.eigenvalues[std::size_t(k)];
        const double residual = residualOf(v.data(), lambda);
        const double said = s.residuals[std::size_t(k)];
        if (!(residual <= residualLimit) || !(residual <= 2.0 * said + kResidualRounding * residualLimit))
            Disproved(Cause::LevelDisproved, i,
                      level + ": |H v - E v| of its state is " + AllDigits(residual) + ", the slice says " +
                          AllDigits(said));
        out.largestResidual = std::max(out.largestResidual, residual);
        if (!cluster.empty() && !detail::SameLevel(cluster.back().lambda, lambda))
            cluster.clear();
        for (const Given<T>& g : cluster) {
            T dot(0.0);
            for (std::size_t c = 0; c < cells; ++c)
                dot += Conjugate(g.v[c]) * v[c];
            if (!(std::abs(dot) <= kOrthogonal))
                Disproved(Cause::LevelDisproved, i, level + ": its state is another copy's of the same level");
        }
        cluster.push_back({v, lambda});
        ++out.levels;
    }
}

} // namespace

Verification Verify(const Region& region, const std::vector<Spectrum>& slices, const SliceStates& states)
{
    detail::CheckSlices(slices);
    const Spectrum& first = slices.front();
    const std::string fieldHash = region.Field().empty() ? std::string() : region.FieldHash();
    if (region.Side() != first.side)
        throw Error(Cause::OtherRegion,
                    "its side is " + std::to_string(first.side) + ", the region's " + std::to_string(region.Side()), {},
                    0.0);
    if (region.WallsHash() != first.wallsHash)
        throw Error(Cause::OtherRegion, "its walls are not the region's", {}, 0.0);
    if (fieldHash != first.fieldHash)
        throw Error(Cause::OtherRegion, "its potential is not the region's", {}, 0.0);
    const std::string magneticHash = region.IsMagnetic() ? region.MagneticHash() : std::string();
    if (magneticHash != first.magneticHash)
        throw Error(Cause::OtherRegion,
                    first.magneticHash.empty() ? "it has no magnetic field, the region has one"
                    : magneticHash.empty()     ? "it is of a magnetic field, the region has none"
                                               : "its magnetic field is not the region's",
                    {}, 0.0);
    Verification out;
    try {
        const detail::LatticeWalls walls{region.Side(), region.Walls()};
        detail::Recount recount(walls, region.Field(), detail::MagneticOf(region));
        CheckCounts(recount, slices, region.Side(), out);
        int level = 0;
        for (std::size_t i = 0; i < slices.size(); ++i) {
            // A magnetic field's states are complex, handed over as pairs of doubles.
            const auto residual = [&](const auto* v, double lambda) {
                return recount.Residual(reinterpret_cast<const double*>(v), lambda);
            };
            if (recount.IsComplex())
                CheckStates<std::complex<double>>(residual, recount.ResidualLimit(), region, slices[i], i, level,
                                                  states, out);
            else
                CheckStates<double>(residual, recount.ResidualLimit(), region, slices[i], i, level, states, out);
            level += int(slices[i].energies.size());
        }
    } catch (const std::bad_alloc&) {
        throw Error(Cause::NoMemory, {});
    }
    return out;
}

} // namespace veltrim
