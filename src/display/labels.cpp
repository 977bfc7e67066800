#include "display/labels.h"

#include <cstdio>

#include "display/panels.h"

int FormatEnergy(double dEnergy, char (&buf)[ENERGY_TEXT_SIZE])
{
    const int n = std::snprintf(buf, sizeof buf, "%lf", dEnergy);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    return n < int(sizeof buf) ? n : int(sizeof buf) - 1;
}

void DrawPanelLabel(CDC* pDC, int nPanel, double dEnergy)
{
    char text[ENERGY_TEXT_SIZE];
    const int n = FormatEnergy(dEnergy, text);
    const CPoint at = LabelPoint(nPanel);
    pDC->TextOut(at.x, at.y, text, n);
}
