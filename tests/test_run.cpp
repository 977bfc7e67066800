// SPDX-License-Identifier: GPL-3.0-or-later
// The whole computation, headless: start, passes with their pictures and pump, stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/headless_host.h"
#include "solver/iteration.h"
#include "solver/rayleigh_ritz.h"
#include "support/thread_counts.h"
#include "view/command_ids.h"
#include "view/lattice_view.h"

using namespace veltrim::detail;

namespace {

constexpr int kBarTop = 570;

struct PumpRecord {
    double energy[MAX_EIGEN];
    int nState;
    int nOpenDCs;
    std::vector<std::uint32_t> picture; // window rows above the progress bar
};

std::vector<std::uint32_t> Rows(const CSurface& s, int nRows)
{
    std::vector<std::uint32_t> out;
    for (int y = 0; y < nRows; ++y)
        out.insert(out.end(), s.Row(y), s.Row(y) + s.Width());
    return out;
}

// A view in a 1000 x 700 window that runs start and chooses stop in pump nStopPump.
struct Computation {
    std::unique_ptr<CLatticeView> view = std::make_unique<CLatticeView>();
    CHeadlessHost host{*view};
    std::vector<PumpRecord> pumps;

    Computation(UINT side, UINT eigen, int nStopPump, bool bPictures = false)
    {
        host.Create(1000, 700);
        view->DoCommand(side);
        view->DoCommand(eigen);
        host.onPump = [this, nStopPump, bPictures](int n) {
            PumpRecord rec{};
            std::memcpy(rec.energy, view->m_energy, sizeof rec.energy);
            rec.nState = view->m_nState;
            rec.nOpenDCs = host.OpenDCs();
            if (bPictures)
                rec.picture = Rows(host.Window(), kBarTop);
            pumps.push_back(std::move(rec));
            if (n == nStopPump)
                view->DoCommand(ID_CALC_STOP);
        };
        view->DoCommand(ID_CALC_START);
        host.onPump = nullptr;
    }
};

bool SameBits(const double* a, const double* b, int n)
{
    return std::memcmp(a, b, sizeof(double) * std::size_t(n)) == 0;
}

// Replays the passes with the kernels on the view's own Hamiltonian and inverse: the
// stop in pump p must leave exactly p + 1 products behind, and every pump must have seen
// the estimates of its own, normalised pass.
TEST(Run, StopTakesEffectAfterOneMoreProduct)
{
    for (int nStopPump : {0, 2}) {
        Computation run(ID_GRID_31, ID_EIGEN_3, nStopPump);
        CLatticeView& v = *run.view;
        const int n = 31, k = 3;
        EXPECT_EQ(v.m_nState, STATE_FINISHED);
        EXPECT_EQ(v.m_bStopRequest, 0);
        EXPECT_EQ(run.host.PumpCount(), nStopPump + 1);
        EXPECT_EQ(run.host.OpenDCs(), 0);
        ASSERT_EQ(int(run.pumps.size()), nStopPump + 1);

        auto ref = std::make_unique<CLatticeView>(); // its arrays as scratch space
        BuildBlockTables(n, ref->m_blockNumber, ref->m_transposeFlag);
        SetStartVectors(n, k, ref->m_eigvec);
        for (int pass = 0;; ++pass) {
            NormalizeBasis(n, k, ref->m_eigvec);
            EstimateEnergies(n, k, ref->m_eigvec, v.m_cell, v.m_diagonal, v.m_couplingX, v.m_couplingY, ref->m_energy);
            if (pass == nStopPump + 1)
                break;
            EXPECT_TRUE(SameBits(run.pumps[pass].energy, ref->m_energy, k)) << "pass " << pass;
            EXPECT_EQ(run.pumps[pass].nState, STATE_COMPUTING);
            EXPECT_EQ(run.pumps[pass].nOpenDCs, 1);
            for (int r = 0; r < n; ++r)
                MultiplyInverseRow(n, k, r, v.m_inverseBlocks, ref->m_blockNumber, ref->m_transposeFlag,
                                   ref->m_eigvec, ref->m_image);
            RayleighRitzStep(ref->m_eigvec, ref->m_image, n, k);
        }
        EXPECT_TRUE(SameBits(v.m_energy, ref->m_energy, k)) << "stop in pump " << nStopPump;
        for (int e = 0; e < k; ++e)
            for (int i = 0; i < n; ++i)
                EXPECT_TRUE(SameBits(v.m_eigvec[e][i], ref->m_eigvec[e][i], n)) << "vector " << e << " column " << i;
    }
}

// The window keeps the picture of the pass before the last, and the full bar.
TEST(Run, WindowKeepsThePreviousPassAndTheFullBar)
{
    const int nStopPump = 2;
    Computation run(ID_GRID_30, ID_EIGEN_5, nStopPump, true);
    const CSurface& window = run.host.Window();
    const std::vector<std::uint32_t> shown = Rows(window, kBarTop);
    EXPECT_EQ(shown, run.pumps[nStopPump].picture);
    EXPECT_NE(shown, run.pumps[nStopPump - 1].picture); // the pictures do change from pass to pass
    EXPECT_NE(shown, Rows(run.view->m_bmpMem.Surface(), kBarTop)); // the last rendering stays off screen

    for (int k = 0; k < 30; ++k) {
        const int a = 100 + k * 700 / 30;
        const int b = 100 + (k + 1) * 700 / 30;
        EXPECT_EQ(window.GetPixel(a + 1, 580), RGB(0, 255, 0)) << "segment " << k;
        EXPECT_EQ(window.GetPixel(a, 589), RGB(0, 102, 0)) << "segment " << k;
        EXPECT_EQ(window.GetPixel(b - 2, 570), RGB(204, 255, 204)) << "segment " << k;
    }
}

// The whole run is the same for every thread count: what each pump saw, the window, the
// off-screen canvas, the result canvas and the eigenstate store, byte for byte.
TEST(Run, EveryThreadCountShowsTheSameBits)
{
    const int nStopPump = 11;
    std::unique_ptr<Computation> one;
    {
        PoolSize pool(1);
        one = std::make_unique<Computation>(ID_GRID_71, ID_EIGEN_10, nStopPump, true);
    }
    for (int threads : ThreadCounts()) {
        if (threads == 1)
            continue;
        PoolSize pool(threads);
        Computation run(ID_GRID_71, ID_EIGEN_10, nStopPump, true);
        ASSERT_EQ(run.pumps.size(), one->pumps.size());
        for (std::size_t p = 0; p < run.pumps.size(); ++p) {
            EXPECT_TRUE(SameBits(run.pumps[p].energy, one->pumps[p].energy, 10)) << threads << " threads, pump " << p;
            EXPECT_EQ(run.pumps[p].picture, one->pumps[p].picture) << threads << " threads, pump " << p;
        }
        const CLatticeView& a = *run.view;
        const CLatticeView& b = *one->view;
        EXPECT_EQ(Rows(run.host.Window(), 700), Rows(one->host.Window(), 700)) << threads << " threads";
        EXPECT_EQ(Rows(a.m_bmpMem.Surface(), 700), Rows(b.m_bmpMem.Surface(), 700)) << threads << " threads";
        EXPECT_EQ(std::memcmp(a.m_dibBits, b.m_dibBits, sizeof a.m_dibBits), 0) << threads << " threads";
        EXPECT_EQ(std::memcmp(a.m_eigvec, b.m_eigvec, sizeof a.m_eigvec), 0) << threads << " threads";
        EXPECT_EQ(std::memcmp(a.m_energy, b.m_energy, sizeof a.m_energy), 0) << threads << " threads";
    }
}

// With no walls the estimates approach the levels of the empty square; the start vectors
// miss the states odd under the top-bottom reflection, which enter through rounding.
TEST(Run, EmptySquareConverges)
{
    const int nPasses = 300;
    Computation run(ID_GRID_30, ID_EIGEN_5, nPasses - 1);
    const CLatticeView& v = *run.view;
    const int n = 30;
    const int modes[5][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, 3}};
    const double scale = double((n + 1) * (n + 1)) / (std::numbers::pi * std::numbers::pi);
    for (int e = 0; e < 5; ++e) {
        const double h = std::numbers::pi / (n + 1);
        const double exact = scale * (4.0 - 2.0 * std::cos(modes[e][0] * h) - 2.0 * std::cos(modes[e][1] * h));
        EXPECT_NEAR(v.m_energy[e], exact, 1e-6 * exact) << "state " << e;
        if (e > 0) {
            EXPECT_LE(v.m_energy[e - 1], v.m_energy[e] + 1e-9);
        }
    }
    EXPECT_EQ(v.m_nState, STATE_FINISHED);
    EXPECT_EQ(v.m_bStopRequest, 0);
}

} // namespace
