// Placeholder: the block inversion comes with the solver work.
#include "solver/inversion.h"

void GaussJordanInverse(double*, double*, int, int) {}
void InvertBlocks(int, const Block&, const double (&)[MAX_SIDE][MAX_SIDE - 1], Block&, const InversionArrays&,
                  InversionProgress*) {}
