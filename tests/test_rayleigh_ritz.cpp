// SPDX-License-Identifier: GPL-3.0-or-later
// The Rayleigh-Ritz step on small cases worked out by hand: with orthonormal images
// W_m = e_m (one cell each), B = I and Z = A, whose rows are the values of the V_n there.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "solver/rayleigh_ritz.h"

namespace {

struct Step {
    Basis v;
    Basis w;
};

// Z = [[z00, z01], [z10, z11]] through V_n(cell m) = Z[n][m] and W_m = unit vector at cell m.
std::unique_ptr<Step> TwoByTwo(double z00, double z01, double z10, double z11)
{
    auto s = std::make_unique<Step>();
    const int n = 30;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                s->v[k][i][j] = s->w[k][i][j] = 0.0;
    s->w[0][0][0] = 1.0;
    s->w[1][0][1] = 1.0;
    s->v[0][0][0] = z00;
    s->v[0][0][1] = z01;
    s->v[1][0][0] = z10;
    s->v[1][0][1] = z11;
    RayleighRitzStep(s->v, s->w, n, 2);
    return s;
}

TEST(RayleighRitz, OrdersRitzVectorsFromTheLargestValue)
{
    // Z = [[3, 1], [1, 2]]: Ritz values (5 +- sqrt 5)/2, vectors along (1, g) and (g, -1).
    auto s = TwoByTwo(3, 1, 1, 2);
    const double g = (std::sqrt(5.0) - 1) / 2, len = std::sqrt(1 + g * g);
    EXPECT_NEAR(s->v[0][0][0], 1 / len, 1e-12);
    EXPECT_NEAR(s->v[0][0][1], g / len, 1e-12);
    EXPECT_NEAR(s->v[1][0][0], g / len, 1e-12);
    EXPECT_NEAR(s->v[1][0][1], -1 / len, 1e-12);
    EXPECT_EQ(s->v[0][5][5], 0.0);
}

TEST(RayleighRitz, SeedIsTheFirstOfEquallyCloseRowsAndALaterRowOnlyWhenCloser)
{
    // Z = [[2, 1], [1, 2]]: both rows equally close to their unit vectors, so the seed is
    // row 0 and the second vector comes out along (1, -1), not (-1, 1).
    auto tie = TwoByTwo(2, 1, 1, 2);
    EXPECT_GT(tie->v[1][0][0], 0.0);
    EXPECT_LT(tie->v[1][0][1], 0.0);
    // Row 1 of [[2, 1], [0.9, 2]] is closer to e_1: the seed is row 1, the sign flips.
    auto closer = TwoByTwo(2, 1, 0.9, 2);
    EXPECT_LT(closer->v[1][0][0], 0.0);
    EXPECT_GT(closer->v[1][0][1], 0.0);
}

TEST(RayleighRitz, LeavesVectorsBeyondKAlone)
{
    auto s = std::make_unique<Step>();
    const int n = 31, k = 3;
    for (int e = 0; e < MAX_EIGEN; ++e)
        for (int i = 0; i < MAX_SIDE; ++i)
            for (int j = 0; j < MAX_SIDE; ++j) {
                s->v[e][i][j] = 7.0;
                s->w[e][i][j] = (e == (i + j) % k) ? 1.0 : 0.0;
            }
    RayleighRitzStep(s->v, s->w, n, k);
    for (int e = k; e < MAX_EIGEN; ++e)
        EXPECT_EQ(s->v[e][4][4], 7.0);
    EXPECT_EQ(s->v[0][n][0], 7.0); // cells beyond N are not written either
}

} // namespace
