// The fast block inversion against the literal loops (built for the baseline processor
// at -O2): every array byte for byte, non-numbers included, on several wall maps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "literal/literal.h"
#include "literal/solver_case.h"
#include "solver/inversion.h"

namespace {

bool SameBytes(const void* a, const void* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

class InversionIdentity : public ::testing::TestWithParam<WallCase> {};

TEST_P(InversionIdentity, EveryArrayMatchesTheLiteralLoops)
{
    const WallCase& tc = GetParam();
    auto fast = NewArrays();
    auto plain = NewArrays();
    Assemble(*fast, tc.n, tc.walls);
    Assemble(*plain, tc.n, tc.walls);

    InvertBlocks(tc.n, fast->diagonal, fast->couplingX, fast->couplingY, fast->Inversion(), nullptr);
    literal::InvertBlocks(tc.n, plain->diagonal, plain->couplingX, plain->couplingY, plain->Inversion(), nullptr);

    EXPECT_TRUE(SameBytes(fast->couplingY, plain->couplingY, sizeof(Block)));
    EXPECT_TRUE(SameBytes(fast->schurScaled, plain->schurScaled, sizeof fast->schurScaled));
    EXPECT_TRUE(SameBytes(fast->schurCorrection, plain->schurCorrection, sizeof fast->schurCorrection));
    EXPECT_TRUE(SameBytes(fast->schurScaledInv, plain->schurScaledInv, sizeof fast->schurScaledInv));
    EXPECT_TRUE(SameBytes(fast->chain, plain->chain, sizeof fast->chain));
    for (int b = 0; b < MAX_INVERSE_BLOCKS; ++b)
        ASSERT_TRUE(SameBytes(fast->inverseBlocks[b], plain->inverseBlocks[b], sizeof(FloatBlock))) << "block " << b;
    for (int c = 0; c < tc.n; ++c)
        EXPECT_EQ(fast->couplingY[tc.n - 1][c], 1.0);
}

INSTANTIATE_TEST_SUITE_P(WallMaps, InversionIdentity,
                         ::testing::Values(WallCase{"Empty30", 30, Walls::None, 5}, WallCase{"Empty31", 31, Walls::None, 3},
                                           WallCase{"Random50", 50, Walls::Random, 10},
                                           WallCase{"Few71", 71, Walls::Few, 10}, WallCase{"AllWalls30", 30, Walls::All, 5},
                                           WallCase{"Corner51", 51, Walls::Corner, 5},
                                           WallCase{"Random70", 70, Walls::Random, 3}),
                         [](const auto& info) { return info.param.name; });

TEST(GaussJordan, MatchesTheLiteralLoopsIncludingAZeroPivot)
{
    // A zero leading pivot divides by zero: both give the same non-numbers.
    struct Case {
        int n;
        double a[4][4];
    } cases[] = {
        {2, {{2, 1}, {1, 2}}},
        {4, {{4, -1, 0, 0.5}, {-1, 4, -1, 0}, {0, -1, 4, -1}, {0.25, 0, -1, 4}}},
        {3, {{0, 1, 2}, {1, 0, 1}, {2, 1, 0}}},
    };
    for (const Case& tc : cases) {
        double a1[4][4], a2[4][4], r1[4][4] = {}, r2[4][4] = {};
        std::memcpy(a1, tc.a, sizeof a1);
        std::memcpy(a2, tc.a, sizeof a2);
        for (int i = 0; i < 4; ++i)
            r1[i][i] = r2[i][i] = 1.0;
        GaussJordanInverse(&a1[0][0], &r1[0][0], tc.n, 4);
        literal::GaussJordanInverse(&a2[0][0], &r2[0][0], tc.n, 4);
        EXPECT_TRUE(SameBytes(r1, r2, sizeof r1)) << "n = " << tc.n;
    }
    double a[2][2] = {{2, 1}, {1, 2}}, r[2][2] = {{1, 0}, {0, 1}};
    GaussJordanInverse(&a[0][0], &r[0][0], 2, 2);
    EXPECT_DOUBLE_EQ(r[0][0], 2.0 / 3);
    EXPECT_DOUBLE_EQ(r[0][1], -1.0 / 3);
    EXPECT_DOUBLE_EQ(r[1][0], -1.0 / 3);
    EXPECT_DOUBLE_EQ(r[1][1], 2.0 / 3);
}

// The progress events come in the order of the picture: all pending, then per block row
// the chain products from the diagonal down and the stored blocks from the bottom up.
TEST(InversionProgressOrder, FollowsTheBlocks)
{
    struct Recorder : InversionProgress {
        std::vector<std::string> events;
        void AllPending(int n) override { events.push_back("pending " + std::to_string(n)); }
        void RowBegin(int i) override { events.push_back("begin " + std::to_string(i)); }
        void ChainDone(int i, int j) override { events.push_back("chain " + std::to_string(i) + " " + std::to_string(j)); }
        void ChainsDone(int i) override { events.push_back("chains " + std::to_string(i)); }
        void BlockStored(int i, int j) override { events.push_back("block " + std::to_string(i) + " " + std::to_string(j)); }
        void RowEnd(int i) override { events.push_back("end " + std::to_string(i)); }
    } recorder;
    const int n = 30;
    auto a = NewArrays();
    Assemble(*a, n, Walls::None);
    InvertBlocks(n, a->diagonal, a->couplingX, a->couplingY, a->Inversion(), &recorder);

    std::vector<std::string> expected{"pending 30"};
    for (int i = 0; i < n; ++i) {
        expected.push_back("begin " + std::to_string(i));
        for (int j = i; j < n; ++j)
            expected.push_back("chain " + std::to_string(i) + " " + std::to_string(j));
        expected.push_back("chains " + std::to_string(i));
        for (int j = n - 1; j >= i; --j)
            expected.push_back("block " + std::to_string(i) + " " + std::to_string(j));
        expected.push_back("end " + std::to_string(i));
    }
    EXPECT_EQ(recorder.events, expected);
}

} // namespace
