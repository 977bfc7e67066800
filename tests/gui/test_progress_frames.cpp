// SPDX-License-Identifier: GPL-3.0-or-later
// What reaches the screen while the iteration runs: every frame the window shows, read
// back from the screen, with the progress bar in it or not.
#include <QScreen>
#include <string>

#include "gui_fixture.h"

namespace {

// The bar as one frame on the screen shows it.
enum class Bar { Missing, AllRed, PartlyRed, AllGreen };

struct FrameCount {
    int nFrames = 0;
    int nMissing = 0;
    int nAllRed = 0;
    int nPartlyRed = 0;
    int nAllGreen = 0;
    int WithBar() const { return nFrames - nMissing; }
    std::string Text() const
    {
        return std::to_string(nFrames) + " frames: " + std::to_string(nMissing) + " without the bar, " +
               std::to_string(nAllRed) + " all red, " + std::to_string(nPartlyRed) + " partly red, " +
               std::to_string(nAllGreen) + " all green";
    }
};

// Every segment is red (pending) or green (done), the done ones first; anything else,
// such as the canvas's gray showing through, is a frame without the bar.
Bar ReadBar(const QImage& shot, int nSide)
{
    int nDone = 0;
    bool bPendingSeen = false;
    for (int k = 0; k < nSide; ++k) {
        const int left = (k * 700) / nSide;
        const int next = ((k + 1) * 700) / nSide;
        const QRgb c = shot.pixel((left + next - 1) / 2, 10) & 0xFFFFFF;
        if (c == 0xFF0000) {
            bPendingSeen = true;
        } else if (c == 0x00FF00 && !bPendingSeen) {
            ++nDone;
        } else {
            return Bar::Missing;
        }
    }
    return nDone == 0 ? Bar::AllRed : nDone == nSide ? Bar::AllGreen : Bar::PartlyRed;
}

class ProgressFrames : public FrameTest {
protected:
    // Runs a computation of at least nPasses products, and on until nFrames frames have
    // been shown, reading the bar back from the screen after every paint of the view from
    // the first pump on, that is every frame the iteration shows.
    FrameCount Run(UINT nSideCommand, int nSide, UINT nEigenCommand, int nPasses, int nFrames)
    {
        Frame().DoCommand(ID_CALC_RESET); // back to editing after an earlier run
        Frame().DoCommand(nSideCommand);
        Frame().DoCommand(nEigenCommand);
        QCoreApplication::processEvents();
        const int nBase = Host().PumpCount();
        const QPoint origin = Host().mapTo(&Frame(), QPoint(100, 570));
        FrameCount count;
        Host().onShown = [&](const QRegion&) {
            if (!View().IsComputing() || Host().PumpCount() == nBase)
                return;
            const QImage shot =
                Frame().screen()->grabWindow(Frame().winId(), origin.x(), origin.y(), 700, 20).toImage();
            ++count.nFrames;
            switch (ReadBar(shot, nSide)) {
            case Bar::Missing: ++count.nMissing; break;
            case Bar::AllRed: ++count.nAllRed; break;
            case Bar::PartlyRed: ++count.nPartlyRed; break;
            case Bar::AllGreen: ++count.nAllGreen; break;
            }
        };
        PumpScript script(
            Host(), View(),
            [&](int n) {
                if (n >= nPasses - 1 && count.nFrames >= nFrames)
                    Frame().DoCommand(ID_CALC_STOP);
            },
            5000);
        Frame().DoCommand(ID_CALC_START);
        Host().onShown = nullptr;
        EXPECT_FALSE(script.HitLimit());
        return count;
    }
};

} // namespace

// At the display's own rate: the bar is on nearly every frame, and at N = 71 it is seen
// advancing.
TEST_F(ProgressFrames, TheBarIsOnTheScreenThroughoutTheIteration)
{
    struct Case {
        UINT nSideCommand;
        int nSide;
        UINT nEigenCommand;
        int nPasses;
    };
    for (const Case& c : {Case{ID_GRID_71, 71, ID_EIGEN_10, 3}, Case{ID_GRID_30, 30, ID_EIGEN_5, 60}}) {
        const FrameCount count = Run(c.nSideCommand, c.nSide, c.nEigenCommand, c.nPasses, 40);
        SCOPED_TRACE("N = " + std::to_string(c.nSide) + ": " + count.Text());
        std::printf("N = %d: %s\n", c.nSide, count.Text().c_str());
        ASSERT_GE(count.nFrames, 40);
        EXPECT_GE(count.WithBar() * 100, count.nFrames * 95);
        if (c.nSide == 71) {
            EXPECT_GE(count.nPartlyRed * 100, count.nFrames * 25);
        }
    }
}

// The rule does not lean on how long a pass takes beside the frame interval: showing
// every drawing call (a display far faster than the passes) and showing one frame per
// many passes (passes far faster than the display) keep the bar on the screen alike.
TEST_F(ProgressFrames, TheBarStaysWhateverThePassesTakeBesideTheFrames)
{
    for (const qint64 nFrameNs : {qint64(0), qint64(30'000'000)}) {
        Host().SetFrameInterval(nFrameNs);
        const FrameCount count = Run(ID_GRID_30, 30, ID_EIGEN_3, 80, 40);
        SCOPED_TRACE("frame interval " + std::to_string(nFrameNs) + " ns: " + count.Text());
        std::printf("N = 30, K = 3, frame interval %lld ns: %s\n", static_cast<long long>(nFrameNs), count.Text().c_str());
        ASSERT_GE(count.nFrames, 40);
        EXPECT_GE(count.WithBar() * 100, count.nFrames * 95);
        if (nFrameNs == 0) {
            // Every state is shown: the reset once per product, and each segment turning green.
            EXPECT_GE(count.nAllRed, 79);
            EXPECT_GE(count.nPartlyRed, 79 * 29);
        }
    }
}
