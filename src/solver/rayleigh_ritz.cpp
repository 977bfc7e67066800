// Placeholder: the Rayleigh-Ritz step comes with the solver work.
#include "solver/rayleigh_ritz.h"

void RayleighRitzStep(Basis&, const Basis&, int, int) {}
