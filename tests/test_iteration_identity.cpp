// SPDX-License-Identifier: GPL-3.0-or-later
// Passes of the iteration (product with the stored inverse, Rayleigh-Ritz step,
// normalisation, energy estimate) with the fast kernels against the literal loops, built
// for the baseline processor at -O2: the basis, the images and the energies byte for
// byte after every pass, non-numbers included, for every thread count.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "literal/literal.h"
#include "literal/solver_case.h"
#include "solver/inversion.h"
#include "solver/iteration.h"
#include "solver/rayleigh_ritz.h"
#include "support/thread_counts.h"

using namespace veltrim::detail;

namespace {

constexpr int PASSES = 12;

struct PassState {
    Basis basis;
    Basis image;
    double energy[MAX_EIGEN];
};

bool SameVectors(const Basis& a, const Basis& b, int n, int k)
{
    for (int e = 0; e < k; ++e)
        for (int i = 0; i < n; ++i)
            if (std::memcmp(a[e][i], b[e][i], sizeof(double) * n) != 0)
                return false;
    return true;
}

class IterationIdentity : public ::testing::TestWithParam<WallCase> {};

TEST_P(IterationIdentity, PassesMatchTheLiteralLoops)
{
    const WallCase& tc = GetParam();
    const int n = tc.n, k = tc.k;
    auto a = NewArrays();
    Assemble(*a, n, tc.walls);
    InvertBlocks(n, a->diagonal, a->couplingX, a->couplingY, a->Inversion(), nullptr);

    BlockTable plainNumber, plainFlag;
    literal::BuildBlockTables(n, plainNumber, plainFlag);
    BuildBlockTables(n, a->blockNumber, a->transposeFlag);
    for (int x = 0; x < n; ++x)
        ASSERT_EQ(std::memcmp(a->blockNumber[x], plainNumber[x], sizeof(int) * n), 0);
    for (int x = 0; x < n; ++x)
        ASSERT_EQ(std::memcmp(a->transposeFlag[x], plainFlag[x], sizeof(int) * n), 0);

    // One run of the literal loops; beside it one run of the kernels per thread count,
    // each pass compared as it comes.
    const std::vector<int> counts = ThreadCounts();
    std::vector<std::unique_ptr<PassState>> fast;
    for (std::size_t t = 0; t < counts.size(); ++t) {
        fast.push_back(std::make_unique<PassState>());
        SetStartVectors(n, k, fast[t]->basis);
    }
    auto plain = std::make_unique<PassState>();
    auto normalised = std::make_unique<PassState>(); // the literal basis of the pass, before the step
    literal::SetStartVectors(n, k, plain->basis);
    ASSERT_TRUE(SameVectors(fast[0]->basis, plain->basis, n, k));

    for (int pass = 0; pass < PASSES; ++pass) {
        literal::NormalizeBasis(n, k, plain->basis);
        literal::EstimateEnergies(n, k, plain->basis, a->cell, a->diagonal, a->couplingX, a->couplingY,
                                  plain->energy);
        for (int r = 0; r < n; ++r)
            literal::MultiplyInverseRow(n, k, r, a->inverseBlocks, plainNumber, plainFlag, plain->basis, plain->image);
        std::memcpy(normalised->basis, plain->basis, sizeof(Basis));
        literal::RayleighRitzStep(plain->basis, plain->image, n, k);

        for (std::size_t t = 0; t < counts.size(); ++t) {
            PoolSize pool(counts[t]);
            PassState& f = *fast[t];
            SCOPED_TRACE("threads " + std::to_string(counts[t]) + ", pass " + std::to_string(pass));
            NormalizeBasis(n, k, f.basis);
            ASSERT_TRUE(SameVectors(f.basis, normalised->basis, n, k)) << "normalised";
            EstimateEnergies(n, k, f.basis, a->cell, a->diagonal, a->couplingX, a->couplingY, f.energy);
            ASSERT_EQ(std::memcmp(f.energy, plain->energy, sizeof(double) * k), 0) << "energies";
            MultiplyInverse(n, k, a->inverseBlocks, a->blockNumber, a->transposeFlag, f.basis, f.image, nullptr);
            ASSERT_TRUE(SameVectors(f.image, plain->image, n, k)) << "images";
            RayleighRitzStep(f.basis, f.image, n, k);
            ASSERT_TRUE(SameVectors(f.basis, plain->basis, n, k)) << "next basis";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WallMaps, IterationIdentity,
                         ::testing::Values(WallCase{"Empty30", 30, Walls::None, 5}, WallCase{"Empty31", 31, Walls::None, 10},
                                           WallCase{"Random50", 50, Walls::Random, 10},
                                           WallCase{"Few71", 71, Walls::Few, 10}, WallCase{"AllWalls30", 30, Walls::All, 3},
                                           WallCase{"Corner51", 51, Walls::Corner, 5},
                                           WallCase{"Random70K3", 70, Walls::Random, 3}),
                         [](const auto& info) { return info.param.name; });

// A lattice inverted by the fast kernels, with the program's block tables.
std::unique_ptr<SolverArrays> Inverted(int n, Walls walls)
{
    auto a = NewArrays();
    Assemble(*a, n, walls);
    InvertBlocks(n, a->diagonal, a->couplingX, a->couplingY, a->Inversion(), nullptr);
    BuildBlockTables(n, a->blockNumber, a->transposeFlag);
    return a;
}

// A row asked for out of turn, or for another basis, still gets the product of the basis
// it is given.
TEST(ProductRows, AnyOrderAndAnyBasis)
{
    const int n = 31, k = 5;
    auto a = Inverted(n, Walls::Corner);
    auto other = std::make_unique<PassState>();
    auto plain = std::make_unique<PassState>();
    SetStartVectors(n, k, a->basis);
    NormalizeBasis(n, k, a->basis);
    SetStartVectors(n, k, other->basis);
    other->basis[0][3][4] = 7.0;
    for (int r = 0; r < n; ++r)
        literal::MultiplyInverseRow(n, k, r, a->inverseBlocks, a->blockNumber, a->transposeFlag, a->basis, plain->image);
    MultiplyInverseRow(n, k, 0, a->inverseBlocks, a->blockNumber, a->transposeFlag, other->basis, other->image);
    for (int r = n - 1; r >= 0; --r)
        MultiplyInverseRow(n, k, r, a->inverseBlocks, a->blockNumber, a->transposeFlag, a->basis, a->image);
    EXPECT_TRUE(SameVectors(a->image, plain->image, n, k));
}

// On one thread the product pairs the two uses of each stored block, as the program's
// tables lay them out; tables of another make (every block read down here) must still
// give the literal loops' product of those tables.
TEST(ProductRows, TablesOfAnotherMake)
{
    const int n = 31, k = 4;
    auto a = Inverted(n, Walls::Irregular);
    for (int s = 0; s < n; ++s)
        for (int r = 0; r < n; ++r)
            a->transposeFlag[s][r] = 0;
    auto plain = std::make_unique<PassState>();
    SetStartVectors(n, k, a->basis);
    NormalizeBasis(n, k, a->basis);
    for (int r = 0; r < n; ++r)
        literal::MultiplyInverseRow(n, k, r, a->inverseBlocks, a->blockNumber, a->transposeFlag, a->basis, plain->image);
    PoolSize pool(1);
    MultiplyInverse(n, k, a->inverseBlocks, a->blockNumber, a->transposeFlag, a->basis, a->image, nullptr);
    EXPECT_TRUE(SameVectors(a->image, plain->image, n, k));
}

// The product reports every block row once, in order, on the calling thread, which
// draws the bar; the rows are shared out whatever the count.
TEST(ProductProgressOrder, EveryRowOnceInOrderOnTheCallingThread)
{
    struct Recorder : ProductProgress {
        std::vector<int> rows;
        std::thread::id caller = std::this_thread::get_id();
        int foreign = 0;
        void RowBegun(int r) override
        {
            foreign += std::this_thread::get_id() != caller;
            rows.push_back(r);
        }
    };
    const int n = 71, k = 10;
    auto a = Inverted(n, Walls::Few);
    SetStartVectors(n, k, a->basis);
    std::vector<int> expected(n);
    for (int r = 0; r < n; ++r)
        expected[r] = r;
    for (int threads : ThreadCounts()) {
        PoolSize pool(threads);
        Recorder recorder;
        MultiplyInverse(n, k, a->inverseBlocks, a->blockNumber, a->transposeFlag, a->basis, a->image, &recorder);
        EXPECT_EQ(recorder.rows, expected) << "threads " << threads;
        EXPECT_EQ(recorder.foreign, 0) << "threads " << threads;
    }
}

} // namespace
