// SPDX-License-Identifier: GPL-3.0-or-later
// The level statistics as the JSON object and the PNG plot veltrim-batch writes: the keys,
// numbers and units; a picture of the right size that shows both charts; and a failed
// write that says why and leaves nothing behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "api/statistics_of.h"
#include "cli/statistics_plot.h"
#include "io/statistics_json.h"
#include "spectrum/level_statistics.h"

using namespace veltrim::detail;

namespace {

const double kPi = 3.14159265358979323846;

struct Region {
    int side;
    std::vector<std::uint8_t> wall;
};

// The a x b box in the top-left corner of a lattice of side a, with its closed-form levels.
Region Box(int a, int b, std::vector<double>& levels)
{
    Region g{a, std::vector<std::uint8_t>(std::size_t(a) * a, 1)};
    for (int r = 0; r < b; ++r)
        for (int c = 0; c < a; ++c)
            g.wall[std::size_t(r) * a + c] = 0;
    levels.clear();
    for (int p = 1; p <= a; ++p)
        for (int q = 1; q <= b; ++q)
            levels.push_back(4 - 2 * std::cos(p * kPi / (a + 1)) - 2 * std::cos(q * kPi / (b + 1)));
    std::sort(levels.begin(), levels.end());
    // Every level to 1.2, so the staircase runs past the continuum limit.
    levels.erase(std::upper_bound(levels.begin(), levels.end(), 1.2), levels.end());
    return g;
}

veltrim::Statistics BoxStatistics(int a, int b)
{
    std::vector<double> levels;
    const Region g = Box(a, b, levels);
    return StatisticsOf(ComputeLevelStatistics(levels, g.side, g.wall.data()), g.side);
}

TEST(StatisticsJson, KeysNumbersAndUnits)
{
    const veltrim::Statistics st = BoxStatistics(120, 77);
    const QJsonObject o = StatisticsJson(st);
    EXPECT_EQ(o["levels"].toInt(), st.levels);
    EXPECT_EQ(o["levels_given"].toInt(), st.levelsGiven);
    EXPECT_EQ(o["brody"].toDouble(), st.brody);
    EXPECT_EQ(o["brody_error"].toDouble(), st.brodyError);
    EXPECT_EQ(o["zero_spacings"].toInt(), st.zeroSpacings);
    EXPECT_EQ(o["spacing_ratio"].toDouble(), st.spacingRatio);
    EXPECT_EQ(o["spacing_ratio_error"].toDouble(), st.spacingRatioError);
    EXPECT_EQ(o["spacing_ratios"].toInt(), st.spacingRatios);
    EXPECT_GT(st.spacingRatios, 100);
    const QJsonObject reference = o["spacing_ratio_reference"].toObject();
    EXPECT_EQ(reference.keys(), (QStringList{"goe", "gue", "poisson"}));
    EXPECT_EQ(reference["poisson"].toDouble(), 0.3863);
    EXPECT_EQ(reference["goe"].toDouble(), 0.5307);
    EXPECT_EQ(reference["gue"].toDouble(), 0.5996);
    const QJsonObject weyl = o["weyl"].toObject();
    EXPECT_EQ(weyl["area"].toDouble(), 121.0 * 78);
    EXPECT_EQ(weyl["perimeter"].toDouble(), 2.0 * (121 + 78));
    EXPECT_EQ(weyl["length_unit"].toString(), "cell");
    EXPECT_EQ(weyl["cut_eigenvalue"].toDouble(), st.cutEigenvalue);
    // The panels' unit: (N + 1)^2 lambda / pi^2.
    EXPECT_NEAR(weyl["cut"].toDouble(), 121.0 * 121 * st.cutEigenvalue / (kPi * kPi), 1e-9);
    EXPECT_FALSE(weyl["energy_unit"].toString().isEmpty());
    EXPECT_TRUE(weyl["residual_mean"].isDouble());
    const QJsonObject h = o["histogram"].toObject();
    ASSERT_EQ(h["edges"].toArray().size(), qsizetype(st.histogramEdges.size()));
    ASSERT_EQ(h["density"].toArray().size(), qsizetype(st.histogramDensity.size()));
    EXPECT_EQ(h["edges"].toArray().last().toDouble(), kSpacingTop);
    EXPECT_EQ(h["density"].toArray()[3].toDouble(), st.histogramDensity[3]);
    EXPECT_EQ(h["beyond"].toInt(), st.beyond);

    // No fit: null, not a number JSON cannot hold.
    const veltrim::Statistics few = BoxStatistics(3, 2);
    const QJsonObject n = StatisticsJson(few);
    EXPECT_TRUE(n["brody"].isNull());
    EXPECT_TRUE(n["brody_error"].isNull());
    EXPECT_TRUE(n["spacing_ratio"].isNull());
    EXPECT_TRUE(n["spacing_ratio_error"].isNull());
    EXPECT_EQ(n["spacing_ratios"].toInt(), 0);
    EXPECT_TRUE(n["spacing_ratio_reference"].isObject());
}

// The share of pixels in a part of the picture near a colour.
double Share(const QImage& image, const QRect& part, QRgb colour)
{
    int near = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            near += std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                        std::abs(qBlue(p) - qBlue(colour)) <
                    40;
        }
    return double(near) / (part.width() * part.height());
}

TEST(StatisticsPlot, DrawsBothCharts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("statistics.png");
    QString error;
    ASSERT_TRUE(WriteStatisticsPng(BoxStatistics(120, 77), 120, path, &error)) << error.toStdString();
    QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), kStatisticsWidth);
    EXPECT_EQ(image.height(), kStatisticsHeight);
    const QRect left(0, 0, kStatisticsWidth / 2, kStatisticsHeight);
    const QRect right(kStatisticsWidth / 2, 0, kStatisticsWidth / 2, kStatisticsHeight);
    // Mostly white, as a chart is, but with its lines: the staircase's blue and Weyl's
    // vermillion on the left, the histogram's sky blue and the black of text and fit on
    // the right.
    EXPECT_GT(Share(image, left, qRgb(255, 255, 255)), 0.5);
    EXPECT_GT(Share(image, left, qRgb(0x00, 0x72, 0xB2)), 0.001);
    EXPECT_GT(Share(image, left, qRgb(0xD5, 0x5E, 0x00)), 0.001);
    EXPECT_GT(Share(image, right, qRgb(156, 211, 242)), 0.02); // the fill over white
    EXPECT_GT(Share(image, right, qRgb(0, 0, 0)), 0.002);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"statistics.png"});
}

// Time reversal broken: the GUE's surmise in reddish purple beside the other laws, drawn
// only then.
TEST(StatisticsPlot, MagneticAddsTheUnitaryLaw)
{
    veltrim::Statistics st = BoxStatistics(120, 77);
    std::string plain, magnetic;
    QString error;
    ASSERT_TRUE(DrawStatisticsPng(st, 120, plain, &error)) << error.toStdString();
    st.magnetic = true;
    ASSERT_TRUE(DrawStatisticsPng(st, 120, magnetic, &error)) << error.toStdString();
    const QImage without = QImage::fromData(QByteArray::fromStdString(plain), "PNG");
    const QImage with = QImage::fromData(QByteArray::fromStdString(magnetic), "PNG");
    ASSERT_FALSE(without.isNull());
    ASSERT_FALSE(with.isNull());
    const QRect left(0, 0, kStatisticsWidth / 2, kStatisticsHeight);
    const QRect right(kStatisticsWidth / 2, 0, kStatisticsWidth / 2, kStatisticsHeight);
    const QRgb purple = qRgb(0xCC, 0x79, 0xA7);
    EXPECT_EQ(Share(without, right, purple), 0);
    EXPECT_GT(Share(with, right, purple), 0.001);
    EXPECT_EQ(with.copy(left), without.copy(left));
}

TEST(StatisticsPlot, FailedWriteSaysWhyAndLeavesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const veltrim::Statistics st = BoxStatistics(40, 23);
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const QString& path : {dir.filePath("missing/statistics.png"), dir.filePath("plain/statistics.png")}) {
        SCOPED_TRACE(path.toStdString());
        QString error;
        EXPECT_FALSE(WriteStatisticsPng(st, 40, path, &error));
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"plain"});
        EXPECT_EQ(QFileInfo(dir.filePath("plain")).size(), 0);
    }
}

} // namespace

// Charts are graphics widgets, which need the widgets' application object.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
