// SPDX-License-Identifier: GPL-3.0-or-later
// The progress bar of a pass: N segments in a rectangle, red while pending, raised green
// once their block row has begun. Drawn straight on a window DC; the next copy of the
// off-screen canvas paints over it.
#pragma once
#include "platform/dc.h"
#include "platform/draw_tools.h"
#include "platform/types.h"

// Left edge of segment k (k = 0 ... N): left + (k W) / N in integers; edge N is the right side.
int ProgressEdge(const CRect& rcBar, int nSide, int k);

// All N segments pending.
void DrawProgressPending(CDrawTools* pTools, CDC* pDC, const CRect& rcBar, int nSide);

// Segment k done. The column just left of the next segment's edge is never drawn.
void DrawProgressDone(CDrawTools* pTools, CDC* pDC, const CRect& rcBar, int nSide, int k);
