// Placeholder: window handlers and lattice drawing come with the layout work.
#include "view/lattice_view.h"

int CLatticeView::OnCreate() { m_dcMem.CreateCompatibleDC(nullptr); OnCalcReset(); return 0; }
void CLatticeView::OnSize(UINT, int, int) {}
void CLatticeView::OnPaint(CDC*) {}
void CLatticeView::OnDestroy() {}
void CLatticeView::DrawLattice(CDC*, int, int) {}
