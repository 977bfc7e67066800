// Veltrim: the lowest stationary states of a particle in a region drawn on a lattice.
#include "app/solver_app.h"

int main(int argc, char** argv)
{
    CSolverApp app(argc, argv);
    if (!app.InitInstance())
        return 1;
    return app.exec();
}
