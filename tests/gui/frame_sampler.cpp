// SPDX-License-Identifier: GPL-3.0-or-later
// Samples the X screen while the real main window computes, the way a person taking
// screenshots would: a second thread with its own X connection reads the progress bar's
// pixels off the screen every few milliseconds and counts what it sees. Run it under Xvfb
// (tests/gui/sample_frames does): frame_sampler N K SECONDS [DIR], DIR for some pictures.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/main_frame.h"
#include "app/solver_app.h"
#include "platform/qt/view_host.h"
#include "view/command_ids.h"

// Xlib last: its macros (None, Bool, Status, ...) must not meet Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kBarWidth = 700;
constexpr int kBarHeight = 20;

struct Counts {
    long nSamples = 0;
    long nMissing = 0;
    long nAllRed = 0;
    long nPartlyRed = 0;
    long nAllGreen = 0;
};

// Every segment red (pending) or green (done), the done ones first; otherwise no bar.
void Classify(XImage* pImage, int nSide, Counts& c)
{
    int nDone = 0;
    bool bPending = false;
    bool bMissing = false;
    for (int k = 0; k < nSide && !bMissing; ++k) {
        const int x = ((k * kBarWidth) / nSide + ((k + 1) * kBarWidth) / nSide - 1) / 2;
        const unsigned long p = XGetPixel(pImage, x, kBarHeight / 2) & 0xFFFFFF;
        if (p == 0xFF0000)
            bPending = true;
        else if (p == 0x00FF00 && !bPending)
            ++nDone;
        else
            bMissing = true;
    }
    ++c.nSamples;
    if (bMissing)
        ++c.nMissing;
    else if (nDone == 0)
        ++c.nAllRed;
    else if (nDone == nSide)
        ++c.nAllGreen;
    else
        ++c.nPartlyRed;
}

void SavePicture(XImage* pImage, const QString& path)
{
    QImage image(pImage->width, pImage->height, QImage::Format_RGB32);
    for (int y = 0; y < pImage->height; ++y)
        for (int x = 0; x < pImage->width; ++x)
            image.setPixel(x, y, 0xFF000000u | (XGetPixel(pImage, x, y) & 0xFFFFFF));
    image.save(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: frame_sampler N K SECONDS [DIR]\n");
        return 2;
    }
    const int nSide = std::atoi(argv[1]);
    const int nEigen = std::atoi(argv[2]);
    const double seconds = std::atof(argv[3]);
    const QString dir = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "frame_sampler: needs an X display (run it under xvfb-run)\n");
        return 2;
    }
    XInitThreads();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    CSolverApp app(argc, argv);
    if (!app.InitInstance())
        return 1;
    CMainFrame* pFrame = app.MainWnd();

    std::atomic<bool> bIterating = false;
    std::atomic<bool> bDone = false;
    std::atomic<int> originX = 0, originY = 0;
    Counts counts;
    std::thread sampler([&] {
        Display* pDisplay = XOpenDisplay(nullptr);
        if (!pDisplay)
            return;
        const Window root = DefaultRootWindow(pDisplay);
        int nSaved = 0;
        while (!bDone) {
            if (bIterating) {
                XImage* pImage = XGetImage(pDisplay, root, originX, originY, kBarWidth, kBarHeight, AllPlanes, ZPixmap);
                if (pImage) {
                    Classify(pImage, nSide, counts);
                    if (!dir.isEmpty() && counts.nSamples % 25 == 0 && nSaved < 40)
                        SavePicture(pImage, QDir(dir).filePath(QStringLiteral("bar%1.png").arg(nSaved++, 2, 10, QLatin1Char('0'))));
                    XDestroyImage(pImage);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        XCloseDisplay(pDisplay);
    });

    // Runs in every pump of the iteration: notes when it began and stops it after the time.
    QTimer watch;
    std::chrono::steady_clock::time_point began;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const bool bNow = pFrame->View().IsComputing() && pFrame->ViewHost().PumpCount() > 0;
        if (bNow && !bIterating)
            began = std::chrono::steady_clock::now();
        bIterating = bNow;
        if (bNow && std::chrono::steady_clock::now() - began >= std::chrono::duration<double>(seconds))
            pFrame->MenuAction(ID_CALC_STOP)->trigger();
    });
    QTimer::singleShot(500, [&] {
        const QPoint origin = pFrame->ViewHost().mapToGlobal(QPoint(100, 570));
        originX = origin.x();
        originY = origin.y();
        pFrame->MenuAction(SideCommand(nSide))->trigger();
        pFrame->MenuAction(EigenCommand(nEigen))->trigger();
        watch.start(0);
        pFrame->MenuAction(ID_CALC_START)->trigger(); // returns when the run has been stopped
        watch.stop();
        bIterating = false;
        bDone = true;
        app.quit();
    });
    app.exec();
    sampler.join();

    const double n = counts.nSamples > 0 ? double(counts.nSamples) : 1.0;
    std::printf("N = %d, K = %d: %ld samples over %.0f s of iteration; bar on screen in %.1f %% "
                "(all red %.1f %%, partly red %.1f %%, all green %.1f %%), missing in %ld\n",
                nSide, nEigen, counts.nSamples, seconds, 100.0 * double(counts.nSamples - counts.nMissing) / n,
                100.0 * double(counts.nAllRed) / n, 100.0 * double(counts.nPartlyRed) / n,
                100.0 * double(counts.nAllGreen) / n, counts.nMissing);
    return 0;
}
