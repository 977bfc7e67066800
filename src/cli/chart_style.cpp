// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/chart_style.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

// The size is in pixels, not points, so the text keeps its proportion to the picture whatever the
// screen's resolution. The second family serves where the first is missing or lacks a character.
QFont ChartFont(int pixels, bool bBold)
{
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("IPAGothic")});
    f.setPixelSize(pixels);
    f.setBold(bBold);
    return f;
}

// Takes the first of 1, 2, 5 or 10 units that is at least two thirds of the even step. Span 50 in
// 8 pieces gives 6.25: 2 is too small, since 3 < 6.25, and 5 passes with 7.5. Both span and pieces
// must be positive.
double NiceStep(double span, int pieces)
{
    const double rough = span / pieces;
    const double unit = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * unit * 1.5 >= rough)
            return m * unit;
    return 10 * unit;
}

QValueAxis* ChartAxis(const QString& title, double lo, double hi, int pieces, int titlePixels, int labelPixels)
{
    auto* a = new QValueAxis;
    const double step = NiceStep(hi > lo ? hi - lo : 1, pieces);
    // The 1e-9 absorbs rounding: 0.6 / 0.2 comes out just below 3 in doubles, and a bare floor
    // would start the axis a whole step too low.
    const double first = std::floor(lo / step + 1e-9) * step;
    // For 0 to 47 with step 5, ceil(9.4) + 1 = 11 ticks, and the axis ends at 50.
    const int ticks = std::max(2, int(std::ceil((hi - first) / step - 1e-9)) + 1);
    a->setRange(first, first + (ticks - 1) * step);
    a->setTickCount(ticks);
    // Step 0.05 gives 2 decimals, 0.1 gives 1, and steps from 1 up give none.
    const int decimals = std::max(0, -int(std::floor(std::log10(step) + 1e-9)));
    a->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QStringLiteral("f"));
    a->setTitleText(title);
    a->setTitleFont(ChartFont(titlePixels));
    a->setLabelsFont(ChartFont(labelPixels));
    a->setGridLineColor(QColor(0xE0, 0xE0, 0xE0));
    return a;
}

bool RenderScenePng(QGraphicsScene& scene, int width, int height, const std::function<void(QPainter&)>& over,
                    std::string& png, QString& why)
{
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) {
        why = QStringLiteral("not enough memory for the picture");
        return false;
    }
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is encoded.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Source and target are the same rectangle, so scene coordinates are pixels and over can
        // paint at positions taken from the chart.
        const QRectF all(0, 0, width, height);
        scene.render(&painter, all, all);
        if (over)
            over(painter);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        why = QStringLiteral("the picture cannot be encoded as PNG");
        return false;
    }
    png.assign(bytes.constData(), std::size_t(bytes.size()));
    return true;
}
