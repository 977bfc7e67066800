// Placeholder: the BMP import comes with the editor work.
#include "view/lattice_view.h"

void CLatticeView::OnLoadPotential() {}
