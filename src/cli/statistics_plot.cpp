// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/statistics_plot.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <string>

#include "cli/chart_style.h"
#include "veltrim/error.h"
#include "veltrim/formats.h"

using veltrim::BrodyDensity;
using veltrim::EnergyOfLambda;
using veltrim::kSpacingTop;
using veltrim::Statistics;
using veltrim::WeylAreaCount;
using veltrim::WeylCount;

namespace {

// Draws one set of level statistics as two charts side by side and turns them into PNG bytes.
// WriteStatisticsPng calls DrawStatisticsPng and then hands the bytes to the output writer, so
// nothing reaches the path unless the drawing succeeded. StaircaseCharts and SpacingChart build
// series, axes and charts from the numbers; positions follow in DrawStatisticsPng, once both
// charts have their geometry. Legends, the inset and the cut's label are then placed from the plot
// areas, the legend before the inset that sits below it. Pictures carries the unplaced items
// between the two stages.
const double kPi = 3.14159265358979323846;

// Okabe and Ito's colours, told apart also by readers with a colour vision deficiency.
const QColor kBlue(0x00, 0x72, 0xB2);
const QColor kSky(0x56, 0xB4, 0xE9);
const QColor kVermillion(0xD5, 0x5E, 0x00);
const QColor kGreen(0x00, 0x9E, 0x73);
const QColor kGray(0x70, 0x70, 0x70);
const QColor kPurple(0xCC, 0x79, 0xA7);

// The series has no owner until a chart takes it, so each one made here has to reach addSeries, as
// a rule through Attach.
QLineSeries* Line(const QString& name, const QColor& colour, double width, Qt::PenStyle style = Qt::SolidLine)
{
    auto* s = new QLineSeries;
    s->setName(name);
    QPen pen(colour);
    pen.setWidthF(width);
    pen.setStyle(style);
    s->setPen(pen);
    return s;
}

QChart* Chart(const QString& title)
{
    auto* c = new QChart;
    c->setTitle(title);
    c->setTitleFont(ChartFont(23, true));
    QLegend* legend = c->legend();
    legend->setFont(ChartFont(17));
    legend->setMarkerShape(QLegend::MarkerShapeFromSeries);
    // Inside the plot where the curves leave room (PlaceLegend).
    legend->detachFromChart();
    legend->setBackgroundVisible(true);
    legend->setBrush(QColor(255, 255, 255, 235));
    legend->setPen(QPen(QColor(0xB0, 0xB0, 0xB0)));
    c->setMargins(QMargins(8, 4, 16, 8));
    c->setBackgroundRoundness(0);
    return c;
}

void Attach(QChart* chart, QAbstractSeries* s, QValueAxis* x, QValueAxis* y)
{
    // Qt attaches an axis only to a series already in a chart, so addSeries comes first; both axes
    // must have been added to the same chart before this call.
    chart->addSeries(s);
    s->attachAxis(x);
    s->attachAxis(y);
}

QString Digits(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

// The cut's vertical line from the bottom of the axis to its top, when inside it.
QLineSeries* CutLine(const QString& name, double cut, QValueAxis* x, QValueAxis* y, double width)
{
    auto* line = Line(name, Qt::black, width, Qt::DashLine);
    // With the cut at or beyond the axis's end the series stays empty: no line is drawn, but the
    // legend still shows its name.
    if (cut < x->max()) {
        line->append(cut, y->min());
        line->append(cut, y->max());
    }
    return line;
}

// Plain pointers that own nothing: the scene takes the items over when they are added to it. A
// null cutLabel means that the cut lies off the energy axis.
struct Pictures {
    QChart* staircase = nullptr;
    QChart* residual = nullptr; // inset in the staircase's plot
    QChart* spacings = nullptr;
    QGraphicsSimpleTextItem* cutLabel = nullptr;
    QPointF cutTop;
};

// (a) The staircase of every level given against Weyl's law, with the continuum limit; the
// inset shows what the two curves hide at their scale, the count less Weyl's.
void StaircaseCharts(const Statistics& st, int side, Pictures& pics)
{
    auto energy = [side](double lambda) { return EnergyOfLambda(lambda, side); };
    const double top = energy(st.staircase.empty() ? st.cutEigenvalue : st.staircase.back());
    const double cut = energy(st.cutEigenvalue);

    QChart* chart = pics.staircase = Chart(QStringLiteral("Level count against Weyl's law"));
    auto* steps = Line(QStringLiteral("levels below E, N(E)"), kBlue, 3);
    // Two points a level make the vertical step: levels at energies 2 and 5 give (0,0), (2,0),
    // (2,1), (5,1), (5,2), which is 2 x 2 + 1 points. Equal levels stack into one taller step. The
    // levels must ascend, as back() is also taken for the highest energy.
    QList<QPointF> points;
    points.reserve(qsizetype(2 * st.staircase.size() + 1));
    points.append(QPointF(0, 0));
    for (std::size_t i = 0; i < st.staircase.size(); ++i) {
        const double e = energy(st.staircase[i]);
        points.append(QPointF(e, double(i)));
        points.append(QPointF(e, double(i + 1)));
    }
    steps->replace(points);

    auto* weyl = Line(QStringLiteral("Weyl (A k² − P k)/4π, A = %1, P = %2")
                          .arg(Digits(st.area, st.area < 1000 ? 1 : 0), Digits(st.perimeter, 1)),
                      kVermillion, 2.5, Qt::DashLine);
    auto* area = Line(QStringLiteral("its area term A k²/4π alone"), kGray, 2, Qt::DotLine);
    double highest = double(st.staircase.size());
    for (const veltrim::CountPoint& p : st.weyl) {
        weyl->append(energy(p.eigenvalue), p.count);
        area->append(energy(p.eigenvalue), WeylAreaCount(p.eigenvalue, st.area));
        // The area term counts here because it lies above the full law, which subtracts the
        // perimeter's share; the axis must hold both curves and the staircase.
        highest = std::max(highest, WeylAreaCount(p.eigenvalue, st.area));
    }
    auto* x = ChartAxis(QStringLiteral("energy E   (an empty square has E ≈ m² + n²)"), 0, top > 0 ? top : 1);
    // Head room for the legend above the curves.
    auto* y = ChartAxis(QStringLiteral("number of levels"), 0, std::max(highest, 1.0) * 1.4);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // Compared with the finished axis, not with top, and by the same test as in CutLine, so the
    // line, its label and the wording of the legend agree.
    const bool bCutShown = cut < x->max();
    QLineSeries* limit =
        CutLine(bCutShown ? QStringLiteral("continuum limit E = %1 (λ = %2)")
                                .arg(Digits(cut, 0), Digits(st.cutEigenvalue, 3))
                          : QStringLiteral("all below the continuum limit E = %1 (λ = %2)")
                                .arg(Digits(cut, 0), Digits(st.cutEigenvalue, 3)),
                cut, x, y, 2);
    Attach(chart, area, x, y);
    Attach(chart, steps, x, y);
    Attach(chart, weyl, x, y);
    Attach(chart, limit, x, y);
    if (bCutShown) {
        // Kept in the chart's values, not pixels, because the chart has no geometry yet;
        // DrawStatisticsPng maps it when it places the label.
        pics.cutTop = QPointF(cut, y->max());
        const QString text = QStringLiteral("continuum limit:\n%1 levels below").arg(st.levels);
        pics.cutLabel = new QGraphicsSimpleTextItem(text);
        pics.cutLabel->setFont(ChartFont(17, true));
    }

    QChart* inset = pics.residual = new QChart;
    inset->setTitle(QStringLiteral("N(E) − Weyl"));
    inset->setTitleFont(ChartFont(16, true));
    inset->legend()->hide();
    inset->setMargins(QMargins(2, 2, 6, 2));
    inset->setBackgroundRoundness(0);
    inset->setBackgroundPen(QPen(QColor(0xB0, 0xB0, 0xB0)));
    auto* residual = Line(QString(), kBlue, 1.5);
    // Starting at 1 keeps the inset's vertical range from shrinking to nothing when there are no
    // levels or the differences are tiny.
    double largest = 1;
    QList<QPointF> mids;
    mids.reserve(qsizetype(st.staircase.size()));
    for (std::size_t i = 0; i < st.staircase.size(); ++i) {
        // The count jumps from i to i + 1 at level i, so its middle, i + 0.5, is compared: for the
        // first level, with a Weyl count of 0.3, r is 0.2. Taking either end would shift the whole
        // curve by half a level.
        const double r = double(i) + 0.5 - WeylCount(st.staircase[i], st.area, st.perimeter);
        mids.append(QPointF(energy(st.staircase[i]), r));
        largest = std::max(largest, std::abs(r));
    }
    residual->replace(mids);
    // The main chart's energies and grid, read off its axis.
    auto* ix = ChartAxis(QString(), x->min(), x->max(), 5, 13, 13);
    // Set again after ChartAxis, so that range and grid lines equal the main chart's whatever
    // ChartAxis chose; with its labels hidden, the inset is read against that grid.
    ix->setRange(x->min(), x->max());
    ix->setTickCount(x->tickCount());
    ix->setLabelsVisible(false);
    auto* iy = ChartAxis(QString(), -largest, largest, 4, 13, 13);
    inset->addAxis(ix, Qt::AlignBottom);
    inset->addAxis(iy, Qt::AlignLeft);
    auto* zero = Line(QString(), kGray, 1.5);
    zero->append(0, 0);
    zero->append(ix->max(), 0);
    Attach(inset, zero, ix, iy);
    Attach(inset, residual, ix, iy);
    Attach(inset, CutLine(QString(), cut, ix, iy, 1.5), ix, iy);
}

// (b) The unfolded spacings against Poisson, Wigner and the fitted Brody law; with time
// reversal broken, against the GUE's surmise too.
QChart* SpacingChart(const Statistics& st)
{
    QChart* chart = Chart(QStringLiteral("Spacings below the limit, unfolded"));
    const std::vector<double>& edges = st.histogramEdges;
    const std::vector<double>& density = st.histogramDensity;

    QString counted = QStringLiteral("%1 spacings").arg(st.spacings.size());
    if (st.zeroSpacings > 0)
        counted += QStringLiteral(", %1 of them 0 (degenerate levels)").arg(st.zeroSpacings);
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    // A floor of 1 keeps the reference laws in view above a low histogram: Poisson starts at 1,
    // while Wigner and the GUE peak at about 0.76 and 0.94.
    double highest = 1;
    // Each bin gives a flat top from two points: edges 0, 0.1, 0.2 with densities 0.5, 0.8 give
    // (0,0.5), (0.1,0.5), (0.1,0.8), (0.2,0.8). There must be a density for each pair of
    // neighbouring edges.
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        upper->append(edges[i], density[i]);
        upper->append(edges[i + 1], density[i]);
        highest = std::max(highest, density[i]);
    }
    if (!edges.empty()) {
        lower->append(edges.front(), 0);
        lower->append(edges.back(), 0);
    }
    auto* bars = new QAreaSeries(upper, lower);
    // The area does not own its edges.
    upper->setParent(bars);
    lower->setParent(bars);
    bars->setName(counted);
    // Added before the axes exist, because the legend has markers for a series only once it is in
    // the chart; the axes are attached further down.
    chart->addSeries(bars);
    for (QLegendMarker* m : chart->legend()->markers(bars))
        m->setShape(QLegend::MarkerShapeRectangle);
    QColor fill = kSky;
    fill.setAlpha(150);
    bars->setBrush(fill);
    QPen border(kBlue);
    border.setWidthF(1.5);
    bars->setPen(border);

    auto* poisson = Line(QStringLiteral("Poisson e^(−s)"), kGreen, 3, Qt::DashLine);
    auto* wigner = Line(QStringLiteral("Wigner (πs/2) e^(−πs²/4)"), kVermillion, 3, Qt::DashLine);
    // A Brody parameter that is not finite means no fit: the curve then gets no points, and its
    // legend entry gives the reason.
    const bool bFit = std::isfinite(st.brody);
    QString fitted = QStringLiteral("Brody fit: too few spacings");
    if (bFit)
        fitted = QStringLiteral("Brody fit, β = %1 ± %2").arg(Digits(st.brody, 2), Digits(st.brodyError, 2));
    if (st.brodyAtBound)
        fitted += QStringLiteral(" (at the end of its range)");
    // The fit is to the positive spacings at their own mean; drawn in the histogram's units.
    const double share = st.spacings.empty() ? 1 : double(st.brodySpacings) / double(st.spacings.size());
    if (bFit && st.zeroSpacings > 0)
        fitted += QStringLiteral(", to the %1 others").arg(st.brodySpacings);
    auto* brody = Line(fitted, Qt::black, 3);
    QLineSeries* unitary =
        st.magnetic ? Line(QStringLiteral("GUE (32/π²) s² e^(−4s²/π)"), kPurple, 3, Qt::DashDotLine) : nullptr;
    const int samples = 400;
    for (int i = 0; i <= samples; ++i) {
        const double s = kSpacingTop * i / samples;
        poisson->append(s, std::exp(-s));
        wigner->append(s, 0.5 * kPi * s * std::exp(-0.25 * kPi * s * s));
        if (unitary)
            unitary->append(s, 32 / (kPi * kPi) * s * s * std::exp(-4 * s * s / kPi));
        // Zero spacings add nothing to the mean, so with 80 positive ones of 100 share is 0.8 and
        // the positive ones' own mean is 1.25. The argument becomes 0.8 s; one factor of share
        // comes from that change of unit, the other from the fraction of spacings described, so s
        // = 1 draws 0.64 times the density at 0.8. The floor of 0.001 keeps off s = 0, where a law
        // with negative β diverges, and the cap of 10 bounds the curve near it.
        if (bFit)
            brody->append(s, std::min(share * share * BrodyDensity(std::max(s * share, 1e-3), st.brody), 10.0));
    }

    auto* x = ChartAxis(QStringLiteral("spacing s   (in mean spacings)"), 0, kSpacingTop);
    auto* y = ChartAxis(QStringLiteral("probability density P(s)"), 0, highest * 1.05);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(x);
    bars->attachAxis(y);
    Attach(chart, poisson, x, y);
    Attach(chart, wigner, x, y);
    if (unitary)
        Attach(chart, unitary, x, y);
    Attach(chart, brody, x, y);
    return chart;
}

// The legend in a corner of the plot, as wide as its longest entry.
void PlaceLegend(QChart* chart, bool bRight)
{
    QLegend* legend = chart->legend();
    legend->setAlignment(Qt::AlignLeft); // one entry a line
    // Meaningful only once the chart has its geometry, so the caller sets that first.
    const QRectF plot = chart->plotArea();
    // Measured here: a detached legend's size hint is that of a legend in a row.
    const QFontMetrics metrics(legend->font());
    double widest = 0;
    const QList<QLegendMarker*> markers = legend->markers();
    for (const QLegendMarker* m : markers)
        widest = std::max(widest, double(metrics.horizontalAdvance(m->label())));
    // Capped so that 12 units stay free on either side: a longest label of 300 in a plot 700 wide
    // gives 360, and one of 650 gives 676 instead of 710.
    const double width = std::min(widest + 60, plot.width() - 24);
    const double height = markers.size() * (metrics.height() + 10.0) + 12;
    const double x = bRight ? plot.right() - 12 - width : plot.left() + 12;
    legend->setGeometry(QRectF(x, plot.top() + 12, width, height));
    legend->update();
}

} // namespace

bool DrawStatisticsPng(const Statistics& st, int side, std::string& png, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // A QCoreApplication or QGuiApplication is not enough, since the charts are graphics items of
    // QtWidgets; the cast tells them apart, and a missing instance fails here too.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return fail(QStringLiteral("the charts need a QApplication"));

    QGraphicsScene scene;
    Pictures pics;
    StaircaseCharts(st, side, pics);
    pics.spacings = SpacingChart(st);
    scene.addItem(pics.staircase);
    scene.addItem(pics.spacings);
    const double half = kStatisticsWidth / 2.0;
    pics.staircase->setGeometry(QRectF(0, 0, half, kStatisticsHeight));
    pics.spacings->setGeometry(QRectF(half, 0, half, kStatisticsHeight));
    PlaceLegend(pics.staircase, false);
    PlaceLegend(pics.spacings, true);
    // The inset below the staircase's legend: the staircase, below the line from the origin
    // to its end, keeps clear of the upper left.
    const QRectF plot = pics.staircase->plotArea();
    const double below = pics.staircase->legend()->geometry().bottom() + 12;
    scene.addItem(pics.residual);
    // Above the charts, which stay at the default of 0, and below the cut's label at 10.
    pics.residual->setZValue(5);
    // The bottom edge is fixed at 62 % of the plot's height, so a taller legend shortens the
    // inset: with the plot's top at 50, its height 600 and below at 200, the inset is 422 - 200 =
    // 222 high.
    pics.residual->setGeometry(
        QRectF(plot.left() + 12, below, 0.46 * plot.width(), plot.top() + 0.62 * plot.height() - below));
    if (pics.cutLabel) {
        // Low down beside the line, where the staircase is not: on its left, or on its
        // right where the left is short of room.
        const QPointF at = pics.staircase->mapToPosition(pics.cutTop, pics.staircase->series().back());
        const QRectF box = pics.cutLabel->boundingRect();
        // With the line at 500 and a label 150 wide, the left place starts at 340 and is taken if
        // the plot begins before that; otherwise the label starts at 510.
        const bool bLeft = at.x() - 10 - box.width() > plot.left();
        pics.cutLabel->setPos(bLeft ? at.x() - 10 - box.width() : at.x() + 10, plot.bottom() - box.height() - 12);
        pics.cutLabel->setZValue(10);
        // A child of the label, so it moves with it and shares its place above the inset. Children
        // are drawn over their parent by default, hence the flag, without which the pale box would
        // cover the text.
        auto* back = new QGraphicsRectItem(box.adjusted(-4, -2, 4, 2), pics.cutLabel);
        back->setFlag(QGraphicsItem::ItemStacksBehindParent);
        back->setBrush(QColor(255, 255, 255, 220));
        back->setPen(Qt::NoPen);
        scene.addItem(pics.cutLabel);
    }

    QString why;
    // On success fail is not called and *error stays untouched.
    return RenderScenePng(scene, kStatisticsWidth, kStatisticsHeight, {}, png, why) || fail(why);
}

bool WriteStatisticsPng(const Statistics& st, int side, const QString& path, QString* error)
{
    std::string png;
    QString why;
    if (!DrawStatisticsPng(st, side, png, &why)) {
        if (error)
            *error = QStringLiteral("cannot draw %1: %2").arg(path, why);
        return false;
    }
    try {
        // WriteOutput reports failure by throwing, which becomes false and a line here; exceptions
        // of other types go on to the caller. The name is passed in the encoding Qt uses for file
        // names.
        veltrim::WriteOutput(QFile::encodeName(path).toStdString(), {png});
    } catch (const veltrim::Error& e) {
        if (error)
            *error = QString::fromStdString(veltrim::Describe(e));
        return false;
    }
    return true;
}
