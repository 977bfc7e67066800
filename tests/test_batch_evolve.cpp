// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim-batch --evolve as a user runs it: the frame lines, the JSON report, the frames'
// .npy and the animation read back; a run continued from one of its frames with --start;
// and every refusal, one line with its exit code.
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/bmp_file.h"

namespace fs = std::filesystem;

namespace {

// A .npy of any element type, for the starts a user might hand over.
void WriteNpy(const fs::path& p, const char* descr, const std::string& shape, const void* data, std::size_t bytes,
              bool bFortran = false)
{
    std::string dict = std::string("{'descr': '") + descr + "', 'fortran_order': " + (bFortran ? "True" : "False") +
                       ", 'shape': " + shape + ", }";
    const std::size_t total = (10 + dict.size() + 1 + 63) / 64 * 64;
    dict.append(total - 10 - dict.size() - 1, ' ');
    dict += '\n';
    std::ofstream out(p, std::ios::binary);
    const char lead[8] = {'\x93', 'N', 'U', 'M', 'P', 'Y', 1, 0};
    out.write(lead, 8);
    const unsigned char len[2] = {static_cast<unsigned char>(dict.size() & 0xff),
                                  static_cast<unsigned char>(dict.size() >> 8)};
    out.write(reinterpret_cast<const char*>(len), 2);
    out << dict;
    out.write(static_cast<const char*>(data), std::streamsize(bytes));
}

struct Frames {
    std::string header;
    std::vector<std::complex<double>> values;
};

// A complex128 .npy as this program writes it: its header text and its values.
Frames ReadFrames(const fs::path& p)
{
    const std::string bytes = ReadAll(p);
    Frames f;
    if (bytes.size() < 10)
        return f;
    const std::size_t length = std::size_t(static_cast<unsigned char>(bytes[8])) |
                               std::size_t(static_cast<unsigned char>(bytes[9])) << 8;
    f.header = bytes.substr(10, length);
    const std::size_t count = (bytes.size() - 10 - length) / 16;
    f.values.resize(count);
    std::memcpy(f.values.data(), bytes.data() + 10 + length, count * 16);
    return f;
}

class BatchEvolve : public BatchRun {
protected:
    BatchEvolve() : BatchRun("veltrim_batch_evolve_") {}

    // A wall down the middle with a gap in it: x from 0.5 to 0.55, the gap at y 0.4 to 0.6.
    std::string WriteWalls()
    {
        bmpfile::WriteFile((dir / "walls.bmp").string(), bmpfile::Picture(40, 40, [](int x, int y) {
                               const bool wall = x >= 20 && x < 22 && !(y >= 16 && y < 24);
                               return wall ? bmpfile::kBlack : bmpfile::kWhite;
                           }));
        return Path("walls.bmp");
    }
};

const char* const kRun = "--evolve --side 40 --packet 0.25,0.5,12,0,0.08 --time 0.04 --frames 8";

} // namespace

TEST_F(BatchEvolve, FramesAsLinesJsonNpyAndAnimation)
{
    const std::string walls = WriteWalls();
    const Outcome o = Exec(std::string(kRun) + " --potential " + walls + " --json " + Path("run.json") +
                           " --frames-npy " + Path("frames.npy") + " --movie " + Path("run.gif"));
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");

    // One line a frame: k t norm energy x y.
    std::istringstream lines(o.out);
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::vector<double> v;
        for (double x; in >> x;)
            v.push_back(x);
        ASSERT_EQ(v.size(), 6u) << line;
        rows.push_back(v);
    }
    ASSERT_EQ(rows.size(), 9u);
    for (int k = 0; k <= 8; ++k) {
        EXPECT_EQ(rows[k][0], k);
        EXPECT_NEAR(rows[k][1], 0.005 * k, 1e-15);
        EXPECT_NEAR(rows[k][2], 1.0, 1e-10);
        EXPECT_NEAR(rows[k][3], rows[0][3], 1e-10 * rows[0][3]);
    }
    EXPECT_NEAR(rows[0][4], 0.25, 0.01); // moving right, towards the gap
    EXPECT_GT(rows[4][4], rows[0][4] + 0.05);

    // The report: the run's parameters and the same frames.
    QFile file(QString::fromStdString((dir / "run.json").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root["side"].toInt(), 40);
    EXPECT_EQ(root["steps"].toInt(), 8);
    EXPECT_DOUBLE_EQ(root["time"].toDouble(), 0.04);
    EXPECT_DOUBLE_EQ(root["packet"].toObject()["sigma"].toDouble(), 0.08);
    EXPECT_TRUE(root["start"].isNull());
    EXPECT_EQ(root["frames_npy"].toString(), "frames.npy");
    EXPECT_EQ(root["movie"].toString(), "run.gif");
    EXPECT_EQ(root["propagator"].toObject()["method"].toString(), "chebyshev");
    EXPECT_LT(root["propagator"].toObject()["error_bound"].toDouble(), 1e-13);
    const QJsonArray frames = root["frames"].toArray();
    ASSERT_EQ(frames.size(), 9);
    for (int k = 0; k <= 8; ++k) {
        const QJsonObject f = frames[k].toObject();
        EXPECT_DOUBLE_EQ(f["t"].toDouble(), rows[k][1]);
        EXPECT_DOUBLE_EQ(f["norm"].toDouble(), rows[k][2]);
        EXPECT_DOUBLE_EQ(f["energy"].toDouble(), rows[k][3]);
        EXPECT_DOUBLE_EQ(f["x"].toDouble(), rows[k][4]);
        EXPECT_DOUBLE_EQ(f["y"].toDouble(), rows[k][5]);
    }

    // The frames: complex128, (F + 1, N, N), zero in walls, each of the norm reported.
    const Frames npy = ReadFrames(dir / "frames.npy");
    EXPECT_NE(npy.header.find("'descr': '<c16'"), std::string::npos) << npy.header;
    EXPECT_NE(npy.header.find("'shape': (9, 40, 40)"), std::string::npos) << npy.header;
    ASSERT_EQ(npy.values.size(), 9u * 40 * 40);
    for (int k = 0; k <= 8; ++k) {
        double norm = 0.0;
        for (int cell = 0; cell < 1600; ++cell) {
            const std::complex<double> v = npy.values[std::size_t(k) * 1600 + cell];
            norm += std::norm(v);
            const int r = cell / 40, c = cell % 40, y = 39 - r; // the picture's rows run up
            if (c >= 20 && c < 22 && !(y >= 16 && y < 24)) {
                EXPECT_EQ(v, std::complex<double>(0.0, 0.0)) << k << " " << cell;
            }
        }
        EXPECT_NEAR(norm, rows[k][2], 1e-13);
    }

    // The animation: every frame, looping, walls in gray, the time's white box in a corner.
    QImageReader reader(QString::fromStdString((dir / "run.gif").string()));
    EXPECT_EQ(reader.format(), "gif");
    EXPECT_EQ(reader.imageCount(), 9);
    EXPECT_EQ(reader.loopCount(), -1); // for ever
    QImage first;
    ASSERT_TRUE(reader.read(&first));
    EXPECT_EQ(first.width(), 480); // 12 pixels a cell
    EXPECT_EQ(first.height(), 480);
    EXPECT_EQ(QColor(first.pixel(20 * 12 + 6, 5 * 12)).red(), 0x8c); // the wall
    EXPECT_EQ(first.pixel(5, 5) & 0xffffff, 0xffffffu);               // the label's box
    // Bright where the packet is, black far from it.
    const QColor centre(first.pixel(int(0.25 * 41 * 12), 20 * 12));
    EXPECT_GT(std::max({centre.red(), centre.green(), centre.blue()}), 200);
    EXPECT_EQ(first.pixel(470, 470) & 0xffffff, 0u);
    int read = 1;
    for (QImage next; reader.read(&next);)
        ++read;
    EXPECT_EQ(read, 9);
}

// A run taken up again from one of its frames ends where the whole run ends; a user's
// start that is not normalised is normalised on the free cells.
TEST_F(BatchEvolve, StartFromAFrame)
{
    const std::string walls = WriteWalls();
    ASSERT_EQ(Exec(std::string(kRun) + " --potential " + walls + " --frames-npy " + Path("all.npy")).code, 0);
    const Frames all = ReadFrames(dir / "all.npy");
    ASSERT_EQ(all.values.size(), 9u * 1600);
    // Frame 5, tripled, in walls a stray value that must be ignored.
    std::vector<std::complex<double>> five(all.values.begin() + 5 * 1600, all.values.begin() + 6 * 1600);
    for (auto& v : five)
        v *= 3.0;
    five[20] = 7.0; // row 0, column 20: a wall
    WriteNpy(dir / "five.npy", "<c16", "(40, 40)", five.data(), five.size() * 16);
    // The same in Fortran order (down the columns), and in single precision.
    std::vector<std::complex<double>> columns(five.size());
    std::vector<std::complex<float>> single(five.size());
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 40; ++c) {
            columns[std::size_t(c) * 40 + r] = five[std::size_t(r) * 40 + c];
            single[std::size_t(r) * 40 + c] = std::complex<float>(five[std::size_t(r) * 40 + c]);
        }
    WriteNpy(dir / "columns.npy", "<c16", "(40, 40)", columns.data(), columns.size() * 16, true);
    WriteNpy(dir / "single.npy", "<c8", "(40, 40)", single.data(), single.size() * 8);
    const struct {
        const char* file;
        double tolerance;
    } starts[] = {{"five.npy", 1e-11}, {"columns.npy", 1e-11}, {"single.npy", 1e-6}};
    for (const auto& start : starts) {
        const Outcome o = Exec("--evolve --side 40 --potential " + walls + " --start " + Path(start.file) +
                               " --time 0.015 --frames 3 --frames-npy " + Path("rest.npy"));
        ASSERT_EQ(o.code, 0) << start.file << ": " << o.err;
        const Frames rest = ReadFrames(dir / "rest.npy");
        ASSERT_EQ(rest.values.size(), 4u * 1600) << start.file;
        double worst = 0.0;
        for (int k = 0; k <= 3; ++k)
            for (int cell = 0; cell < 1600; ++cell)
                worst = std::max(worst, std::abs(rest.values[std::size_t(k) * 1600 + cell] -
                                                 all.values[std::size_t(k + 5) * 1600 + cell]));
        EXPECT_LT(worst, start.tolerance) << start.file;
    }
}

TEST_F(BatchEvolve, BadInputIsOneLineWithItsExitCode)
{
    const std::string walls = WriteWalls();
    std::vector<double> real(1600, 1.0);
    WriteNpy(dir / "real.npy", "<f8", "(40, 40)", real.data(), real.size() * 8);
    std::vector<std::complex<double>> small(900, 1.0);
    WriteNpy(dir / "small.npy", "<c16", "(30, 30)", small.data(), small.size() * 16);
    std::vector<std::complex<double>> walled(1600, 0.0);
    walled[20] = 1.0; // only on a wall
    WriteNpy(dir / "walled.npy", "<c16", "(40, 40)", walled.data(), walled.size() * 16);
    std::vector<std::complex<double>> cut(100, 1.0);
    WriteNpy(dir / "cut.npy", "<c16", "(40, 40)", cut.data(), cut.size() * 16);
    std::ofstream(dir / "text.npy") << "not numbers";

    const std::string base = "--evolve --side 40 --potential " + walls + " ";
    const struct {
        std::string args;
        int code;
        const char* says;
    } cases[] = {
        {base + "--packet 0.52,0.2,0,0,0.05 --time 1 --frames 2", 2, "--packet's centre (0.52, 0.2) lies in a wall"},
        {base + "--packet 1.5,0.5,0,0,0.05 --time 1 --frames 2", 2, "--packet's centre must lie inside the unit square"},
        {base + "--packet 0,0.5,0,0,0.05 --time 1 --frames 2", 2, "--packet's centre must lie inside the unit square"},
        {base + "--packet 0.2,0.5,0,0,0 --time 1 --frames 2", 2, "--packet's sigma must be positive"},
        {base + "--packet 0.2,0.5,0,0,-1 --time 1 --frames 2", 2, "--packet's sigma must be positive"},
        {base + "--packet 0.2,0.5,0,0 --time 1 --frames 2", 2, "--packet needs five numbers x0,y0,kx,ky,sigma"},
        {base + "--packet 0.2,0.5,a,0,0.1 --time 1 --frames 2", 2, "--packet needs five numbers x0,y0,kx,ky,sigma"},
        {base + "--packet 0.2,0.5,0,0,0.1 --time 0 --frames 2", 2, "--time must be from -1e6 to 1e6 and not 0"},
        {base + "--packet 0.2,0.5,0,0,0.1 --time 2e6 --frames 2", 2, "--time must be from -1e6 to 1e6 and not 0"},
        {base + "--packet 0.2,0.5,0,0,0.1 --time soon --frames 2", 2, "--time needs a number"},
        {base + "--packet 0.2,0.5,0,0,0.1 --time 1 --frames 0", 2, "--frames must be a whole number from 1 to 1000000"},
        {base + "--packet 0.2,0.5,0,0,0.1 --time 1 --frames 2.5", 2, "--frames needs a whole number, not '2.5'"},
        {base + "--packet 0.2,0.5,0,0,0.1 --time 1", 2, "--frames is required with --evolve"},
        {base + "--packet 0.2,0.5,0,0,0.1 --frames 2", 2, "--time is required with --evolve"},
        {base + "--time 1 --frames 2", 2, "--evolve needs where to start"},
        {base + "--packet 0.2,0.5,0,0,0.1 --start x.npy --time 1 --frames 2", 2, "--packet and --start are two starts"},
        {base + "--packet 0.2,0.5,0,0,0.1 --time 1 --frames 20000 --movie " + Path("m.gif"), 2, "--movie draws at most 10001 frames"},
        {base + "--packet 0.2,0.5,0,0,0.1 --time 1 --frames 2 --movie " + Path("m.png"), 2, "--movie writes an animated GIF"},
        {base + "--packet 0.2,0.5,0,0,0.1 --time 1 --frames 2 --exact", 2, "--exact does not go with --evolve"},
        {"--evolve --side 2 --packet 0.2,0.5,0,0,0.1 --time 1 --frames 2", 2, "--side must be from 3 to 2048 with --evolve"},
        {"--side 40 --packet 0.2,0.5,0,0,0.1 --time 1 --frames 2", 2, "--packet needs --evolve"},
        {base + "--start " + Path("real.npy") + " --time 1 --frames 2", 1, "is not a complex array"},
        {base + "--start " + Path("small.npy") + " --time 1 --frames 2", 1, "has the shape (30, 30), not (40, 40)"},
        {base + "--start " + Path("walled.npy") + " --time 1 --frames 2", 1, "is zero on every free cell"},
        {base + "--start " + Path("cut.npy") + " --time 1 --frames 2", 1, "is cut off"},
        {base + "--start " + Path("text.npy") + " --time 1 --frames 2", 1, "is not a .npy file"},
        {base + "--start " + Path("none.npy") + " --time 1 --frames 2", 1, "cannot read"},
    };
    for (const auto& c : cases) {
        const Outcome o = Exec(c.args);
        EXPECT_EQ(o.code, c.code) << c.args << ": " << o.err;
        EXPECT_EQ(o.err.rfind("veltrim-batch: ", 0), 0u) << c.args << ": " << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.args << ": " << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << c.args << ": " << o.err;
        EXPECT_EQ(o.out, "") << c.args;
    }
    // Nothing was written for the refused runs.
    EXPECT_FALSE(fs::exists(dir / "m.gif"));
    EXPECT_FALSE(fs::exists(dir / "m.png"));
}

// The outputs as every output of the program: checked before the first frame, standard
// output for one of them (the frame lines then go to standard error).
TEST_F(BatchEvolve, OutputsCheckedFirstAndStandardOutput)
{
    const Outcome missing = Exec(std::string(kRun) + " --movie " + Path("no/such/folder/m.gif"));
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("cannot write"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, ""); // no frame was computed

    const Outcome two = Exec(std::string(kRun) + " --movie - --frames-npy -");
    EXPECT_EQ(two.code, 2);
    EXPECT_NE(two.err.find("both name standard output"), std::string::npos) << two.err;

    const Outcome piped = Exec(std::string(kRun) + " --frames-npy -");
    ASSERT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(piped.out.rfind("\x93NUMPY", 0), 0u);
    EXPECT_NE(piped.out.find("'descr': '<c16'"), std::string::npos);
    EXPECT_EQ(piped.out.size(), 128u + 9u * 40 * 40 * 16);
    EXPECT_EQ(piped.err.rfind("0 0 1", 0), 0u) << piped.err; // the frame lines
}

// A potential from a formula moves the packet as its force says: V = -g x pushes it
// along x, <x> = x0 + (g / pi^2) t^2 (Ehrenfest; p grows as g t, the speed is 2p/pi^2),
// and <H_E> with V in it is kept.
TEST_F(BatchEvolve, PotentialPushesThePacket)
{
    const double g = 2000.0, t = 0.02;
    const Outcome o = Exec("--evolve --side 120 --packet 0.5,0.5,0,0,0.05 --time 0.02 --frames 4 --field-expr "
                           "'-2000*x' --json " + Path("push.json") + " --potential-out " + Path("v.npy"));
    ASSERT_EQ(o.code, 0) << o.err;
    QFile file(QString::fromStdString((dir / "push.json").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(root["field"].toObject()["expression"].toString(), "-2000*x");
    const QJsonArray frames = root["frames"].toArray();
    ASSERT_EQ(frames.size(), 5);
    const double x0 = frames[0].toObject()["x"].toDouble();
    const double moved = frames[4].toObject()["x"].toDouble() - x0;
    const double kPi = 3.14159265358979323846;
    EXPECT_NEAR(x0, 0.5, 1e-9);
    EXPECT_NEAR(moved, g / (kPi * kPi) * t * t, 0.03 * moved); // the lattice's 2 %
    const double e0 = frames[0].toObject()["energy"].toDouble();
    EXPECT_NEAR(e0, -g * 0.5 + 1.0 / (2.0 * kPi * kPi * 0.05 * 0.05), 2.0); // V at x0 and the spread
    EXPECT_NEAR(frames[4].toObject()["energy"].toDouble(), e0, 1e-10 * std::fabs(e0));
    const std::string v = ReadAll(dir / "v.npy");
    EXPECT_NE(v.find("'shape': (120, 120)"), std::string::npos);
}

// A magnetic field circles the packet clockwise (F > 0) on its cyclotron orbit: a quarter
// period on from the top of the circle, moving right, it is at the circle's right, and
// after the period pi^2/(2F) back at its start, on the radius k/(2F). The report names the
// field and the tube (in a corner, its cut clear of the orbit); --tesla with --length is
// the same field in flux quanta, F = B L^2 e/h.
TEST_F(BatchEvolve, MagneticFieldCirclesThePacket)
{
    const double kPi = 3.14159265358979323846;
    const double flux = 20.0, period = kPi * kPi / (2.0 * flux), radius = 6.0 / (2.0 * flux);
    char time[40];
    std::snprintf(time, sizeof time, "%.17g", period);
    const Outcome o = Exec(std::string("--evolve --side 120 --packet 0.5,0.65,6,0,0.09 --frames 4 --time ") + time +
                           " --flux 20 --flux-tube 0.05,0.95,0.5 --json " + Path("orbit.json"));
    ASSERT_EQ(o.code, 0) << o.err;
    QFile file(QString::fromStdString((dir / "orbit.json").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject magnetic = root["magnetic"].toObject();
    EXPECT_EQ(magnetic["flux"].toDouble(), 20.0);
    EXPECT_TRUE(magnetic["tesla"].isNull());
    const QJsonArray tubes = magnetic["tubes"].toArray();
    ASSERT_EQ(tubes.size(), 1);
    EXPECT_EQ(tubes[0].toObject()["flux"].toDouble(), 0.5);
    // (0.05, 0.95) is nearest the centre of the plaquette from cell (5, 5), at 6.5/121 from
    // the corner each way.
    const QJsonArray plaquette = tubes[0].toObject()["plaquette"].toArray();
    ASSERT_EQ(plaquette.size(), 2);
    EXPECT_EQ(plaquette[0].toInt(), 5);
    EXPECT_EQ(plaquette[1].toInt(), 5);
    const QJsonArray frames = root["frames"].toArray();
    ASSERT_EQ(frames.size(), 5);
    auto at = [&](int k, const char* c) { return frames[k].toObject()[c].toDouble(); };
    const struct {
        int frame;
        double x, y;
    } expected[] = {{0, 0.5, 0.65}, {1, 0.5 + radius, 0.5}, {2, 0.5, 0.5 - radius}, {3, 0.5 - radius, 0.5}, {4, 0.5, 0.65}};
    for (const auto& e : expected) {
        EXPECT_NEAR(at(e.frame, "x"), e.x, 0.03 * radius) << e.frame;
        EXPECT_NEAR(at(e.frame, "y"), e.y, 0.03 * radius) << e.frame;
        EXPECT_NEAR(at(e.frame, "norm"), 1.0, 1e-12) << e.frame;
        EXPECT_NEAR(at(e.frame, "energy"), at(0, "energy"), 1e-11 * at(0, "energy")) << e.frame;
    }

    // No field: "magnetic" is null.
    const Outcome plain = Exec(std::string(kRun) + " --json " + Path("plain.json"));
    ASSERT_EQ(plain.code, 0) << plain.err;
    QFile plainFile(QString::fromStdString((dir / "plain.json").string()));
    ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
    const QJsonObject plainRoot = QJsonDocument::fromJson(plainFile.readAll()).object();
    EXPECT_TRUE(plainRoot.contains("magnetic"));
    EXPECT_TRUE(plainRoot["magnetic"].isNull());

    // 2 T through a square of 100 nm: 4.8359... quanta, the same lines as --flux with them.
    const std::string start = "--evolve --side 40 --packet 0.5,0.6,4,0,0.1 --time 0.05 --frames 2";
    const Outcome tesla = Exec(start + " --tesla 2 --length 100nm --json " + Path("tesla.json"));
    ASSERT_EQ(tesla.code, 0) << tesla.err;
    QFile teslaFile(QString::fromStdString((dir / "tesla.json").string()));
    ASSERT_TRUE(teslaFile.open(QIODevice::ReadOnly));
    const QJsonObject teslaMagnetic = QJsonDocument::fromJson(teslaFile.readAll()).object()["magnetic"].toObject();
    EXPECT_EQ(teslaMagnetic["tesla"].toDouble(), 2.0);
    const double quanta = teslaMagnetic["flux"].toDouble();
    EXPECT_NEAR(quanta, 2.0 * 1e-14 * 1.602176634e-19 / 6.62607015e-34, 1e-12 * quanta); // e and h exact
    char given[40];
    std::snprintf(given, sizeof given, "%.17g", quanta);
    const Outcome same = Exec(start + " --flux " + given);
    ASSERT_EQ(same.code, 0) << same.err;
    EXPECT_EQ(same.out, tesla.out);
}
