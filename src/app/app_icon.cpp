// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app_icon.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

QImage AppIconImage(int nSize)
{
    QImage image(nSize, nSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Cells of the lattice: fewer at small sizes so every cell stays at least 3 pixels.
    const int nCells = nSize >= 48 ? 8 : nSize >= 32 ? 6 : 4;
    const int margin = nSize >= 32 ? 2 : 1;
    const int cell = (nSize - 2 * margin) / nCells;
    const int side = cell * nCells;
    const int x0 = (nSize - side) / 2;
    const int y0 = x0;
    const double pi = 3.14159265358979323846;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int r = 0; r < nCells; ++r) {
        for (int c = 0; c < nCells; ++c) {
            // The (2, 1) state of the square: one node line down the middle.
            const double u = (c + 0.5) / nCells;
            const double v = (r + 0.5) / nCells;
            const double a = std::sin(2 * pi * u) * std::sin(pi * v);
            // Black at the node, through red to yellow above it and through blue to cyan below.
            const double t = std::fabs(a);
            const int strong = int(std::lround(255 * std::min(1.0, 2 * t)));
            const int pale = int(std::lround(255 * std::max(0.0, 2 * t - 1)));
            const QColor colour = a >= 0 ? QColor(strong, pale, 0) : QColor(0, pale, strong);
            painter.fillRect(x0 + c * cell, y0 + r * cell, cell, cell, colour);
        }
    }
    // Lattice lines between the cells and a dark frame around the square.
    painter.setPen(QColor(96, 96, 96));
    for (int k = 1; k < nCells; ++k) {
        painter.drawLine(x0 + k * cell, y0, x0 + k * cell, y0 + side - 1);
        painter.drawLine(x0, y0 + k * cell, x0 + side - 1, y0 + k * cell);
    }
    painter.setPen(QColor(136, 136, 136));
    painter.drawRect(x0, y0, side - 1, side - 1);
    return image;
}

QIcon AppIcon()
{
    QIcon icon;
    for (int n : {16, 32, 48})
        icon.addPixmap(QPixmap::fromImage(AppIconImage(n)));
    return icon;
}
