// Placeholder: the iteration steps come with the solver work.
#include "solver/iteration.h"

void BuildBlockTables(int, BlockTable&, BlockTable&) {}
void SetStartVectors(int, int, Basis&) {}
void NormalizeBasis(int, int, Basis&) {}
void EstimateEnergies(int, int, const Basis&, const CellMap&, const Block&, const double (&)[MAX_SIDE][MAX_SIDE - 1],
                      const Block&, double (&)[MAX_EIGEN]) {}
void MultiplyInverseRow(int, int, int, const FloatBlock*, const BlockTable&, const BlockTable&, const Basis&, Basis&) {}
