// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/labels.h"

#include <charconv>

#include "display/panels.h"

// Exactly the text of "%lf" in the C locale, whatever locale the user runs the program
// in: a decimal comma would make the labels (and the batch's pictures) differ between users.
int FormatEnergy(double dEnergy, char (&buf)[ENERGY_TEXT_SIZE])
{
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf - 1, dEnergy, std::chars_format::fixed, 6);
    if (r.ec != std::errc()) {
        buf[0] = '\0';
        return 0;
    }
    *r.ptr = '\0';
    return int(r.ptr - buf);
}

void DrawPanelLabel(CDC* pDC, int nPanel, double dEnergy)
{
    char text[ENERGY_TEXT_SIZE];
    const int n = FormatEnergy(dEnergy, text);
    const CPoint at = LabelPoint(nPanel);
    pDC->TextOut(at.x, at.y, text, n);
}
