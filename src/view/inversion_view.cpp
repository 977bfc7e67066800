// Placeholder: the inversion with its progress picture comes with the solver work.
#include "view/lattice_view.h"

int CLatticeView::InvertHamiltonian() { return 0; }
void CLatticeView::MarkCell(CDC*, int, int) {}
