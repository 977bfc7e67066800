// SPDX-License-Identifier: GPL-3.0-or-later
// The fast block inversion against the literal loops (built for the baseline processor
// at -O2): every array byte for byte, non-numbers included, on several wall maps and for
// every thread count.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "literal/literal.h"
#include "literal/solver_case.h"
#include "solver/inversion.h"
#include "support/thread_counts.h"

using namespace veltrim::detail;

namespace {

// Compares bytes because == would not do: a NaN never equals itself, and 0.0 equals -0.0 although
// their bits differ.
bool SameBytes(const void* a, const void* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

class InversionIdentity : public ::testing::TestWithParam<WallCase> {};

TEST_P(InversionIdentity, EveryArrayMatchesTheLiteralLoops)
{
    const WallCase& tc = GetParam();
    // The reference is computed once, before the pool is resized, and serves for all thread counts
    // of this wall map.
    auto plain = NewArrays();
    Assemble(*plain, tc.n, tc.walls);
    literal::InvertBlocks(tc.n, plain->diagonal, plain->couplingX, plain->couplingY, plain->Inversion(), nullptr);

    for (int threads : ThreadCounts()) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        PoolSize pool(threads);
        // Fresh arrays in each round, so that results left by an earlier thread count cannot pass
        // for this one's.
        auto fast = NewArrays();
        Assemble(*fast, tc.n, tc.walls);
        InvertBlocks(tc.n, fast->diagonal, fast->couplingX, fast->couplingY, fast->Inversion(), nullptr);

        // The whole storage is compared, not just the n by n part, so entries beyond the active
        // side must agree as well.
        EXPECT_TRUE(SameBytes(fast->couplingY, plain->couplingY, sizeof(Block)));
        EXPECT_TRUE(SameBytes(fast->schurScaled, plain->schurScaled, sizeof fast->schurScaled));
        EXPECT_TRUE(SameBytes(fast->schurCorrection, plain->schurCorrection, sizeof fast->schurCorrection));
        EXPECT_TRUE(SameBytes(fast->schurScaledInv, plain->schurScaledInv, sizeof fast->schurScaledInv));
        EXPECT_TRUE(SameBytes(fast->chain, plain->chain, sizeof fast->chain));
        // ASSERT stops at the first block that differs, which keeps one fault from being reported
        // for each later block.
        for (int b = 0; b < MAX_INVERSE_BLOCKS; ++b)
            ASSERT_TRUE(SameBytes(fast->inverseBlocks[b], plain->inverseBlocks[b], sizeof(FloatBlock))) << "block " << b;
        // Row n - 1 has no row below it to couple to; after the inversion its entries must be 1.0,
        // checked here by value and not only against the reference.
        for (int c = 0; c < tc.n; ++c)
            EXPECT_EQ(fast->couplingY[tc.n - 1][c], 1.0);
    }
}

// The last argument names each test after its case, so the names must be unique and hold only
// characters that GoogleTest accepts.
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
        // The active size; a smaller matrix sits in the top-left corner of the 4 by 4 storage and
        // the rest is zero.
        int n;
        double a[4][4];
    } cases[] = {
        {2, {{2, 1}, {1, 2}}},
        {4, {{4, -1, 0, 0.5}, {-1, 4, -1, 0}, {0, -1, 4, -1}, {0.25, 0, -1, 4}}},
        {3, {{0, 1, 2}, {1, 0, 1}, {2, 1, 0}}},
    };
    for (const Case& tc : cases) {
        // Each routine gets its own copy of the matrix and its own right side, which starts as the
        // identity and ends as the inverse.
        double a1[4][4], a2[4][4], r1[4][4] = {}, r2[4][4] = {};
        std::memcpy(a1, tc.a, sizeof a1);
        std::memcpy(a2, tc.a, sizeof a2);
        for (int i = 0; i < 4; ++i)
            r1[i][i] = r2[i][i] = 1.0;
        // The last argument is the distance between rows in the storage, 4 here even when n is 2
        // or 3.
        GaussJordanInverse(&a1[0][0], &r1[0][0], tc.n, 4);
        literal::GaussJordanInverse(&a2[0][0], &r2[0][0], tc.n, 4);
        EXPECT_TRUE(SameBytes(r1, r2, sizeof r1)) << "n = " << tc.n;
    }
    // The loop above shows only that two routines agree; this one has a known answer. The
    // determinant is 2 * 2 - 1 * 1 = 3, so the inverse is {{2, -1}, {-1, 2}} / 3. The rows are now
    // 2 apart.
    double a[2][2] = {{2, 1}, {1, 2}}, r[2][2] = {{1, 0}, {0, 1}};
    GaussJordanInverse(&a[0][0], &r[0][0], 2, 2);
    EXPECT_DOUBLE_EQ(r[0][0], 2.0 / 3);
    EXPECT_DOUBLE_EQ(r[0][1], -1.0 / 3);
    EXPECT_DOUBLE_EQ(r[1][0], -1.0 / 3);
    EXPECT_DOUBLE_EQ(r[1][1], 2.0 / 3);
}

// The progress events come in the order of the picture: all pending, then per block row
// the chain products from the diagonal down and the stored blocks from the bottom up,
// whatever the thread count, all of them on the calling thread (which draws them), and
// never ahead of the results: a block is reported stored only once it holds its value.
TEST(InversionProgressOrder, FollowsTheBlocksOnTheCallingThread)
{
    // Writes each callback down as a string, so that order and completeness are checked by one
    // comparison of lists.
    struct Recorder : InversionProgress {
        std::vector<std::string> events;
        // Taken when the recorder is built, so it must be built on the thread that then calls
        // InvertBlocks.
        std::thread::id caller = std::this_thread::get_id();
        int foreign = 0;
        int early = 0;
        // Set by hand before the run: the parameter of AllPending hides this field and does not
        // fill it, while BlockStored needs it to find the block.
        int n = 0;
        // store is the array being filled during the run, final the finished blocks of the literal
        // loops. Both must be set before the first BlockStored, which reads through them.
        const FloatBlock* store = nullptr;
        const FloatBlock* final = nullptr;
        void Add(std::string e)
        {
            foreign += std::this_thread::get_id() != caller;
            events.push_back(std::move(e));
        }
        void AllPending(int n) override { Add("pending " + std::to_string(n)); }
        void RowBegin(int i) override { Add("begin " + std::to_string(i)); }
        void ChainDone(int i, int j) override { Add("chain " + std::to_string(i) + " " + std::to_string(j)); }
        void ChainsDone(int i) override { Add("chains " + std::to_string(i)); }
        void BlockStored(int i, int j) override
        {
            const int b = BlockIndex(n, i, j);
            // Compared at the moment of the event, so a block reported before its last write
            // counts as early even if it comes out right in the end.
            early += !SameBytes(store[b], final[b], sizeof(FloatBlock));
            Add("block " + std::to_string(i) + " " + std::to_string(j));
        }
        void RowEnd(int i) override { Add("end " + std::to_string(i)); }
    };
    const int n = 30;
    // For n = 30 the row i = 28 gives: begin 28, chain 28 28, chain 28 29, chains 28, block 28 29,
    // block 28 28, end 28. All rows and the opening event make 1021 entries.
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
    auto plain = NewArrays();
    Assemble(*plain, n, Walls::Irregular);
    literal::InvertBlocks(n, plain->diagonal, plain->couplingX, plain->couplingY, plain->Inversion(), nullptr);
    for (int threads : ThreadCounts()) {
        PoolSize pool(threads);
        auto a = NewArrays();
        Recorder recorder;
        recorder.n = n;
        // Points into a, which stays alive until the checks below are done.
        recorder.store = a->inverseBlocks;
        recorder.final = plain->inverseBlocks;
        Assemble(*a, n, Walls::Irregular);
        InvertBlocks(n, a->diagonal, a->couplingX, a->couplingY, a->Inversion(), &recorder);
        EXPECT_EQ(recorder.events, expected) << "threads " << threads;
        EXPECT_EQ(recorder.foreign, 0) << "threads " << threads;
        EXPECT_EQ(recorder.early, 0) << "threads " << threads;
    }
}

} // namespace
