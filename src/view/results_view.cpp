// Placeholder: the result display comes with the display work.
#include "view/lattice_view.h"

int CLatticeView::PrepareCanvas() { return 0; }
void CLatticeView::CopyCanvas(CDC*) {}
void CLatticeView::RenderResults() {}
void CLatticeView::RenderPanel(int, const double (*)[MAX_SIDE]) {}
void CLatticeView::FillSquare(int, int, int, std::uint8_t, std::uint8_t, std::uint8_t) {}
void CLatticeView::DrawEnergyLabel(CDC*, int, double) {}
void CLatticeView::ResetProgress(CDrawTools*, CDC*) {}
void CLatticeView::MarkProgress(CDrawTools*, CDC*, int) {}
