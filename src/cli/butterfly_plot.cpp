// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/butterfly_plot.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

#include "cli/chart_style.h"

namespace {

// Okabe and Ito's blue, as the statistics' levels.
const QColor kBlue(0x00, 0x72, 0xB2);

} // namespace

bool DrawButterflyPng(const veltrim::Butterfly& butterfly, int side, int tubes, std::string& png, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return fail(QStringLiteral("the chart needs a QApplication"));

    double lowest = 0.0, highest = 0.0;
    bool bAny = false;
    for (const std::vector<double>& levels : butterfly.energies)
        if (!levels.empty()) {
            lowest = bAny ? std::min(lowest, levels.front()) : levels.front();
            highest = bAny ? std::max(highest, levels.back()) : levels.back();
            bAny = true;
        }
    if (!(highest > lowest))
        highest = lowest + 1.0;

    QGraphicsScene scene;
    auto* chart = new QChart;
    QString title = QStringLiteral("Hofstadter butterfly: every level of the %1 × %1 lattice against the flux α").arg(side);
    if (tubes > 0)
        title += tubes == 1 ? QStringLiteral(", with a flux tube") : QStringLiteral(", with %1 flux tubes").arg(tubes);
    chart->setTitle(title);
    chart->setTitleFont(ChartFont(23, true));
    chart->legend()->hide();
    chart->setMargins(QMargins(8, 4, 24, 8));
    chart->setBackgroundRoundness(0);
    auto* x = ChartAxis(QStringLiteral("flux α through each plaquette, in flux quanta h/e"), 0.0, 1.0, 10);
    // A margin above and below, so that the outermost levels do not sit on the frame; the
    // levels of H without a potential are positive, and the axis then starts at 0.
    const double pad = 0.02 * (highest - lowest);
    const double bottom = lowest >= 0.0 ? std::max(0.0, lowest - pad) : lowest - pad;
    auto* y = ChartAxis(QStringLiteral("energy E   (an empty square has E ≈ m² + n²)"), bottom, highest + pad, 8);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // The axes are drawn for a series; the points are painted over the plot afterwards.
    auto* frame = new QLineSeries;
    chart->addSeries(frame);
    frame->attachAxis(x);
    frame->attachAxis(y);
    scene.addItem(chart);
    chart->setGeometry(QRectF(0, 0, kButterflyWidth, kButterflyHeight));

    auto points = [&](QPainter& painter) {
        const QRectF plot = chart->plotArea();
        const double x0 = x->min(), xs = plot.width() / (x->max() - x->min());
        const double y0 = y->min(), ys = plot.height() / (y->max() - y->min());
        painter.setClipRect(plot);
        // Squares of 2 x 2 whole pixels, without antialiasing: the butterfly's gaps stay
        // open, its bands fill in, and the picture keeps few colours.
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (std::size_t i = 0; i < butterfly.alpha.size() && i < butterfly.energies.size(); ++i) {
            const int px = int(std::lround(plot.left() + (butterfly.alpha[i] - x0) * xs)) - 1;
            for (const double e : butterfly.energies[i]) {
                const int py = int(std::lround(plot.bottom() - (e - y0) * ys)) - 1;
                painter.fillRect(px, py, 2, 2, kBlue);
            }
        }
    };
    QString why;
    return RenderScenePng(scene, kButterflyWidth, kButterflyHeight, points, png, why) || fail(why);
}
