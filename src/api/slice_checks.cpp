// SPDX-License-Identifier: GPL-3.0-or-later
#include "api/slice_checks.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "api/number_text.h"
#include "veltrim/error.h"

namespace veltrim::detail {

namespace {

// An energy and the eigenvalue it was made of, a few roundings apart at most.
bool Agree(double energy, double lambda, int side)
{
    const double e = EnergyOfLambda(lambda, side);
    // The bound is relative: an energy of 50 may be off by 5e-12. The floor of 1e-300 keeps it
    // above zero when the energy is 0.
    return std::fabs(e - energy) <= 1e-13 * std::max(std::fabs(energy), 1e-300);
}

bool Close(double a, double b)
{
    // Relative to the larger of the two. Two equal infinities do not count as close, since their
    // difference is NaN.
    return std::fabs(a - b) <= 1e-12 * std::max({std::fabs(a), std::fabs(b), 1e-300});
}

// The certificate's shift is the range's end, or a hair above it where a pivot there
// was zero (the count moves aside by 1e-7 of the shift, twice at most).
bool ShiftAtEnd(double shift, double below, int side)
{
    const double s = LambdaOfEnergy(shift, side), b = LambdaOfEnergy(below, side);
    // For an end at eigenvalue 50 the hair is 1e-5; the floor of 1e-3 keeps it at 2e-10 when the
    // end is at or near 0.
    const double hair = 2e-7 * std::max(std::fabs(b), 1e-3);
    // The hair is allowed upwards only; a shift below the end passes just within the rounding of
    // Close. The factor 1 + 1e-9 admits a shift moved by the full hair and then rounded.
    return Close(shift, below) || (s >= b && s - b <= hair * (1.0 + 1e-9));
}

std::string Ends(const Range& r)
{
    // Appended piece by piece: GCC 12 warns of a false overlap in the chained operator+.
    std::string text = "[";
    // A range without a finite lower end reads "[bottom, 12.5)".
    text += std::isfinite(r.from) ? AllDigits(r.from) : std::string("bottom");
    text += ", ";
    text += AllDigits(r.below);
    text += ")";
    return text;
}

[[noreturn]] void Fault(Cause cause, std::size_t i, const std::string& detail)
{
    // The slice's index goes out as the Error's value, from which the message takes its "slice 1".
    throw Error(cause, detail, {}, double(i));
}

// Checks one slice's answer against itself and throws at the first contradiction. The order
// matters: the lengths are compared before the loops index three lists by one counter, and numbers
// are known to be finite before they are compared.
void CheckProof(const Spectrum& s, std::size_t i)
{
    const Certificate& c = s.certificate;
    const Range& r = s.range;
    if (!c.holds)
        Fault(Cause::SliceNotHeld, i, "its certificate's holds is false");
    for (std::size_t j = 0; j < s.slices.size(); ++j)
        if (!s.slices[j].holds)
            Fault(Cause::SliceNotHeld, i, "its slice " + std::to_string(j) + " does not hold");
    if (!r.complete)
        Fault(Cause::SliceNotRange, i, {});
    const std::size_t n = s.energies.size();
    if (s.eigenvalues.size() != n || s.residuals.size() != n)
        Fault(Cause::LevelsMismatched, i,
              "it lists " + std::to_string(n) + " energies, " + std::to_string(s.eigenvalues.size()) +
                  " eigenvalues and " + std::to_string(s.residuals.size()) + " residuals");
    for (std::size_t k = 0; k < n; ++k) {
        // !(residual >= 0) catches a negative residual and a NaN together; infinity needs the test
        // after it.
        if (!std::isfinite(s.energies[k]) || !std::isfinite(s.eigenvalues[k]) || !(s.residuals[k] >= 0.0) ||
            !std::isfinite(s.residuals[k]))
            Fault(Cause::LevelsMismatched, i, "level " + std::to_string(k) + " is not a finite number");
        if (!Agree(s.energies[k], s.eigenvalues[k], s.side))
            Fault(Cause::LevelsMismatched, i,
                  "level " + std::to_string(k) + "'s energy " + AllDigits(s.energies[k]) + " is not its eigenvalue " +
                      AllDigits(s.eigenvalues[k]) + " in the energy unit");
    }
    // The counts at the two ends must account for each level listed: 3 below the lower end and 8
    // below the upper need exactly 5 energies.
    if (r.countFrom < 0 || r.countBelow - r.countFrom != int(n))
        Fault(Cause::LevelsMiscounted, i,
              "it lists " + std::to_string(n) + " levels, its range counts " + std::to_string(r.countFrom) +
                  " below its lower end and " + std::to_string(r.countBelow) + " below its upper end");
    if (!std::isfinite(r.from) && r.countFrom != 0)
        Fault(Cause::LevelsMiscounted, i,
              "it counts " + std::to_string(r.countFrom) + " levels below the bottom of the spectrum");
    // Both are counted from the bottom of the spectrum, not from the slice's lower end, so a slice
    // with 3 levels under it and 5 of its own must show 8 in each.
    if (c.countBelow != r.countBelow || c.levelsBelow != r.countBelow)
        Fault(Cause::ProofMismatched, i,
              "its certificate counts " + std::to_string(c.countBelow) + " levels below its shift and finds " +
                  std::to_string(c.levelsBelow) + ", its range " + std::to_string(r.countBelow));
    // !(from < below) also refuses a lower end that is NaN, which the earlier test for a finite
    // end lets by when its count is 0.
    if (!std::isfinite(r.below) || !(r.from < r.below) || !ShiftAtEnd(c.shift, r.below, s.side))
        Fault(Cause::ProofMismatched, i,
              "its certificate's shift " + AllDigits(c.shift) + " is not the end of its range " + Ends(r));
    for (std::size_t k = 1; k < n; ++k)
        if (s.energies[k] < s.energies[k - 1])
            Fault(Cause::LevelsUnsorted, i,
                  "its energies are not ascending: level " + std::to_string(k) + ", " + AllDigits(s.energies[k]) +
                      ", after " + AllDigits(s.energies[k - 1]));
    for (std::size_t k = 0; k < n; ++k)
        if (!(s.energies[k] >= r.from && s.energies[k] < r.below))
            Fault(Cause::LevelOutside, i,
                  "level " + std::to_string(k) + ", " + AllDigits(s.energies[k]) + ", lies outside its range " +
                      Ends(r));
    // Its own slices: end to end from its lower count to its upper, their levels its own.
    if (s.slices.empty())
        return;
    int levels = 0;
    for (std::size_t j = 0; j < s.slices.size(); ++j) {
        const Slice& p = s.slices[j];
        // The first inner slice is tied to the range by its count alone. Each later one must take
        // up the count where the one before stopped and begin at the same energy, within rounding,
        // as the ends may have been converted to eigenvalues and back.
        const bool bChained = j == 0 ? p.countFrom == r.countFrom
                                     : p.countFrom == s.slices[j - 1].countBelow && Close(p.from, s.slices[j - 1].below);
        if (!bChained || p.countBelow - p.countFrom != p.levels)
            Fault(Cause::ProofMismatched, i, "its slice " + std::to_string(j) + " does not follow on its counts");
        levels += p.levels;
    }
    // With every link in order, the last count and the sum of levels must still match what the
    // answer as a whole claims.
    if (s.slices.back().countBelow != r.countBelow || levels != int(n))
        Fault(Cause::ProofMismatched, i,
              "its slices count " + std::to_string(levels) + " levels up to " +
                  std::to_string(s.slices.back().countBelow) + ", it lists " + std::to_string(n));
}

// Requires a slice to be of the same lattice as the first one. The tests form one chain, so just
// the first difference is named, and a different side is reported before the walls, which would
// differ as well.
void CheckRegion(const Spectrum& s, const Spectrum& first, std::size_t i)
{
    std::string what;
    if (s.side != first.side)
        what = "its side is " + std::to_string(s.side) + ", the lowest slice's " + std::to_string(first.side);
    else if (s.freeCells != first.freeCells || s.wallsHash != first.wallsHash)
        what = "its walls are not the lowest slice's";
    else if (s.fieldHash != first.fieldHash)
        what = "its potential is not the lowest slice's";
    else if (s.magneticHash != first.magneticHash)
        what = "its magnetic field is not the lowest slice's";
    if (!what.empty())
        Fault(Cause::OtherRegion, i, what);
}

// Requires neighbouring slices to meet exactly, in the order given; nothing is sorted here. The
// ends are compared without tolerance, so [0, 5) is followed by [5, 9), while [6, 9) leaves the
// gap [5, 6).
void CheckPairs(const std::vector<Spectrum>& slices)
{
    for (std::size_t i = 0; i + 1 < slices.size(); ++i) {
        const Range& a = slices[i].range;
        const Range& b = slices[i + 1].range;
        // Only the first slice may reach down to the bottom. Slices given out of order, or one
        // given twice, are reported as overlapping here too.
        if (!std::isfinite(b.from) || b.from < a.below)
            throw Error(Cause::SlicesOverlap, Ends(a) + " and " + Ends(b), {}, double(i));
        if (b.from > a.below)
            throw Error(Cause::SlicesApart, "[" + AllDigits(a.below) + ", " + AllDigits(b.from) + ")", {}, double(i));
        // Two slices count the levels below their shared end separately, and the numbers must
        // agree. That lets Join take the lower count from the first slice and the upper from the
        // last: counts 3 to 8 and 8 to 10 join to 3 to 10, with 5 + 2 levels listed.
        if (a.countBelow != b.countFrom)
            throw Error(Cause::CountsDiffer,
                        AllDigits(a.below) + " differ: " + std::to_string(a.countBelow) +
                            " levels below it in one slice, " + std::to_string(b.countFrom) + " in the next",
                        {}, double(i));
    }
}

} // namespace

// Join calls this before it reads the slices, and relies on there being at least one. Each slice
// is checked by itself before the pairs are compared, because CheckPairs needs upper ends already
// known to be finite and counts already matched to the levels.
void CheckSlices(const std::vector<Spectrum>& slices)
{
    if (slices.empty())
        throw Error(Cause::BadQuestion, "there are no slices to join");
    for (std::size_t i = 0; i < slices.size(); ++i) {
        // Comes first because the later checks convert between energies and eigenvalues using the
        // side.
        if (slices[i].side < kMinSide || slices[i].side > kMaxSide || slices[i].freeCells < 1)
            Fault(Cause::ProofMismatched, i,
                  "its side " + std::to_string(slices[i].side) + " and " + std::to_string(slices[i].freeCells) +
                      " free cells are of no lattice");
        CheckRegion(slices[i], slices.front(), i);
        CheckProof(slices[i], i);
    }
    CheckPairs(slices);
}

} // namespace veltrim::detail
