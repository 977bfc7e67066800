// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim-batch --exact with a potential, as a user runs it: the levels the solver gives
// for the same field, the field written back as .npy and described in the report, a
// picture with BMP walls, energies in meV, the field beneath the panels, slices that
// merge, and every refusal on one line with its exit status.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exact/lowest_states.h"
#include "veltrim/region.h"
#include "lattice/physical_units.h"
#include "support/batch_run.h"
#include "support/npy_file.h"
#include "support/bmp_file.h"

using namespace veltrim::detail;

namespace fs = std::filesystem;

namespace {

// An isotropic harmonic well centred on the unit square. Its levels are known in closed form,
// which gives the first test a check that does not come from the solver.
const char* const kOscillator = "2000*((x-0.5)^2+(y-0.5)^2)";

// An absent or malformed file does not stop the test here: fromJson gives a null document and
// object() an empty object. Later lookups then read as 0, "" or false, so callers check the exit
// status first.
QJsonObject Report(const fs::path& p)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(p))).object();
}

class BatchField : public BatchRun {
protected:
    BatchField() : BatchRun("veltrim_batch_field_") {}

    // A grey picture, grey(x, y) with y from the top.
    std::string Picture(const char* name, int w, int h, int (*grey)(int, int))
    {
        // grey is called three times for a pixel, so it must give the same value each time, within
        // 0 to 255. As a plain function pointer it accepts only lambdas without captures.
        QImage image(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, qRgb(grey(x, y), grey(x, y), grey(x, y)));
        const std::string path = (dir / name).string();
        // save picks the format from the suffix of the name. The callers use .png, which is
        // lossless, so the program reads back exactly the greys set here.
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
};

} // namespace

TEST_F(BatchField, AFormulaGivesTheSolversLevelsAndItsFieldBack)
{
    const int n = 80;
    const Outcome o = Exec(std::string("--exact --side 80 --eigen 6 --field-expr '") + kOscillator +
                           "' --potential-out " + Path("v.npy") + " --json " + Path("run.json"));
    ASSERT_EQ(o.code, 0) << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 1u) << o.out;

    // The same field made in process, and the solver's levels for it, to the bit.
    LatticeWalls walls;
    walls.side = n;
    walls.wall.assign(std::size_t(n) * n, 0);
    veltrim::Region region(n);
    region.AddFieldFormula(kOscillator);
    const std::vector<double> field = region.Field();
    ExactOptions opt;
    opt.states = 6;
    opt.field = field;
    ExactStates s;
    ASSERT_EQ(ComputeLowestStates(walls, opt, s), ExactResult::Ok);
    EXPECT_EQ(Numbers(lines[0], "exact"), s.energy);
    // The oscillator's 1, 2, 3 levels at 2 sqrt(2000) (n+1) / pi, to the lattice's accuracy.
    const double pi = 3.14159265358979323846;
    const std::vector<double> e = Numbers(lines[0], "exact");
    for (int i = 0; i < 6; ++i) {
        const int level = i == 0 ? 0 : i < 3 ? 1 : 2;
        EXPECT_NEAR(e[i], 2.0 * std::sqrt(2000.0) * (level + 1) / pi, 1e-2 * e[i]) << i;
    }

    std::string header;
    EXPECT_EQ(NpyDoubles(dir / "v.npy", header), field);
    EXPECT_EQ(header.rfind("{'descr': '<f8', 'fortran_order': False, 'shape': (80, 80), }", 0), 0u) << header;
    // Row 0 is the top row, y = 80/81: V there is 2000 ((x - 1/2)^2 + (79/162)^2).
    EXPECT_NEAR(field[40], 2000.0 * ((41.0 / 81 - 0.5) * (41.0 / 81 - 0.5) + (80.0 / 81 - 0.5) * (80.0 / 81 - 0.5)),
                1e-10);

    const QJsonObject report = Report(dir / "run.json");
    const QJsonObject f = report["field"].toObject();
    EXPECT_EQ(f["expression"].toString(), kOscillator);
    EXPECT_TRUE(f["picture"].isNull());
    EXPECT_TRUE(f["v_max"].isNull());
    EXPECT_EQ(f["min"].toDouble(), *std::min_element(field.begin(), field.end()));
    EXPECT_EQ(f["max"].toDouble(), *std::max_element(field.begin(), field.end()));
    EXPECT_EQ(f["hash"].toString().toStdString(), region.FieldHash());
    EXPECT_TRUE(report["units"].isNull());
    EXPECT_FALSE(report["exact"].toObject().contains("energies_meV"));
    EXPECT_TRUE(report["exact"].toObject()["certificate"].toObject()["holds"].toBool());
    EXPECT_TRUE(fs::is_empty(dir / "err"));

    // Without a field the report says so.
    ASSERT_EQ(Exec("--exact --side 20 --eigen 2 --json " + Path("plain.json")).code, 0);
    EXPECT_TRUE(Report(dir / "plain.json")["field"].isNull());
    EXPECT_TRUE(Report(dir / "plain.json")["units"].isNull());
}

TEST_F(BatchField, APictureAddsToTheFormulaBesideTheWallsOfABmp)
{
    // Walls: the left quarter of the BMP. Field: black on the picture's right half
    // (V_max = 400) plus 100 y.
    const fs::path bmp = dir / "walls.bmp";
    // Picture and lattice are both 40 wide, so pixel columns 0 to 9 become wall columns 0 to 9
    // with no resampling to allow for.
    bmpfile::WriteFile(bmp.string(), bmpfile::Picture(40, 40, [](int x, int) {
                           return x < 10 ? bmpfile::kBlack : bmpfile::kWhite;
                       }));
    // White (255) stands for V = 0 and black (0) for the full --field-max, so the right half is
    // the high one.
    const std::string half = Picture("half.png", 40, 40, [](int x, int) { return x < 20 ? 255 : 0; });
    const Outcome o = Exec("--exact --side 40 --eigen 3 --potential '" + bmp.string() + "' --field '" + half +
                           "' --field-max 400 --field-expr '100*y' --potential-out " + Path("v.npy") + " --json " +
                           Path("run.json"));
    ASSERT_EQ(o.code, 0) << o.err;
    std::string header;
    const std::vector<double> v = NpyDoubles(dir / "v.npy", header);
    ASSERT_EQ(v.size(), 1600u);
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 40; ++c) {
            // Row r from the top lies at y = (40 - r) / 41. Cell (25, 0) holds 400 + 4000/41,
            // about 497.56, and cell (15, 39) holds 100/41, about 2.44. A wall cell is written as
            // 0, without even the 100*y term.
            const double expected = c < 10 ? 0.0 : (c < 20 ? 0.0 : 400.0) + 100.0 * (40.0 - r) / 41.0;
            // ASSERT stops at the first wrong cell, where EXPECT could report 1600 of them.
            ASSERT_DOUBLE_EQ(v[std::size_t(r) * 40 + c], expected) << c << " " << r;
        }
    const QJsonObject f = Report(dir / "run.json")["field"].toObject();
    EXPECT_EQ(f["picture"].toString().toStdString(), half);
    EXPECT_EQ(f["v_max"].toDouble(), 400.0);
    EXPECT_EQ(f["expression"].toString(), "100*y");
    // The smallest value in the .npy is the 0 of the wall cells, yet min is 100/41, from the
    // bottom row of free cells: the report's range covers the free cells alone.
    EXPECT_DOUBLE_EQ(f["min"].toDouble(), 100.0 / 41.0);
    EXPECT_DOUBLE_EQ(f["max"].toDouble(), 400.0 + 100.0 * 40.0 / 41.0);
    // The lowest state keeps to the free, low quarter between the walls and the step.
    const std::vector<double> e = Numbers(Lines(o.out)[0], "exact");
    // V is at least 400 on the right half and nowhere negative, so the energy is at least 400
    // times the state's weight there. An energy below 200 therefore leaves less than half the
    // state on the step.
    EXPECT_LT(e[0], 200.0);
}

TEST_F(BatchField, LengthAndMassGiveTheEnergiesInMeV)
{
    // An attractive well, negative levels, certified; any spelling of the length.
    const std::string run = "--exact --side 60 --eigen 4 --field-expr '-500*exp(-((x-0.3)^2+(y-0.5)^2)/0.01)'";
    const Outcome o = Exec(run + " --length 20nm --mass 0.067 --json " + Path("run.json"));
    ASSERT_EQ(o.code, 0) << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    // With --length a second line, exact-meV, follows the usual one and holds the same levels in
    // the same order.
    ASSERT_EQ(lines.size(), 2u) << o.out;
    const std::vector<double> e = Numbers(lines[0], "exact");
    const std::vector<double> mev = Numbers(lines[1], "exact-meV");
    const double unit = UnitInMilliElectronVolts(20e-9, 0.067);
    ASSERT_EQ(mev.size(), e.size());
    EXPECT_LT(e[0], 0.0);
    for (std::size_t i = 0; i < e.size(); ++i)
        EXPECT_EQ(mev[i], e[i] * unit) << i;
    const QJsonObject report = Report(dir / "run.json");
    const QJsonObject units = report["units"].toObject();
    EXPECT_EQ(units["length_m"].toDouble(), 20e-9);
    EXPECT_EQ(units["mass_electron"].toDouble(), 0.067);
    EXPECT_EQ(units["energy_unit_meV"].toDouble(), unit);
    const QJsonArray json = report["exact"].toObject()["energies_meV"].toArray();
    ASSERT_EQ(json.size(), 4);
    EXPECT_EQ(json[0].toDouble(), mev[0]);
    EXPECT_TRUE(report["exact"].toObject()["certificate"].toObject()["holds"].toBool());

    // Four spellings of 20 nm. The first is quoted to keep its space inside one argument. The
    // whole output text is compared, so a spelling that parsed to a slightly different length
    // could show up in the last printed digits.
    for (const char* length : {"'20 nm'", "0.02um", "200A", "2e-8m"}) {
        const Outcome same = Exec(run + " --mass 0.067 --length " + length);
        EXPECT_EQ(same.out, o.out) << length;
    }
    // The mass defaults to the electron's; a formula may start with a minus.
    const Outcome electron = Exec(run + " --length=20nm");
    EXPECT_EQ(Numbers(Lines(electron.out)[1], "exact-meV")[0], e[0] * UnitInMilliElectronVolts(20e-9, 1.0));
    // The --option=value form, with the minus directly after the equals sign. The run string above
    // covers the other form, where the formula is an argument of its own.
    EXPECT_EQ(Exec("--exact --side 20 --eigen 1 --field-expr=-x").code, 0);
}

TEST_F(BatchField, TheFieldIsDrawnBeneathThePanels)
{
    // A step: V = 300 on the right half. With a field the picture is the grid of panels
    // (side 30: 6 pixels a cell; the first panel's top-left at (10, 100), below the
    // legend and its title) even where the window's picture would do.
    const Outcome o = Exec("--exact --side 30 --eigen 2 --field-expr 'x<0.5 ? 0 : 3000' --png " + Path("step.png"));
    ASSERT_EQ(o.code, 0) << o.err;
    QImage picture(QString::fromStdString((dir / "step.png").string()));
    ASSERT_FALSE(picture.isNull());
    // The height is the 78-pixel strip, 22 for the title, 30 cells of 6 pixels and a margin of 10.
    // Two panels would need only 10 + 2 * 190 = 390 pixels across, but the picture is 600 wide.
    EXPECT_EQ(picture.size(), QSize(600, 78 + 22 + 180 + 10));
    // Cell (column 27, row 15), deep in the step (above both levels) where the lowest
    // state has died away: dark with the full violet shade. Cell (2, 15), beside the
    // border on the low side: the state's own dark colour, no shade.
    const QRgb step = picture.pixel(10 + 27 * 6 + 2, 100 + 15 * 6 + 2);
    // Column c lies at x = (c + 1) / 31, so the step begins at column 15, and column 27 (x about
    // 0.90) is far inside it. The extra 2 pixels move the sample off the edge of the cell's 6 x 6
    // block.
    EXPECT_EQ(step, qRgb(72, 36, 92));
    const QRgb low = picture.pixel(10 + 2 * 6 + 2, 100 + 15 * 6 + 2);
    EXPECT_LE(qGreen(low), qBlue(low));
}

TEST_F(BatchField, SlicesOfOneFieldMergeAndOfAnotherDoNot)
{
    const std::string run = "--exact --side 40 --field-expr '-300*exp(-((x-0.4)^2+(y-0.6)^2)/0.02)' --length 10nm";
    ASSERT_EQ(Exec(run + " --below 40 --json " + Path("whole.json")).code, 0);
    ASSERT_EQ(Exec(run + " --below 15 --json " + Path("a.json")).code, 0);
    // Starts at 15, exactly where a.json ends, so the two ranges together cover what whole.json
    // covers.
    ASSERT_EQ(Exec(run + " --slice 15 40 --json " + Path("b.json")).code, 0);
    const Outcome merged = Exec("--merge " + Path("a.json") + " " + Path("b.json") + " --json " + Path("m.json"));
    ASSERT_EQ(merged.code, 0) << merged.err;
    const std::vector<std::string> lines = Lines(merged.out);
    // The merge command names no --length, so the meV line must come from the units stored in the
    // reports.
    ASSERT_EQ(lines.size(), 2u);
    const QJsonObject whole = Report(dir / "whole.json"), m = Report(dir / "m.json");
    // Compares the whole object, so the formula, the range of values and the hash must all come
    // through the merge unchanged.
    EXPECT_EQ(m["field"], whole["field"]);
    EXPECT_EQ(m["units"], whole["units"]);
    // Equal counts show that no level was lost or taken twice at the joint.
    EXPECT_EQ(m["exact"].toObject()["energies"].toArray().size(), whole["exact"].toObject()["energies"].toArray().size());
    EXPECT_LT(Numbers(lines[0], "exact")[0], 0.0);

    // The same slice as b.json, so the ranges still meet. Only the width of the well differs, 0.03
    // for 0.02, and the refusal can come only from the field.
    ASSERT_EQ(Exec("--exact --side 40 --field-expr '-300*exp(-((x-0.4)^2+(y-0.6)^2)/0.03)' --length 10nm --slice 15 40"
                   " --json " + Path("other.json")).code, 0);
    // Here the field and the range agree with a.json and only the mass differs, which changes the
    // meV scale but not the lattice.
    ASSERT_EQ(Exec(run + " --mass 0.5 --slice 15 40 --json " + Path("heavy.json")).code, 0);
    for (const auto& [second, says] : {std::pair{"other.json", "slices of different lattices"},
                                       std::pair{"heavy.json", "in different units (--length, --mass)"}}) {
        const Outcome o = Exec("--merge " + Path("a.json") + " " + Path(second));
        EXPECT_EQ(o.code, 1) << second;
        EXPECT_NE(o.err.find(says), std::string::npos) << o.err;
    }
}

TEST_F(BatchField, EveryRefusalIsOneLineWithItsExitStatus)
{
    const std::string grey = Picture("grey.png", 8, 8, [](int, int) { return 128; });
    std::ofstream(dir / "text.png") << "not a picture";
    const std::string text = (dir / "text.png").string();
    struct Case {
        std::string args;
        int code;
        std::string says;
    };
    const std::string exact = "--exact --side 31 --eigen 3 ";
    const Case cases[] = {
        {exact + "--field-expr '2*(x+'", 2,
         "--field-expr '2*(x+' is not a formula: Unexpected end of expression at position 6"},
        {exact + "--field-expr 'x+z'", 2, "Unexpected token \"z\" found at position 2"},
        {exact + "--field-expr 'x=0.3'", 2,
         "--field-expr 'x=0.3' is not a formula: '=' would give x a value (a comparison is '==')"},
        {exact + "--field-expr ''", 2, "Expression is empty"},
        {exact + "--field-expr '1/(x-0.5)'", 1, "--field-expr is inf, not a finite number, at x = 0.5, y = "},
        {exact + "--field '" + text + "' --field-max 10", 1, "--field: cannot read " + text + " as a picture: "},
        {exact + "--field missing.png --field-max 10", 1, "--field: cannot read missing.png as a picture: "},
        {exact + "--field '" + grey + "'", 2, "--field needs --field-max V"},
        {exact + "--field '" + grey + "' --field-max -1", 2, "--field-max must be 0 or more"},
        {exact + "--field '" + grey + "' --field-max lots", 2, "--field-max needs a number, not 'lots'"},
        {exact + "--field-max 3", 2, "--field-max needs --field"},
        {"--exact --side 30 --eigen 3 --passes 5 --field '" + grey + "' --field-max 10", 2,
         "--field is for the exact states alone: the window's iteration (--passes) has walls only"},
        {"--exact --side 30 --eigen 3 --passes 5 --field-expr x", 2, "--field-expr is for the exact states alone"},
        {"--side 30 --eigen 3 --passes 5 --field-expr x", 2, "--field-expr needs --exact"},
        {exact + "--potential-out " + Path("v.npy"), 2, "--potential-out needs --field-expr or --field"},
        {"--exact --side 31 --below 50 --field-expr x --statistics " + Path("s.png"), 2,
         "--statistics compares the levels with Weyl's law of the walls"},
        {exact + "--length 20", 2, "--length needs a positive length with its unit"},
        {exact + "--length 20nm --mass 0", 2, "--mass must be a positive number of electron masses, not 0"},
        {exact + "--mass 0.067", 2, "--mass needs --length"},
        {"--side 30 --eigen 3 --passes 5 --length 20nm", 2, "--length needs --exact"},
        {"--merge a.json --field-expr x", 2, "--merge takes only"},
        {exact + "--field-expr x --potential-out " + Path("no/v.npy"), 1, "cannot write " + (dir / "no/v.npy").string()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args);
        const Outcome o = Exec(k.args + " --json " + Path("run.json"));
        EXPECT_EQ(o.code, k.code);
        EXPECT_EQ(o.err.rfind("veltrim-batch: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(k.says), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_FALSE(fs::exists(dir / "run.json"));
    }
}

// A picture that Qt reads with a warning of libpng's (here a text chunk whose checksum
// is wrong, which libpng skips) is read all the same, and the warning, which is not the
// program's, stays off standard error.
TEST_F(BatchField, ThePictureReadersWarningsAreNotPrinted)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(qRgb(128, 128, 128));
    image.setText("Comment", "a chunk that libpng checks");
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    const fs::path clean = dir / "clean.png", damaged = dir / "damaged.png";
    std::ofstream(clean, std::ios::binary).write(png.constData(), png.size());
    // The chunk's checksum follows its type and its data.
    const qsizetype type = png.indexOf("tEXt");
    ASSERT_GE(type, 4);
    qsizetype length = 0;
    for (qsizetype i = type - 4; i < type; ++i)
        length = length << 8 | std::uint8_t(png[i]);
    png[type + 4 + length] = char(png[type + 4 + length] ^ 0x5a);
    std::ofstream(damaged, std::ios::binary).write(png.constData(), png.size());

    const std::string exact = "--exact --side 20 --eigen 2 --field-max 10 --field ";
    const Outcome o = Exec(exact + "'" + damaged.string() + "'");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, Exec(exact + "'" + clean.string() + "'").out);
}

// Qt would decode a cut-off BMP from whatever lies past its end; the field refuses it
// with the cause the wall import gives the same file, for any bit count.
TEST_F(BatchField, ACutOffBmpIsRefusedAsTheWallImportRefusesIt)
{
    const auto whole = bmpfile::Picture(
        30, 30, [](int x, int y) { return bmpfile::Rgb{std::uint8_t(x * 8), std::uint8_t(y * 8), 90}; });
    bmpfile::Layout deep;
    deep.bitCount = 32;
    const auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        const fs::path p = dir / name;
        EXPECT_TRUE(bmpfile::WriteFile(p.string(), bytes));
        return p.string();
    };
    const struct {
        std::string path, cause;
        bool bWallsToo; // the wall import reads it too, and gives the same cause
    } cases[] = {
        // 30 rows of 92 bytes from byte 54 end at byte 2814.
        {write("cut.bmp", std::vector<std::uint8_t>(whole.begin(), whole.end() - 100)),
         "cut off: its header gives 30 x 30 pixels, 2760 bytes of rows from byte 54 to byte 2814, the file has "
         "2714 bytes",
         true},
        {write("short.bmp", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 22)),
         "cut off: a BMP's two headers take 54 bytes, the file has 22 bytes", true},
        // 32 bits a pixel: 30 rows of 120 bytes, where the file holds the 92 of 24 bits.
        {write("deep.bmp", bmpfile::Picture(30, 30, [](int, int) { return bmpfile::Rgb{1, 2, 3}; }, deep)),
         "cut off: its header gives 30 x 30 pixels, 3600 bytes of rows from byte 54 to byte 3654, the file has "
         "2814 bytes",
         false},
    };
    const std::string exact = "--exact --side 31 --eigen 3 ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome field = Exec(exact + "--field '" + c.path + "' --field-max 10");
        EXPECT_EQ(field.code, 1);
        EXPECT_EQ(field.out, "");
        EXPECT_EQ(field.err, "veltrim-batch: --field: cannot read " + c.path + " as a picture: " + c.cause + "\n");
        if (c.bWallsToo) {
            EXPECT_EQ(Exec(exact + "--potential '" + c.path + "'").err,
                      "veltrim-batch: cannot import " + c.path + ": " + c.cause + "\n");
        }
    }
    // Whole, the same picture is a field.
    const Outcome o = Exec(exact + "--field '" + write("whole.bmp", whole) + "' --field-max 10");
    EXPECT_EQ(o.code, 0) << o.err;
}

TEST_F(BatchField, TheCertificateHoldsWithDeepWellsAndHugeBarriers)
{
    // Two deep wells and a barrier of 1e8 over a corner, on the sparse and sliced paths.
    const std::string v = "'-20000*exp(-((x-0.25)^2+(y-0.25)^2)/0.004) - 19990*exp(-((x-0.7)^2+(y-0.3)^2)/0.004)"
                          " + (x>0.8 && y>0.6 ? 1e8 : 0)'";
    // The wells differ in depth by only 10 in 20000, so their levels lie close together. The
    // barrier covers columns 40 to 49 of rows 0 to 19, 200 of the 2500 cells. The same field is
    // solved for 8 states, for 70, and for every level below 0.
    for (const char* what : {"--eigen 8", "--eigen 70", "--below 0"}) {
        SCOPED_TRACE(what);
        const Outcome o = Exec(std::string("--exact --side 50 ") + what + " --field-expr " + v + " --json " +
                               Path("run.json"));
        // Must stop the test on failure: each round writes the same run.json, and going on would
        // read the report of the round before.
        ASSERT_EQ(o.code, 0) << o.err;
        const QJsonObject exact = Report(dir / "run.json")["exact"].toObject();
        const QJsonObject cert = exact["certificate"].toObject();
        EXPECT_TRUE(cert["holds"].toBool());
        EXPECT_EQ(cert["count_below"].toInt(), cert["levels_below"].toInt());
        // Near its bottom the deeper well is about -20000 + 5e6 r^2, whose lowest oscillator level
        // lies 2 sqrt(5e6) / pi, about 1424, above the bottom. That is roughly -18600, so -10000
        // leaves ample room for the lattice's error.
        EXPECT_LT(exact["energies"].toArray()[0].toDouble(), -10000.0);
    }
}
