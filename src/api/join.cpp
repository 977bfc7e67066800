// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cmath>
#include <limits>

#include "api/slice_checks.h"
#include "exact/certificate.h"
#include "veltrim/error.h"
#include "veltrim/exact.h"

namespace veltrim {

namespace {

// The joined proof is made in eigenvalues, as it always was, and given in energies again:
// the round trip is kept so that a joined answer stays what it has always been, to the
// last bit.
double RoundTrip(double energy, int side)
{
    return EnergyOfLambda(LambdaOfEnergy(energy, side), side);
}

// The slices' times summed, as those of slices solved side by side are; the peak is the
// largest of theirs.
void AddTiming(const Timing& t, Timing& sum)
{
    sum.analysis += t.analysis;
    sum.factorisations += t.factorisations;
    sum.factorisationSeconds += t.factorisationSeconds;
    sum.solves += t.solves;
    sum.solveSeconds += t.solveSeconds;
    sum.orthogonalisation += t.orthogonalisation;
    sum.certificate += t.certificate;
    sum.write += t.write;
    sum.slices += t.slices;
    sum.peak = std::max(sum.peak, t.peak);
}

} // namespace

Spectrum Join(const std::vector<Spectrum>& slices)
{
    detail::CheckSlices(slices);
    const Spectrum& first = slices.front();
    const Spectrum& last = slices.back();
    const int side = first.side;
    Spectrum out;
    out.side = side;
    out.freeCells = first.freeCells;
    out.wallsHash = first.wallsHash;
    out.fieldHash = first.fieldHash;
    out.magneticHash = first.magneticHash;
    out.range.from = first.range.from;
    out.range.below = last.range.below;
    out.range.countFrom = first.range.countFrom;
    out.range.countBelow = last.range.countBelow;
    Certificate& cert = out.certificate;
    cert.shift = RoundTrip(last.range.below, side);
    cert.countBelow = last.range.countBelow;
    cert.levelsBelow = first.range.countFrom;
    cert.holds = true;
    double margin = std::numeric_limits<double>::infinity(); // the nearest, among eigenvalues
    for (const Spectrum& s : slices) {
        out.energies.insert(out.energies.end(), s.energies.begin(), s.energies.end());
        out.eigenvalues.insert(out.eigenvalues.end(), s.eigenvalues.begin(), s.eigenvalues.end());
        out.residuals.insert(out.residuals.end(), s.residuals.begin(), s.residuals.end());
        for (Slice p : s.slices) {
            p.from = RoundTrip(p.from, side);
            p.below = RoundTrip(p.below, side);
            p.margin = RoundTrip(p.margin, side);
            p.clearance = RoundTrip(p.clearance, side);
            out.slices.push_back(p);
        }
        cert.levelsBelow += int(s.energies.size());
        margin = std::min(margin, LambdaOfEnergy(s.certificate.margin, side));
        out.solves += s.solves;
        out.factorisations += s.factorisations;
        AddTiming(s.timing, out.timing);
    }
    cert.margin = EnergyOfLambda(margin, side);
    if (!out.eigenvalues.empty()) {
        const double top = out.eigenvalues.back();
        cert.levelCopies = int(std::count_if(out.eigenvalues.begin(), out.eigenvalues.end(),
                                             [top](double l) { return detail::SameLevel(l, top); }));
    }
    out.range.complete = int(out.energies.size()) == cert.countBelow - out.range.countFrom;
    return out;
}

} // namespace veltrim
