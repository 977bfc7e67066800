// SPDX-License-Identifier: GPL-3.0-or-later
// Slices of a spectrum joined through the public headers: the joined answer covers every
// level of its slices with the counts of the whole, slices that do not meet are refused by
// the pair at fault, a slice that does not prove itself by the fact it breaks, and
// forgeries consistent in themselves by Verify on the region.
#include <veltrim/veltrim.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Solves a small lattice over neighbouring energy ranges and passes the answers to Join and
// Verify, first as solved and then with chosen facts altered. Join sees only the answers, so it
// can catch what contradicts itself or its neighbours; Verify also gets the region and the states
// and can catch an answer that is consistent but untrue. A spectrum holds its counts in several
// places, and the helpers move them together so that a forgery breaks just the intended fact. A
// refusal is checked by its Cause and mostly by Value, the index of the slice or of the lower
// slice of a pair. This helper solves without states, which joining does not need.
veltrim::Spectrum Slice(const veltrim::Region& region, const veltrim::Question& q)
{
    veltrim::SolveOptions options;
    options.vectors = false;
    return veltrim::Solve(region, q, options);
}

// Every count of a slice moved by delta, so that it still agrees with itself.
void ShiftCounts(veltrim::Spectrum& s, int delta)
{
    // The counts are totals from the bottom of the spectrum, so they all move by the same amount,
    // while the levels of each own slice are a difference and stay. With delta 1, a slice counting
    // from 10 to 18 counts from 11 to 19 and still holds 8 levels.
    s.range.countFrom += delta;
    s.range.countBelow += delta;
    s.certificate.countBelow += delta;
    s.certificate.levelsBelow += delta;
    for (veltrim::Slice& p : s.slices) {
        p.countFrom += delta;
        p.countBelow += delta;
    }
}

// No mirroring or rotation of the square maps these two walls onto themselves, so symmetry forces
// no two levels to coincide. The forgeries below rely on distinct neighbours when they place a
// level halfway between two.
veltrim::Region Lattice()
{
    veltrim::Region region(14);
    region.SetWall(5, 6, true);
    region.SetWall(9, 2, true);
    return region;
}

TEST(PublicJoin, SlicesJoinIntoTheWholeRange)
{
    const veltrim::Region region = Lattice();
    // A range includes its lower bound and excludes its upper one, so giving 30 and 55 to both
    // neighbours leaves neither a gap nor a level counted twice.
    const std::vector<veltrim::Spectrum> slices = {Slice(region, veltrim::Question::Below(30.0)),
                                                   Slice(region, veltrim::Question::Between(30.0, 55.0)),
                                                   Slice(region, veltrim::Question::Between(55.0, 70.0))};
    const veltrim::Spectrum whole = Slice(region, veltrim::Question::Below(70.0));
    const veltrim::Spectrum joined = veltrim::Join(slices);
    std::vector<double> energies;
    for (const veltrim::Spectrum& s : slices)
        energies.insert(energies.end(), s.energies.begin(), s.energies.end());
    // Joining must only string the energies together, hence exact equality. The single solve up to
    // 70 is a separate computation and agrees only within a tolerance.
    EXPECT_EQ(joined.energies, energies);
    ASSERT_EQ(joined.energies.size(), whole.energies.size());
    for (std::size_t i = 0; i < energies.size(); ++i)
        EXPECT_NEAR(joined.energies[i], whole.energies[i], 1e-9 * whole.energies[i]) << i;
    EXPECT_TRUE(std::isinf(joined.range.from));
    EXPECT_EQ(joined.range.below, 70.0);
    EXPECT_EQ(joined.range.countFrom, 0);
    EXPECT_EQ(joined.range.countBelow, whole.range.countBelow);
    EXPECT_TRUE(joined.range.complete);
    EXPECT_TRUE(joined.certificate.holds);
    // Counting starts at 0 at the bottom, so the count below the top cut is the number of levels
    // in all three slices.
    EXPECT_EQ(joined.certificate.levelsBelow, int(energies.size()));
    EXPECT_NEAR(joined.certificate.shift, 70.0, 1e-12);
    // The joined proof is as strong as its weakest part, so its margin is the smallest among the
    // slices.
    double margin = slices[0].certificate.margin;
    for (const veltrim::Spectrum& s : slices)
        margin = std::min(margin, s.certificate.margin);
    EXPECT_NEAR(joined.certificate.margin, margin, 1e-12 * margin);
    EXPECT_TRUE(joined.states.empty());
}

TEST(PublicJoin, SlicesThatDoNotMeetAreRefusedByThePairAtFault)
{
    const veltrim::Region region = Lattice();
    const veltrim::Spectrum bottom = Slice(region, veltrim::Question::Below(30.0));
    const veltrim::Spectrum next = Slice(region, veltrim::Question::Between(30.0, 55.0));
    // Starts at 40 although the slice before it ends at 55, so [40, 55) would be covered twice.
    // The next one starts at 60 and leaves [55, 60) uncovered.
    const veltrim::Spectrum later = Slice(region, veltrim::Question::Between(40.0, 70.0));
    const veltrim::Spectrum apart = Slice(region, veltrim::Question::Between(60.0, 70.0));
    // Counts that follow on within the slice but not from the one below it.
    veltrim::Spectrum miscounted = next;
    ShiftCounts(miscounted, 1);
    const struct {
        const char* name;
        std::vector<veltrim::Spectrum> slices;
        veltrim::Cause cause;
        int pair;
    } cases[] = {
        {"overlap", {bottom, next, later}, veltrim::Cause::SlicesOverlap, 1},
        {"two bottoms", {bottom, bottom}, veltrim::Cause::SlicesOverlap, 0},
        {"gap", {bottom, next, apart}, veltrim::Cause::SlicesApart, 1},
        {"counts", {bottom, miscounted}, veltrim::Cause::CountsDiffer, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            veltrim::Join(c.slices);
            ADD_FAILURE() << "joined";
        } catch (const veltrim::Error& e) {
            EXPECT_EQ(e.WhatCause(), c.cause);
            // Pair i means slices i and i + 1: in the overlap case the first two meet properly,
            // and the fault lies between slices 1 and 2.
            EXPECT_EQ(int(e.Value()), c.pair);
        }
    }
}

} // namespace

namespace {

// The slices below 30, in [30, 55) and in [55, 70) of Lattice() with a potential, with
// their states.
struct Slices {
    veltrim::Region region = Lattice();
    std::vector<veltrim::Spectrum> parts;

    // The potential has to be added before solving, since each answer carries the hash of the
    // potential it was solved with and is later held against this region.
    Slices()
    {
        region.AddFieldFormula("25*y");
        for (const veltrim::Question& q : {veltrim::Question::Below(30.0), veltrim::Question::Between(30.0, 55.0),
                                           veltrim::Question::Between(55.0, 70.0)})
            parts.push_back(veltrim::Solve(region, q));
    }

    // Each slice's states as Verify reads them; slices in without give none.
    veltrim::SliceStates States(std::vector<veltrim::Spectrum> slices) const
    {
        // The lambda keeps its own copy of the slices, so it stays valid after the caller's vector
        // is changed or gone. It returns false when a slice has no states.
        return [slices](int slice, int level, double* state) {
            const veltrim::Spectrum& s = slices[std::size_t(slice)];
            if (s.states.empty())
                return false;
            const std::size_t cells = std::size_t(s.side) * s.side;
            // Level counts from 0 within its slice. With side 14 a state takes 196 doubles, so
            // level 2 starts at 392; the target must have room for all 196.
            std::copy_n(s.states.begin() + std::ptrdiff_t(cells * std::size_t(level)), cells, state);
            return true;
        };
    }
};

void SetLevel(veltrim::Spectrum& s, std::size_t k, double energy)
{
    s.energies[k] = energy;
    // The eigenvalue follows the energy, so the two still agree and the forgery is not caught as a
    // mismatch. The residual and the state stay those of the old level.
    s.eigenvalues[k] = veltrim::LambdaOfEnergy(energy, s.side);
}

void EraseLevel(veltrim::Spectrum& s, std::size_t k)
{
    // Energies, eigenvalues, residuals and states run in parallel and must lose the same entry.
    // Erasing level 1 at side 14 removes doubles 196 to 391 of the states. The counts are left to
    // the caller.
    const std::size_t cells = std::size_t(s.side) * s.side;
    s.energies.erase(s.energies.begin() + std::ptrdiff_t(k));
    s.eigenvalues.erase(s.eigenvalues.begin() + std::ptrdiff_t(k));
    s.residuals.erase(s.residuals.begin() + std::ptrdiff_t(k));
    if (!s.states.empty())
        s.states.erase(s.states.begin() + std::ptrdiff_t(k * cells), s.states.begin() + std::ptrdiff_t((k + 1) * cells));
}

// Level k given once more, right after itself, with its state.
void RepeatLevel(veltrim::Spectrum& s, std::size_t k)
{
    const std::size_t cells = std::size_t(s.side) * s.side;
    s.energies.insert(s.energies.begin() + std::ptrdiff_t(k), s.energies[k]);
    s.eigenvalues.insert(s.eigenvalues.begin() + std::ptrdiff_t(k), s.eigenvalues[k]);
    s.residuals.insert(s.residuals.begin() + std::ptrdiff_t(k), s.residuals[k]);
    // The state is copied out first because a vector may not insert a range of its own elements.
    // Unlike EraseLevel, this needs the slice to have its states.
    const std::vector<double> state(s.states.begin() + std::ptrdiff_t(k * cells),
                                    s.states.begin() + std::ptrdiff_t((k + 1) * cells));
    s.states.insert(s.states.begin() + std::ptrdiff_t(k * cells), state.begin(), state.end());
}

// The last of a slice's own slices takes a level more or less.
void ShiftTop(veltrim::Spectrum& s, int delta)
{
    // The count at the lower bound stays, so only the top moves: 10 to 18 with 8 levels and delta
    // -1 becomes 10 to 17 with 7. Slices above must then be moved by the same delta with
    // ShiftCounts, or they no longer follow on.
    s.range.countBelow += delta;
    s.certificate.countBelow += delta;
    s.certificate.levelsBelow += delta;
    s.slices.back().countBelow += delta;
    s.slices.back().levels += delta;
}

TEST(PublicJoin, ASliceThatDoesNotProveItselfIsRefusedByTheFactItBreaks)
{
    const Slices real;
    const veltrim::Spectrum& low = real.parts[0];
    const veltrim::Spectrum& mid = real.parts[1];
    const std::size_t last = mid.energies.size() - 1;
    // The forgeries here index levels 0 and 1 and the last one, which must be different levels for
    // each to break what it is meant to.
    ASSERT_GE(mid.energies.size(), 3u);
    using F = std::function<void(veltrim::Spectrum&)>;
    using veltrim::Cause;
    // Which cause is expected depends on what is kept in step. SetLevel moves energy and
    // eigenvalue together, so a range or order check must object; changing the energies alone
    // leaves eigenvalues that contradict them. A NaN makes ordered comparisons false, so it has to
    // be caught as a mismatch.
    const struct {
        const char* name;
        F forge; // of the middle slice
        Cause cause;
    } cases[] = {
        {"holds false", [](auto& s) { s.certificate.holds = false; }, Cause::SliceNotHeld},
        {"an own slice that does not hold", [](auto& s) { s.slices.front().holds = false; }, Cause::SliceNotHeld},
        {"the K lowest", [](auto& s) { s.range.complete = false; }, Cause::SliceNotRange},
        {"count_below 999", [](auto& s) { s.certificate.countBelow = 999; }, Cause::ProofMismatched},
        {"a level above the range", [&](auto& s) { SetLevel(s, last, 56.0); }, Cause::LevelOutside},
        {"a level below the range", [](auto& s) { SetLevel(s, 0, 29.0); }, Cause::LevelOutside},
        {"unsorted", [](auto& s) { SetLevel(s, 0, s.energies[1] + 1e-3); }, Cause::LevelsUnsorted},
        {"energies shifted by 1", [](auto& s) { for (double& e : s.energies) e += 1.0; }, Cause::LevelsMismatched},
        {"an energy that is none", [](auto& s) { s.energies[1] = std::nan(""); }, Cause::LevelsMismatched},
        {"a residual short", [](auto& s) { s.residuals.pop_back(); }, Cause::LevelsMismatched},
        {"range.below moved", [](auto& s) { s.range.below = 54.0; }, Cause::ProofMismatched},
        {"range counts off the energies", [](auto& s) { s.range.countBelow += 1; }, Cause::LevelsMiscounted},
        {"own slices off the counts", [](auto& s) { s.slices.back().levels += 1; }, Cause::ProofMismatched},
        {"other walls", [](auto& s) { s.wallsHash = "0123456789abcdef"; }, Cause::OtherRegion},
        {"another potential", [](auto& s) { s.fieldHash.clear(); }, Cause::OtherRegion},
        {"another side", [](auto& s) { s.side += 1; }, Cause::OtherRegion},
        {"a magnetic field", [](auto& s) { s.magneticHash = "fedcba9876543210"; }, Cause::OtherRegion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pair for each case, so forgeries do not add up. Only the second slice is
        // altered, hence the index 1 expected below.
        std::vector<veltrim::Spectrum> slices = {low, mid};
        c.forge(slices[1]);
        try {
            veltrim::Join(slices);
            ADD_FAILURE() << "joined";
        } catch (const veltrim::Error& e) {
            EXPECT_EQ(e.WhatCause(), c.cause) << e.what();
            EXPECT_EQ(int(e.Value()), 1);
        }
    }
    // Counts from the bottom of the spectrum start at nothing.
    std::vector<veltrim::Spectrum> raised = {low};
    // The slice now claims 2 levels below a range that starts at minus infinity. It has no
    // neighbour, so Join must check even a single slice.
    ShiftCounts(raised[0], 2);
    EXPECT_THROW(
        try { veltrim::Join(raised); } catch (const veltrim::Error& e) {
            // Checks the cause and throws again, so that the surrounding macro still sees the
            // exception.
            EXPECT_EQ(e.WhatCause(), Cause::LevelsMiscounted);
            throw;
        },
        veltrim::Error);
}

TEST(PublicJoin, RealSlicesHoldUpAndOnlyVerifyFindsAConsistentForgery)
{
    const Slices real;
    const veltrim::Verification v = veltrim::Verify(real.region, real.parts, real.States(real.parts));
    EXPECT_EQ(v.cuts, 3); // 30, 55 and 70: the bottom needs none
    std::size_t levels = 0;
    for (const veltrim::Spectrum& s : real.parts)
        levels += s.energies.size();
    EXPECT_EQ(std::size_t(v.levels), levels);
    EXPECT_TRUE(v.unverified.empty());
    // A largest residual of exactly 0 would suggest that no state had been measured.
    EXPECT_GT(v.largestResidual, 0.0);
    EXPECT_LT(v.largestResidual, 1e-8);

    using F = std::function<void(std::vector<veltrim::Spectrum>&)>;
    using veltrim::Cause;
    // These forgeries get all the slices, since a changed count in one has to be carried into
    // those above it.
    const struct {
        const char* name;
        F forge;
        Cause cause;
    } cases[] = {
        {"a level removed",
         [](auto& p) {
             // The remaining levels keep their own true states, so their residuals say nothing;
             // only counting again on the region reveals the loss.
             EraseLevel(p[1], 1);
             ShiftTop(p[1], -1);
             ShiftCounts(p[2], -1);
         },
         Cause::CountDisproved},
        {"a level added",
         [](auto& p) {
             // After the repeat the energies run e0, e1, e1, e2. The first copy goes halfway
             // between its neighbours, so e0 = 32 and e1 = 36 give 34, and the order holds.
             RepeatLevel(p[1], 1);
             SetLevel(p[1], 1, 0.5 * (p[1].energies[0] + p[1].energies[2]));
             ShiftTop(p[1], 1);
             ShiftCounts(p[2], 1);
         },
         Cause::CountDisproved},
        {"a level moved inside its slice", [](auto& p) { SetLevel(p[1], 1, 0.5 * (p[1].energies[1] + p[1].energies[2])); },
         Cause::LevelDisproved},
        {"a level given twice in place of another",
         [](auto& p) {
             // From e0, e1, e1, e2 this drops e2, so the number of levels is unchanged and no
             // count needs moving. Both copies solve the equation; what gives them away is that
             // they share one state.
             RepeatLevel(p[1], 1);
             EraseLevel(p[1], 3);
         },
         Cause::LevelDisproved},
        // Within the solver's tolerance, but not the residual the slice says.
        {"a level moved by a hair", [](auto& p) { SetLevel(p[1], 0, p[1].energies[0] * (1.0 + 1e-7)); },
         Cause::LevelDisproved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<veltrim::Spectrum> slices = real.parts;
        c.forge(slices);
        // Establishes that the forgery is consistent: if Join refused it, the case would show
        // nothing about Verify.
        ASSERT_NO_THROW(veltrim::Join(slices));
        try {
            // The states come from the forged slices, because erasing or repeating a level shifts
            // the states after it.
            veltrim::Verify(real.region, slices, real.States(slices));
            ADD_FAILURE() << "verified";
        } catch (const veltrim::Error& e) {
            EXPECT_EQ(e.WhatCause(), c.cause) << e.what();
            // Where slice 2 had its counts moved as well, the error still names slice 1, the
            // lowest one at fault.
            EXPECT_EQ(int(e.Value()), 1) << e.what();
        }
    }

    // Without the states of one slice its levels stay unverified, its counts not.
    std::vector<veltrim::Spectrum> bare = real.parts;
    bare[1].states.clear();
    const veltrim::Verification some = veltrim::Verify(real.region, bare, real.States(bare));
    ASSERT_EQ(some.unverified.size(), bare[1].energies.size());
    // Unverified levels are numbered through the joined spectrum, not within their slice: after a
    // bottom slice of 5 levels the first would be 5.
    EXPECT_EQ(some.unverified.front(), int(bare[0].energies.size()));
    EXPECT_EQ(std::size_t(some.levels), levels - bare[1].energies.size());
    // No state is left here to contradict the missing level, so the refusal must come from the
    // counts.
    EraseLevel(bare[1], 0);
    ShiftTop(bare[1], -1);
    ShiftCounts(bare[2], -1);
    EXPECT_THROW(veltrim::Verify(real.region, bare, real.States(bare)), veltrim::Error);

    // Another region than the slices'.
    veltrim::Region other = real.region;
    // The walls stay equal; only the potential differs.
    other.ClearField();
    try {
        veltrim::Verify(other, real.parts, real.States(real.parts));
        ADD_FAILURE() << "verified on another region";
    } catch (const veltrim::Error& e) {
        EXPECT_EQ(e.WhatCause(), Cause::OtherRegion);
    }
}

// Slices of one region in different magnetic fields have the same walls and potential:
// the magnetic field's hash alone tells them apart, to Join as to Verify.
TEST(PublicJoin, SlicesOfAnotherMagneticFieldAreRefused)
{
    // The spectra stay those solved without a magnetic field. Only their hash strings are replaced
    // below, so nothing else can cause the refusal.
    const Slices real;
    veltrim::Region a = real.region, b = real.region;
    a.SetMagnetic(2.0);
    b.SetMagnetic(2.0, {{0.5, 0.5, 0.25}});
    const std::string none;
    const struct {
        const char* name;
        std::string first, second;
    } mixed[] = {
        {"a field, then none", a.MagneticHash(), none},
        {"none, then a field", none, a.MagneticHash()},
        {"two fields", a.MagneticHash(), b.MagneticHash()},
    };
    for (const auto& c : mixed) {
        SCOPED_TRACE(c.name);
        std::vector<veltrim::Spectrum> slices = {real.parts[0], real.parts[1]};
        slices[0].magneticHash = c.first;
        slices[1].magneticHash = c.second;
        try {
            veltrim::Join(slices);
            ADD_FAILURE() << "joined";
        } catch (const veltrim::Error& e) {
            EXPECT_EQ(e.WhatCause(), veltrim::Cause::OtherRegion);
            EXPECT_EQ(int(e.Value()), 1);
            EXPECT_NE(std::string(e.what()).find("its magnetic field is not the lowest slice's"), std::string::npos)
                << e.what();
        }
    }
    // Of one field, they join and the answer keeps it.
    std::vector<veltrim::Spectrum> same = real.parts;
    for (veltrim::Spectrum& s : same)
        s.magneticHash = a.MagneticHash();
    const veltrim::Spectrum joined = veltrim::Join(same);
    EXPECT_EQ(joined.magneticHash, a.MagneticHash());
    // The states behind these slices are real, so IsComplex goes by the magnetic hash and not by
    // which states are present.
    EXPECT_TRUE(joined.IsComplex());
    EXPECT_FALSE(veltrim::Join(real.parts).IsComplex());

    // Verify holds the slices' field against the region's before anything is counted.
    const struct {
        const char* name;
        const veltrim::Region* region;
        std::string slices;
        const char* says;
    } against[] = {
        {"a region in a field, slices of none", &a, none, "it has no magnetic field, the region has one"},
        {"a region of none, slices in a field", &real.region, a.MagneticHash(),
         "it is of a magnetic field, the region has none"},
        {"another field", &b, a.MagneticHash(), "its magnetic field is not the region's"},
    };
    for (const auto& c : against) {
        SCOPED_TRACE(c.name);
        std::vector<veltrim::Spectrum> slices = real.parts;
        // All slices get the same hash, so they agree with one another and differ only from the
        // region. The lowest slice is then the first to fail, hence the index 0.
        for (veltrim::Spectrum& s : slices)
            s.magneticHash = c.slices;
        try {
            veltrim::Verify(*c.region, slices, real.States(slices));
            ADD_FAILURE() << "verified";
        } catch (const veltrim::Error& e) {
            EXPECT_EQ(e.WhatCause(), veltrim::Cause::OtherRegion);
            EXPECT_EQ(int(e.Value()), 0);
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

} // namespace
