// Veltrim: the lowest stationary states of a particle in a region drawn on a lattice.
#include <cstdio>

#include "app/solver_app.h"
#include "solver/pool.h"

int main(int argc, char** argv)
{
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
