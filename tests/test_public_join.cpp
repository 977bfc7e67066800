// SPDX-License-Identifier: GPL-3.0-or-later
// Slices of a spectrum joined through the public headers: the joined answer covers every
// level of its slices with the counts of the whole, and slices that do not meet are
// refused by the pair at fault.
#include <veltrim/veltrim.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

veltrim::Spectrum Slice(const veltrim::Region& region, const veltrim::Question& q)
{
    veltrim::SolveOptions options;
    options.vectors = false;
    return veltrim::Solve(region, q, options);
}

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
    const std::vector<veltrim::Spectrum> slices = {Slice(region, veltrim::Question::Below(30.0)),
                                                   Slice(region, veltrim::Question::Between(30.0, 55.0)),
                                                   Slice(region, veltrim::Question::Between(55.0, 70.0))};
    const veltrim::Spectrum whole = Slice(region, veltrim::Question::Below(70.0));
    const veltrim::Spectrum joined = veltrim::Join(slices);
    std::vector<double> energies;
    for (const veltrim::Spectrum& s : slices)
        energies.insert(energies.end(), s.energies.begin(), s.energies.end());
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
    EXPECT_EQ(joined.certificate.levelsBelow, int(energies.size()));
    EXPECT_NEAR(joined.certificate.shift, 70.0, 1e-12);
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
    const veltrim::Spectrum later = Slice(region, veltrim::Question::Between(40.0, 70.0));
    const veltrim::Spectrum apart = Slice(region, veltrim::Question::Between(60.0, 70.0));
    veltrim::Spectrum miscounted = next;
    miscounted.range.countFrom += 1;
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
            EXPECT_EQ(int(e.Value()), c.pair);
        }
    }
}

} // namespace
