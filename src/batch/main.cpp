// veltrim-batch: runs one computation through the very same view as the program, on the
// headless host, and prints the energies of every rendered pass.
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/version.h"
#include "options.h"
#include "platform/headless_host.h"
#include "solver/pool.h"
#include "view/command_ids.h"
#include "view/lattice_view.h"

namespace {

using Clock = std::chrono::steady_clock;

// Notes when the view last asked for a window context: the iteration takes its own at
// entry, which marks the end of assembly and inversion.
class CTimedHost : public CHeadlessHost {
public:
    using CHeadlessHost::CHeadlessHost;
    CDC* GetDC() override
    {
        lastGetDC = Clock::now();
        return CHeadlessHost::GetDC();
    }
    Clock::time_point lastGetDC;
};

UINT SideCommand(int nSide)
{
    switch (nSide) {
    case 30: return ID_GRID_30;
    case 31: return ID_GRID_31;
    case 50: return ID_GRID_50;
    case 51: return ID_GRID_51;
    case 70: return ID_GRID_70;
    default: return ID_GRID_71;
    }
}

UINT EigenCommand(int nEigen)
{
    return nEigen == 3 ? ID_EIGEN_3 : nEigen == 5 ? ID_EIGEN_5 : ID_EIGEN_10;
}

void PrintPass(int nPass, const CLatticeView& view)
{
    std::printf("%d", nPass);
    for (int e = 0; e < view.m_nEigen; ++e)
        std::printf(" %.17g", view.m_energy[e]);
    std::printf("\n");
}

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Qt's note that it made itself a runtime folder says nothing about the computation and
// would sit among the program's own messages on stderr; every other message stays.
QtMessageHandler g_qtDefaultHandler = nullptr;

void QuietRuntimeDirNote(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths:")))
        return;
    g_qtDefaultHandler(type, context, text);
}

bool SavePng(CSurface& surface, const std::string& path)
{
    QImage image(surface.Width(), surface.Height(), QImage::Format_RGB32);
    if (image.isNull())
        return false;
    // The window surface already holds 0xFFRRGGBB pixels, as Format_RGB32 does.
    for (int y = 0; y < surface.Height(); ++y)
        std::memcpy(image.scanLine(y), surface.Row(y), std::size_t(surface.Width()) * 4);
    return image.save(QFile::decodeName(path.c_str()), "PNG");
}

} // namespace

int main(int argc, char** argv)
{
    BatchOptions opt;
    std::string error;
    if (!ParseBatchOptions(argc, argv, opt, error)) {
        std::fprintf(stderr, "veltrim-batch: %s; %s\n", error.c_str(), kBatchUsage);
        return 2;
    }
    if (opt.bHelp) {
        std::fputs(kBatchHelp, stdout);
        return 0;
    }
    if (opt.bVersion) {
        std::printf("veltrim-batch %s (%s)\n", kFileVersion, kAboutVersionLine);
        return 0;
    }
    int threads = opt.nThreads;
    if (threads == 0 && (threads = ThreadsFromEnvironment()) == 0) {
        std::fprintf(stderr, "veltrim-batch: VELTRIM_THREADS must be a whole number from 1 to %d; %s\n", MAX_THREADS,
                     kBatchUsage);
        return 2;
    }
    Workers().Start(threads);

    // Text is rasterised by QtGui, which needs an application object but no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_qtDefaultHandler = qInstallMessageHandler(QuietRuntimeDirNote);
    static int qtArgc = 1;
    static char qtName[] = "veltrim-batch";
    static char* qtArgv[] = {qtName, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    // Qt has set the C library's locale from the environment; the lines printed here are
    // read by scripts and keep the point of the C locale.
    std::setlocale(LC_NUMERIC, "C");

    auto view = std::make_unique<CLatticeView>();
    CTimedHost host(*view);
    host.Create(opt.cxClient, opt.cyClient);

    view->DoCommand(SideCommand(opt.nSide));
    view->DoCommand(EigenCommand(opt.nEigen));
    view->DoCommand(opt.bGray ? ID_VIEW_GRAY : ID_VIEW_REDBLUE);
    host.DeliverPendingPaint();

    if (!opt.potential.empty()) {
        host.fileAnswers.push_back(opt.potential);
        view->DoCommand(ID_FILE_LOAD_POTENTIAL);
        host.DeliverPendingPaint();
        if (!host.messages.empty()) {
            for (const std::string& text : host.messages)
                std::fprintf(stderr, "%s\n", text.c_str());
            return 1;
        }
    }

    // Pump p comes after pass p has been rendered; choosing stop in pump P-1 makes the
    // iteration form P products and render passes 0 ... P.
    std::vector<Clock::time_point> pumpTimes;
    Clock::time_point inverted;
    host.onPump = [&](int nPump) {
        if (opt.bTiming)
            pumpTimes.push_back(Clock::now());
        if (nPump == 0)
            inverted = host.lastGetDC;
        PrintPass(nPump, *view);
        if (nPump == opt.nPasses - 1)
            view->DoCommand(ID_CALC_STOP);
    };
    const Clock::time_point start = Clock::now();
    view->DoCommand(ID_CALC_START);
    const Clock::time_point end = Clock::now();
    host.onPump = nullptr;
    PrintPass(opt.nPasses, *view);
    std::fflush(stdout);

    if (opt.bTiming && !pumpTimes.empty()) {
        // One pass runs from one pump to the next; the last one ends with the command.
        std::vector<double> passes;
        for (std::size_t i = 0; i < pumpTimes.size(); ++i)
            passes.push_back(Milliseconds((i + 1 < pumpTimes.size() ? pumpTimes[i + 1] : end) - pumpTimes[i]));
        std::sort(passes.begin(), passes.end());
        const std::size_t m = passes.size();
        const double median = m % 2 ? passes[m / 2] : (passes[m / 2 - 1] + passes[m / 2]) / 2;
        std::fprintf(stderr, "assembly and inversion: %.3f ms\n", Milliseconds(inverted - start));
        std::fprintf(stderr, "median pass: %.3f ms over %zu passes\n", median, m);
    }

    if (!opt.png.empty()) {
        // The finished state's full redraw, as the colour command asks for it.
        view->DoCommand(opt.bGray ? ID_VIEW_GRAY : ID_VIEW_REDBLUE);
        host.DeliverPendingPaint();
        if (!SavePng(host.Window(), opt.png)) {
            std::fprintf(stderr, "veltrim-batch: cannot write %s\n", opt.png.c_str());
            return 1;
        }
    }
    host.Destroy();
    return 0;
}
