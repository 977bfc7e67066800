// SPDX-License-Identifier: GPL-3.0-or-later
// Column and row edges of the lattice square: X(c) = left + c*W/N, Y(r) = top + r*H/N,
// truncated. X(0) = left and X(N) = right.
#pragma once
#include "platform/types.h"

inline int CellEdgeX(const CRect& rc, int nSide, int c)
{
    return rc.left + int(double(c) * double(rc.Width()) / double(nSide));
}

inline int CellEdgeY(const CRect& rc, int nSide, int r)
{
    return rc.top + int(double(r) * double(rc.Height()) / double(nSide));
}
