// SPDX-License-Identifier: GPL-3.0-or-later
// The potential of a region: a formula at the cell centres, a picture's grey levels by
// nearest pixel with the wall import's anchoring, their sum, walls left at 0, the
// failures and their facts; and the energy unit in meV.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "io/field_expression.h"
#include "io/field_picture.h"
#include "lattice/physical_units.h"
#include "support/lattices.h"
#include "veltrim/error.h"
#include "veltrim/region.h"

using namespace veltrim::detail;

namespace fs = std::filesystem;

namespace {

// A potential as the command line gives it: a formula, a picture, or both.
struct FieldSource {
    std::string expression;
    std::string picture;
    double vMax = 0.0;
};

// The region of the walls with the source's field; throws veltrim::Error.
veltrim::Region RegionOf(const FieldSource& source, const LatticeWalls& walls)
{
    veltrim::Region region(walls.side, walls.wall);
    if (!source.expression.empty())
        region.AddFieldFormula(source.expression);
    if (!source.picture.empty())
        region.AddFieldPicture(source.picture, source.vMax);
    return region;
}

// The error that making the field throws.
veltrim::Error Refusal(const FieldSource& source, const LatticeWalls& walls)
{
    try {
        RegionOf(source, walls);
    } catch (const veltrim::Error& e) {
        return e;
    }
    ADD_FAILURE() << "the field was made";
    return veltrim::Error(veltrim::Cause::BadField, "none");
}

class LatticeField : public ::testing::Test {
protected:
    LatticeField() : dir(fs::temp_directory_path() / ("veltrim_lattice_field_" + std::to_string(::getpid()))) {}
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // A picture of w x h pixels, grey(x, y) with y from the top, as 8-bit RGB PNG.
    std::string Picture(const char* name, int w, int h, int (*grey)(int, int))
    {
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, qRgb(grey(x, y), grey(x, y), grey(x, y)));
        const std::string path = (dir / name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    std::vector<double> Field(const FieldSource& source, const LatticeWalls& walls)
    {
        try {
            return RegionOf(source, walls).Field();
        } catch (const veltrim::Error& e) {
            ADD_FAILURE() << veltrim::Describe(e);
            return {};
        }
    }

    const fs::path dir;
};

FieldSource Expression(const std::string& e)
{
    FieldSource s;
    s.expression = e;
    return s;
}

FieldSource OfPicture(const std::string& path, double vMax)
{
    FieldSource s;
    s.picture = path;
    s.vMax = vMax;
    return s;
}

} // namespace

TEST_F(LatticeField, AFormulaIsTakenAtTheCellCentresOfTheUnitSquare)
{
    const int n = 9;
    LatticeWalls walls = Lopsided(n);
    const std::vector<double> x = Field(Expression("x"), walls);
    const std::vector<double> y = Field(Expression("y"), walls);
    const std::vector<double> osc = Field(Expression("2000*((x-0.5)^2+(y-0.5)^2)"), walls);
    const std::vector<double> step = Field(Expression("x<0.5 ? 0 : 300"), walls);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const std::size_t cell = std::size_t(r) * n + c;
            SCOPED_TRACE("column " + std::to_string(c) + " row " + std::to_string(r));
            if (walls.wall[cell]) {
                EXPECT_EQ(x[cell], 0.0);
                EXPECT_EQ(osc[cell], 0.0);
                continue;
            }
            // Column 0's centre is 1/(N+1) from the left; row 0 (the top) is 1/(N+1)
            // below the top, y = N/(N+1).
            EXPECT_EQ(x[cell], double(c + 1) / (n + 1));
            EXPECT_EQ(y[cell], double(n - r) / (n + 1));
            EXPECT_NEAR(y[cell], 1.0 - double(r + 1) / (n + 1), 1e-16);
            const double dx = x[cell] - 0.5, dy = y[cell] - 0.5;
            EXPECT_NEAR(osc[cell], 2000.0 * (dx * dx + dy * dy), 1e-12);
            EXPECT_EQ(step[cell], c + 1 < 5 ? 0.0 : 300.0); // x < 0.5: c + 1 < 5
        }
    // On an odd side the middle column's centre is x = 1/2 exactly, and the middle row's
    // y = 1/2.
    EXPECT_EQ(CellX(4, 9), 0.5);
    EXPECT_EQ(CellY(4, 9), 0.5);
}

TEST_F(LatticeField, ABadFormulaIsRefusedWithMuparsersMessageAndPosition)
{
    struct Case {
        const char* expression;
        const char* says;
    };
    const Case cases[] = {
        {"2*(x+", "Unexpected end of expression at position 6"},
        {"x+z", "Unexpected token \"z\" found at position 2"},
        {"sin(x", "Missing parenthesis at position 6"},
        {"x y", "Unexpected variable \"y\" found at position 2"},
        {"x, y", "it gives 2 values"},
        // muparser would take these as assignments, the value then the same everywhere.
        {"x=0.3", "'=' would give x a value (a comparison is '==')"},
        {"x<0.5 ? (y=1) : 0", "'=' would give y a value"},
        {"sin(x = 1)", "'=' would give x a value"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.expression);
        EXPECT_NE(FieldExpressionError(k.expression).find(k.says), std::string::npos)
            << FieldExpressionError(k.expression);
        const veltrim::Error e = Refusal(Expression(k.expression), Empty(5));
        EXPECT_EQ(e.WhatCause(), veltrim::Cause::BadFormula);
        EXPECT_EQ(e.Subject(), k.expression);
        EXPECT_NE(e.Detail().find(k.says), std::string::npos) << e.Detail();
        EXPECT_EQ(veltrim::Describe(e).find('\n'), std::string::npos);
    }
    EXPECT_NE(FieldExpressionError("").find("Expression is empty"), std::string::npos);
    for (const char* good : {"x", "-500*exp(-((x-0.3)^2+(y-0.5)^2)/0.01)", "x<0.5 && y>0.2 ? _pi : _e", "min(x,y)",
                             "x==0.3 ? 1 : 0", "x<=y"})
        EXPECT_EQ(FieldExpressionError(good), "") << good;
}

TEST_F(LatticeField, AValueThatIsNotFiniteNamesItsCellUnlessItIsAWall)
{
    // Side 9: column 4 is x = 1/2, where 1/(x - 1/2) is infinite; the first cell met is
    // in the top row.
    const veltrim::Error inf = Refusal(Expression("1/(x-0.5)"), Empty(9));
    EXPECT_EQ(inf.WhatCause(), veltrim::Cause::FieldNotFinite);
    EXPECT_EQ(inf.Detail(), "inf, not a finite number, at x = 0.5, y = 0.90000000000000002 (column 4, row 0)");
    EXPECT_EQ(veltrim::Describe(inf), "the potential is " + inf.Detail());
    const veltrim::Error nan = Refusal(Expression("sqrt(x-0.8)"), Empty(9));
    EXPECT_NE(nan.Detail().find("nan, not a finite number, at x = 0.10000000000000001"), std::string::npos)
        << nan.Detail();
    // With that column walled the formula is never taken there.
    LatticeWalls walls = Empty(9);
    for (int r = 0; r < 9; ++r)
        walls.wall[std::size_t(r) * 9 + 4] = 1;
    EXPECT_NO_THROW(RegionOf(Expression("1/(x-0.5)"), walls));
    // Two finite parts whose sum is not.
    const std::string white = Picture("white.png", 4, 4, [](int, int) { return 0; });
    FieldSource both = OfPicture(white, 1.7e308);
    both.expression = "1.7e308";
    const veltrim::Error sum = Refusal(both, Empty(4));
    EXPECT_EQ(sum.WhatCause(), veltrim::Cause::BadField);
    EXPECT_NE(sum.Detail().find("row 0, column 0"), std::string::npos) << sum.Detail();
}

TEST_F(LatticeField, APictureIsSampledAsTheWallImportSamplesItsBmp)
{
    // Each pixel its own grey level, so that every cell tells which pixel it took.
    auto grey = [](int x, int y) { return (x * 7 + y * 13) % 256; };
    const double vMax = 255.0;
    struct Case {
        int w, h, side;
    };
    // Pixel for pixel; every other pixel from the bottom-left; 3 x 3 cells a pixel; a
    // picture wider than tall.
    for (const Case k : {Case{30, 30, 30}, Case{60, 60, 30}, Case{10, 10, 30}, Case{45, 20, 31}}) {
        SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h) + " on " + std::to_string(k.side));
        const std::string path = Picture("grey.png", k.w, k.h, +[](int x, int y) { return (x * 7 + y * 13) % 256; });
        const std::vector<double> field = Field(OfPicture(path, vMax), Empty(k.side));
        const int n = k.side;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                // Lattice row r is row n-1-r from the bottom; it takes picture row
                // floor((n-1-r) h / n) from the bottom, column floor(c w / n).
                const int px = c * k.w / n;
                const int py = k.h - 1 - (n - 1 - r) * k.h / n;
                const double expected = vMax * (1.0 - grey(px, py) / 255.0);
                ASSERT_NEAR(field[std::size_t(r) * n + c], expected, 1e-12) << c << " " << r;
            }
    }
    // The corners of a 30 x 30 picture on side 30.
    const std::string corners = Picture("corners.png", 30, 30, [](int x, int y) {
        return x == 0 && y == 29 ? 0 : x == 29 && y == 0 ? 51 : 255;
    });
    const std::vector<double> field = Field(OfPicture(corners, 10.0), Empty(30));
    EXPECT_EQ(field[29 * 30 + 0], 10.0); // bottom-left pixel, black: V_max
    EXPECT_NEAR(field[0 * 30 + 29], 8.0, 1e-14); // top-right pixel, grey 51: 10 (1 - 0.2)
    EXPECT_EQ(field[15 * 30 + 15], 0.0); // white: 0
}

TEST_F(LatticeField, LuminanceWeighsTheChannelsAndKeepsSixteenBits)
{
    EXPECT_EQ(PixelLuminance(0, 0, 0), 0.0);
    EXPECT_EQ(PixelLuminance(65535, 65535, 65535), 1.0);
    EXPECT_NEAR(PixelLuminance(65535, 0, 0), 0.299, 1e-15);
    EXPECT_NEAR(PixelLuminance(0, 65535, 0), 0.587, 1e-15);
    EXPECT_NEAR(PixelLuminance(0, 0, 65535), 0.114, 1e-15);
    // An eight-bit grey level widened (v * 257) is v / 255, to the last bit.
    for (unsigned v : {1u, 77u, 128u, 254u})
        EXPECT_EQ(PixelLuminance(v * 257, v * 257, v * 257), double(v) / 255.0) << v;

    // A 16-bit grey picture: levels between the eight-bit ones survive.
    QImage deep(2, 1, QImage::Format_Grayscale16);
    reinterpret_cast<quint16*>(deep.scanLine(0))[0] = 1000;
    reinterpret_cast<quint16*>(deep.scanLine(0))[1] = 64000;
    const std::string path = (dir / "deep.png").string();
    ASSERT_TRUE(deep.save(QString::fromStdString(path), "PNG"));
    // On side 3, column 0 takes pixel 0 and column 2 pixel 1.
    const std::vector<double> field = Field(OfPicture(path, 65535.0), Empty(3));
    ASSERT_EQ(field.size(), 9u);
    EXPECT_NEAR(field[0], 65535.0 - 1000.0, 1e-9);
    EXPECT_NEAR(field[2], 65535.0 - 64000.0, 1e-9);
}

TEST_F(LatticeField, APictureAndAFormulaAddUpAndWallsStayZero)
{
    const std::string half = Picture("half.png", 20, 20, [](int x, int) { return x < 10 ? 0 : 255; });
    FieldSource both = OfPicture(half, 400.0);
    both.expression = "100*y";
    LatticeWalls walls = Lopsided(20);
    const std::vector<double> field = Field(both, walls);
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c) {
            const std::size_t cell = std::size_t(r) * 20 + c;
            const double expected = walls.wall[cell] ? 0.0 : (c < 10 ? 400.0 : 0.0) + 100.0 * CellY(r, 20);
            EXPECT_DOUBLE_EQ(field[cell], expected) << c << " " << r;
        }
    const veltrim::Region region = RegionOf(both, walls);
    EXPECT_DOUBLE_EQ(region.FieldLeast(), 100.0 * CellY(19, 20));
    EXPECT_DOUBLE_EQ(region.FieldLargest(), 400.0 + 100.0 * CellY(0, 20));
    // The walls' zeros do not count: a field that is 5 on every free cell ranges over 5.
    const veltrim::Region five = RegionOf(Expression("5"), walls);
    EXPECT_EQ(five.FieldLeast(), 5.0);
    EXPECT_EQ(five.FieldLargest(), 5.0);
    EXPECT_EQ(region.FieldHash(), RegionOf(both, walls).FieldHash());
    EXPECT_NE(region.FieldHash(), five.FieldHash());
}

TEST_F(LatticeField, APictureThatCannotBeReadFailsWithItsName)
{
    std::ofstream(dir / "text.png") << "not a picture";
    for (const std::string& path : {(dir / "missing.png").string(), (dir / "text.png").string()}) {
        SCOPED_TRACE(path);
        const veltrim::Error e = Refusal(OfPicture(path, 10.0), Empty(5));
        EXPECT_EQ(e.WhatCause(), veltrim::Cause::BadPicture);
        EXPECT_EQ(veltrim::Describe(e).rfind("cannot read " + path + " as a picture: ", 0), 0u) << veltrim::Describe(e);
        EXPECT_EQ(veltrim::Describe(e).find('\n'), std::string::npos);
    }
}

TEST(PhysicalUnits, LengthsAndTheUnitInMeV)
{
    struct Case {
        const char* text;
        double metres;
    };
    const Case good[] = {
        {"20nm", 20e-9}, {"20 nm", 20e-9}, {"0.02um", 20e-9}, {"0.02\xc2\xb5m", 20e-9}, {"0.02\xce\xbcm", 20e-9},
        {"200\xc3\x85", 20e-9}, {"200\xe2\x84\xab", 20e-9}, {"200A", 20e-9}, {"2e-8m", 20e-9}, {"1m", 1.0},
    };
    for (const Case& k : good) {
        double m = 0.0;
        EXPECT_TRUE(ParseLength(k.text, m)) << k.text;
        EXPECT_NEAR(m, k.metres, 1e-15 * k.metres) << k.text;
    }
    for (const char* bad : {"20", "nm", "", "-20nm", "0nm", "20 mm", "20nmx", "inf nm", "nan nm", "1e400m", " 20nm"}) {
        double m = 0.0;
        EXPECT_FALSE(ParseLength(bad, m)) << bad;
    }
    // hbar^2 / 2 m_e = 3.809982 eV A^2, so the unit of a square of 1 A is pi^2 times that,
    // and it goes as 1 / (M L^2): a 20 nm square of GaAs (M = 0.067) has 14.03 meV.
    const double pi = 3.14159265358979323846;
    const double angstrom = pi * pi * 3809.982;
    EXPECT_NEAR(UnitInMilliElectronVolts(1e-10, 1.0), angstrom, 1e-6 * angstrom);
    EXPECT_NEAR(UnitInMilliElectronVolts(20e-9, 0.067), angstrom / (200.0 * 200.0 * 0.067), 1e-6 * 14.03);
    EXPECT_DOUBLE_EQ(UnitInMilliElectronVolts(2e-9, 0.5), 200.0 * UnitInMilliElectronVolts(20e-9, 1.0));
}
