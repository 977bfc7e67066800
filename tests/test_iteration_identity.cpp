// Several passes of the iteration (product with the stored inverse, Rayleigh-Ritz step,
// normalisation, energy estimate) with the fast kernels against the literal loops, built
// for the baseline processor at -O2: the basis, the images and the energies byte for
// byte after every pass, non-numbers included.
#include <gtest/gtest.h>

#include <cstring>

#include "literal/literal.h"
#include "literal/solver_case.h"
#include "solver/inversion.h"
#include "solver/iteration.h"
#include "solver/rayleigh_ritz.h"

namespace {

constexpr int PASSES = 3;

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

    auto fast = std::make_unique<PassState>();
    auto plain = std::make_unique<PassState>();
    SetStartVectors(n, k, fast->basis);
    literal::SetStartVectors(n, k, plain->basis);
    ASSERT_TRUE(SameVectors(fast->basis, plain->basis, n, k));

    for (int pass = 0; pass < PASSES; ++pass) {
        NormalizeBasis(n, k, fast->basis);
        literal::NormalizeBasis(n, k, plain->basis);
        ASSERT_TRUE(SameVectors(fast->basis, plain->basis, n, k)) << "normalised, pass " << pass;

        EstimateEnergies(n, k, fast->basis, a->cell, a->diagonal, a->couplingX, a->couplingY, fast->energy);
        literal::EstimateEnergies(n, k, plain->basis, a->cell, a->diagonal, a->couplingX, a->couplingY,
                                  plain->energy);
        ASSERT_EQ(std::memcmp(fast->energy, plain->energy, sizeof(double) * k), 0) << "energies, pass " << pass;

        for (int r = 0; r < n; ++r) {
            MultiplyInverseRow(n, k, r, a->inverseBlocks, a->blockNumber, a->transposeFlag, fast->basis, fast->image);
            literal::MultiplyInverseRow(n, k, r, a->inverseBlocks, plainNumber, plainFlag, plain->basis, plain->image);
        }
        ASSERT_TRUE(SameVectors(fast->image, plain->image, n, k)) << "images, pass " << pass;

        RayleighRitzStep(fast->basis, fast->image, n, k);
        literal::RayleighRitzStep(plain->basis, plain->image, n, k);
        ASSERT_TRUE(SameVectors(fast->basis, plain->basis, n, k)) << "next basis, pass " << pass;
    }
}

INSTANTIATE_TEST_SUITE_P(WallMaps, IterationIdentity,
                         ::testing::Values(WallCase{"Empty30", 30, Walls::None, 5}, WallCase{"Empty31", 31, Walls::None, 10},
                                           WallCase{"Random50", 50, Walls::Random, 10},
                                           WallCase{"Few71", 71, Walls::Few, 10}, WallCase{"AllWalls30", 30, Walls::All, 3},
                                           WallCase{"Corner51", 51, Walls::Corner, 5},
                                           WallCase{"Random70K3", 70, Walls::Random, 3}),
                         [](const auto& info) { return info.param.name; });

// A row asked for out of turn, or for another basis, still gets the product of the basis
// it is given.
TEST(ProductRows, AnyOrderAndAnyBasis)
{
    const int n = 31, k = 5;
    auto a = NewArrays();
    Assemble(*a, n, Walls::Corner);
    InvertBlocks(n, a->diagonal, a->couplingX, a->couplingY, a->Inversion(), nullptr);
    BuildBlockTables(n, a->blockNumber, a->transposeFlag);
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

} // namespace
