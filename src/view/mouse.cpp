// Placeholder: mouse editing comes with the editor work.
#include "view/lattice_view.h"

void CLatticeView::OnLButtonDown(UINT, CPoint) {}
void CLatticeView::OnLButtonUp(UINT, CPoint) {}
void CLatticeView::OnRButtonDown(UINT, CPoint) {}
void CLatticeView::OnRButtonUp(UINT, CPoint) {}
void CLatticeView::OnMouseMove(UINT, CPoint) {}
void CLatticeView::EditAt(CPoint) {}
int CLatticeView::GetCell(int, int) const { return -1; }
void CLatticeView::FloodFillCells(int, int, int, int) {}
