// SPDX-License-Identifier: GPL-3.0-or-later
// Veltrim: the lowest stationary states of a particle in a region drawn on a lattice.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/solver_app.h"
#include "app/version.h"
#include "parallel/pool.h"

using namespace veltrim::detail;

namespace {

const char* const kHelp =
    "Usage: veltrim [QT-OPTION]...\n"
    "       veltrim --help | --version\n"
    "\n"
    "Opens the Veltrim window. Draw walls on an N x N lattice with the mouse (N = 30, 31,\n"
    "50, 51, 70 or 71), or load them from a 24-bit BMP picture, then compute the K lowest\n"
    "stationary states of a particle in the free region (K = 3, 5 or 10): they are refined\n"
    "pass after pass and shown as colour panels with their energies until you stop. The\n"
    "window's texts are Japanese. The window needs a display; veltrim-batch runs the same\n"
    "computation without one.\n"
    "\n"
    "Options:\n"
    "  -h, --help         print this text and exit.\n"
    "  --version          print the program's version and exit.\n"
    "  Every other argument is Qt's: its usual options (such as -platform NAME or\n"
    "  -display DISPLAY) are taken, anything else is ignored.\n"
    "\n"
    "Environment:\n"
    "  VELTRIM_THREADS    worker threads that share the computation, 1 to 64; the results\n"
    "                     are the same for any count. Default: one per hardware thread (1\n"
    "                     is the plain single-thread program).\n"
    "\n"
    "Exit status:\n"
    "  0  the window was closed, or --help or --version was given;\n"
    "  1  the window could not be made (not enough memory), or this text or the version\n"
    "     could not be written.\n"
    "\n"
    "See also veltrim-batch(1).\n";

// --help and --version are answered before Qt is started, so they need no display.
// Everything else stays Qt's, as for any Qt program.
bool Asked(int argc, char** argv, const char* long_name, const char* short_name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], long_name) == 0 || (short_name && std::strcmp(argv[i], short_name) == 0))
            return true;
    }
    return false;
}

// 0 once the text has reached standard output, else 1 with the reason.
int Flushed()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "veltrim: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (Asked(argc, argv, "--help", "-h")) {
        std::fputs(kHelp, stdout);
        return Flushed();
    }
    if (Asked(argc, argv, "--version", nullptr)) {
        std::printf("veltrim %s (%s)\n", kFileVersion, kAboutVersionLine);
        return Flushed();
    }
    // The workers are started once, before anything is computed, and sleep until then.
    int threads = ThreadsFromEnvironment();
    if (threads == 0) {
        std::fprintf(stderr, "veltrim: VELTRIM_THREADS must be a whole number from 1 to %d; using every core\n",
                     MAX_THREADS);
        threads = HardwareThreads();
    }
    Workers().Start(threads);
    CSolverApp app(argc, argv);
    if (!app.InitInstance())
        return 1;
    return app.exec();
}
