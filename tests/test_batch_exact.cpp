// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim-batch --exact as a user runs it: the exact line, the .npy and JSON files read
// back, the pictures, the iteration beside the exact energies, and its refusals.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exact/lowest_states.h"
#include "support/batch_run.h"
#include "support/bmp_file.h"

using namespace veltrim::detail;

namespace fs = std::filesystem;

namespace {

class BatchExact : public BatchRun {
protected:
    BatchExact() : BatchRun("veltrim_batch_exact_") {}

    // Black on the left third and in a block right of the middle: walls there.
    fs::path WriteBmp()
    {
        const fs::path p = dir / "walls.bmp";
        bmpfile::WriteFile(p.string(), bmpfile::Picture(40, 40, [](int x, int y) {
                               const bool wall = x < 13 || (x >= 24 && x < 28 && y >= 10 && y < 22);
                               return wall ? bmpfile::kBlack : bmpfile::kWhite;
                           }));
        return p;
    }

    // A white ellipse on black, off centre: its lowest states stand well apart.
    fs::path WriteEllipse()
    {
        const fs::path p = dir / "ellipse.bmp";
        bmpfile::WriteFile(p.string(), bmpfile::Picture(60, 60, [](int x, int y) {
                               const double dx = (x - 27) / 27.0, dy = (y - 31) / 19.0;
                               return dx * dx + dy * dy < 1.0 ? bmpfile::kWhite : bmpfile::kBlack;
                           }));
        return p;
    }
};

// The states as the solver gives them, for comparison with what the files hold.
ExactStates Solve(int side, int k)
{
    LatticeWalls w;
    w.side = side;
    w.wall.assign(std::size_t(side) * side, 0);
    ExactOptions opt;
    opt.states = k;
    ExactStates s;
    EXPECT_EQ(ComputeLowestStates(w, opt, s), ExactResult::Ok);
    return s;
}

} // namespace

TEST_F(BatchExact, PrintsTheExactLineAndWritesTheStatesAsNpy)
{
    const Outcome o = Exec("--exact --side 90 --eigen 4 --vectors " + Path("states.npy"));
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, ""); // no progress off a terminal
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 1u) << o.out;
    const ExactStates s = Solve(90, 4);
    EXPECT_EQ(Numbers(lines[0], "exact"), s.energy); // %.17g reads back exactly

    const std::string npy = ReadAll(dir / "states.npy");
    ASSERT_GE(npy.size(), 10u);
    EXPECT_EQ(npy.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
    const std::size_t headerLen = std::size_t(std::uint8_t(npy[8])) | (std::size_t(std::uint8_t(npy[9])) << 8);
    const std::string header = npy.substr(10, headerLen);
    EXPECT_EQ((10 + headerLen) % 64, 0u);
    EXPECT_EQ(header.back(), '\n');
    EXPECT_EQ(header.rfind("{'descr': '<f8', 'fortran_order': False, 'shape': (4, 90, 90), }", 0), 0u) << header;
    ASSERT_EQ(npy.size(), 10 + headerLen + 4 * 90 * 90 * sizeof(double));
    std::vector<double> data(4 * 90 * 90);
    std::memcpy(data.data(), npy.data() + 10 + headerLen, data.size() * sizeof(double));
    EXPECT_EQ(data, s.vectors);
    // Row 0 is the top row: the lowest state is symmetric, so its first row and last
    // row agree, and its largest component (the centre) is positive.
    EXPECT_NEAR(data[0 * 90 + 45], data[89 * 90 + 45], 1e-12);
    EXPECT_GT(data[45 * 90 + 45], 0.0);
    EXPECT_TRUE(fs::is_empty(dir / "err") && !fs::exists(dir / "states.npy.tmp"));
}

TEST_F(BatchExact, JsonHoldsTheWholeRunAndTheIterationMeetsTheExactEnergies)
{
    const fs::path bmp = WriteEllipse();
    const Outcome o = Exec("--exact --side 71 --eigen 5 --passes 40 --color gray --potential '" + bmp.string() +
                           "' --json " + Path("run.json"));
    ASSERT_EQ(o.code, 0) << o.err;
    const std::vector<std::string> lines = Lines(o.out);
    ASSERT_EQ(lines.size(), 42u);
    const std::vector<double> exact = Numbers(lines.back(), "exact");
    ASSERT_EQ(exact.size(), 5u);
    // The pass lines come first, as without --exact. By the last pass the three lowest
    // states have converged (the next two converge more slowly, towards the sixth), as
    // far as the single-precision inverse lets them: to about 1e-8 of their energy.
    const std::vector<double> last = Numbers(lines[40], "40");
    for (int e = 0; e < 3; ++e)
        EXPECT_NEAR(last[e], exact[e], 1e-7 * exact[e]) << "state " << e;

    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(dir / "run.json")));
    ASSERT_TRUE(doc.isObject());
    const QJsonObject root = doc.object();
    EXPECT_EQ(root["side"].toInt(), 71);
    EXPECT_EQ(root["eigen"].toInt(), 5);
    EXPECT_EQ(root["passes"].toInt(), 40);
    EXPECT_EQ(root["color"].toString(), "gray");
    EXPECT_EQ(root["potential"].toString().toStdString(), bmp.string());
    const QJsonArray passes = root["pass_energies"].toArray();
    ASSERT_EQ(passes.size(), 41);
    for (int e = 0; e < 5; ++e)
        EXPECT_EQ(passes[40].toArray()[e].toDouble(), last[e]);
    const QJsonObject ex = root["exact"].toObject();
    ASSERT_EQ(ex["energies"].toArray().size(), 5);
    for (int e = 0; e < 5; ++e) {
        EXPECT_EQ(ex["energies"].toArray()[e].toDouble(), exact[e]);
        EXPECT_LT(ex["residuals"].toArray()[e].toDouble(), 1e-8);
        EXPECT_GT(ex["eigenvalues"].toArray()[e].toDouble(), 0.0);
    }
}

TEST_F(BatchExact, WithoutExactTheVectorsAreTheLastPass)
{
    const Outcome o = Exec("--side 30 --eigen 3 --passes 2 --vectors " + Path("pass.npy") + " --json " +
                           Path("pass.json"));
    ASSERT_EQ(o.code, 0) << o.err;
    const std::string npy = ReadAll(dir / "pass.npy");
    const std::size_t headerLen = std::size_t(std::uint8_t(npy[8])) | (std::size_t(std::uint8_t(npy[9])) << 8);
    ASSERT_EQ(npy.size(), 10 + headerLen + 3 * 900 * sizeof(double));
    for (int e = 0; e < 3; ++e) {
        const double* v = reinterpret_cast<const double*>(npy.data() + 10 + headerLen) + e * 900;
        double norm2 = 0.0, largest = 0.0;
        for (int i = 0; i < 900; ++i) {
            norm2 += v[i] * v[i];
            if (std::fabs(v[i]) > std::fabs(largest))
                largest = v[i];
        }
        EXPECT_NEAR(norm2, 1.0, 1e-12);
        EXPECT_GT(largest, 0.0);
    }
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(dir / "pass.json"))).object();
    EXPECT_TRUE(root["exact"].isNull());
    EXPECT_TRUE(root["potential"].isNull());
    EXPECT_EQ(root["pass_energies"].toArray().size(), 3);
}

TEST_F(BatchExact, PicturesOfTheExactStates)
{
    // A window lattice: the window's picture, panels painted from the exact states.
    ASSERT_EQ(Exec("--exact --side 40 --eigen 3 --png " + Path("small.png")).code, 0);
    QImage small(QString::fromStdString((dir / "small.png").string()));
    ASSERT_FALSE(small.isNull());
    EXPECT_EQ(small.size(), QSize(1000, 700));
    // Cell (20, 20) of panel 0 (4 pixels a cell) is the bright centre of the lowest state.
    EXPECT_NE(small.pixel(10 + 4 * 20 + 1, 20 + 4 * 20 + 1), qRgb(128, 128, 128));
    EXPECT_EQ(small.pixel(899, 599), qRgb(128, 128, 128));

    // Beyond it: a grid of panels of 2 pixels a cell (200 x 200), five to a row, under a
    // strip with the colour bar, each with its title above it, on white.
    ASSERT_EQ(Exec("--exact --side 100 --eigen 7 --color gray --png " + Path("grid.png")).code, 0);
    QImage grid(QString::fromStdString((dir / "grid.png").string()));
    ASSERT_FALSE(grid.isNull());
    EXPECT_EQ(grid.size(), QSize(10 + 5 * 210, 78 + 2 * 232));
    EXPECT_EQ(grid.pixel(5, 75), qRgb(255, 255, 255));
    const int top = 78 + 22; // panel 0's first row
    const QRgb centre = grid.pixel(10 + 100, top + 100);
    EXPECT_EQ(qRed(centre), qGreen(centre));
    EXPECT_GT(qRed(centre), 240); // the lowest state's largest value, at full gray
    // Both pixels of a cell are alike; the title above panel 0 has ink.
    EXPECT_EQ(grid.pixel(10 + 60, top + 60), grid.pixel(10 + 61, top + 61));
    bool ink = false;
    for (int y = top - 20; y < top - 2; ++y)
        for (int x = 10; x < 120; ++x)
            ink = ink || grid.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_TRUE(ink);
    // Nothing clips: white only at each state's largest value.
    int white = 0;
    for (int y = top; y < top + 200; ++y)
        for (int x = 10; x < 210; ++x)
            white += grid.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_LT(white, 200 * 200 / 100);
}

TEST_F(BatchExact, ThePotentialIsSampledOntoAnySideByTheWindowsRule)
{
    const fs::path bmp = WriteBmp();
    const Outcome o = Exec("--exact --side 120 --eigen 2 --potential '" + bmp.string() + "' --vectors " +
                           Path("w.npy"));
    ASSERT_EQ(o.code, 0) << o.err;
    const std::string npy = ReadAll(dir / "w.npy");
    const std::size_t headerLen = std::size_t(std::uint8_t(npy[8])) | (std::size_t(std::uint8_t(npy[9])) << 8);
    const double* v = reinterpret_cast<const double*>(npy.data() + 10 + headerLen);
    // The walled left third holds (almost) nothing of the lowest state.
    double left = 0.0;
    for (int r = 0; r < 120; ++r)
        for (int c = 0; c < 38; ++c)
            left += v[r * 120 + c] * v[r * 120 + c];
    EXPECT_LT(left, 1e-6);

    const fs::path missing = dir / "no such %s file.bmp";
    const Outcome bad = Exec("--exact --side 120 --eigen 2 --potential '" + missing.string() + "'");
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "veltrim-batch: cannot import " + missing.string() + ": no such file\n");

    std::vector<std::uint8_t> header(20, 'B');
    header[1] = 'M';
    bmpfile::WriteFile((dir / "short.bmp").string(), header);
    const Outcome cut = Exec("--exact --side 500 --eigen 2 --potential " + Path("short.bmp"));
    EXPECT_EQ(cut.code, 1);
    EXPECT_EQ(cut.err, "veltrim-batch: cannot import " + (dir / "short.bmp").string() +
                           ": cut off: a BMP's two headers take 54 bytes, the file has 20 bytes\n");
}

TEST_F(BatchExact, AFailedWriteSaysSoAndLeavesNothingBehind)
{
    for (const char* option : {"--vectors", "--json"}) {
        SCOPED_TRACE(option);
        const std::string target = (dir / "no-folder" / "out").string();
        const Outcome o = Exec(std::string("--exact --side 20 --eigen 2 ") + option + " '" + target + "'");
        EXPECT_EQ(o.code, 1);
        EXPECT_NE(o.err.find("veltrim-batch: cannot write " + target + ": "), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    }
    // An existing file is replaced whole; nothing of the temporary file is left.
    const fs::path npy = dir / "keep.npy";
    std::ofstream(npy) << "old";
    ASSERT_EQ(Exec("--exact --side 20 --eigen 2 --vectors '" + npy.string() + "'").code, 0);
    EXPECT_NE(ReadAll(npy), "old");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        files += entry.path().filename().string().rfind("keep.npy", 0) == 0;
    EXPECT_EQ(files, 1);
}

TEST_F(BatchExact, RangesWidenOnlyWithExact)
{
    for (const char* args : {"--side 40 --eigen 3 --passes 3", "--side 30 --eigen 7 --passes 3",
                             "--exact --side 2 --eigen 1", "--exact --side 2049 --eigen 3",
                             "--exact --side 30 --eigen 0", "--exact --side 30 --eigen 20001",
                             "--exact --side 40 --eigen 3 --passes 3", "--exact --side 30 --eigen 7 --passes 3",
                             "--exact --side 4 --eigen 17", "--exact --eigen 3", "--exact --side 30",
                             "--exact --side 30 --eigen 3 --vectors", "--exact --side 30 --eigen 3 --json ''",
                             // Ranges instead of K, and the joining of slices.
                             "--side 30 --below 5", "--exact --side 30 --below", "--exact --side 30 --below nan",
                             "--exact --side 30 --eigen 3 --below 5", "--exact --side 30 --below 5 --slice 1 2",
                             "--exact --side 30 --slice 5 1", "--exact --side 30 --slice 1 x",
                             "--exact --side 30 --slice 1", "--exact --side 30 --below 9 --png x.png",
                             "--exact --side 30 --eigen 65 --png x.png", "--side 30 --eigen 3 --passes 3 --statistics x",
                             "--exact --side 30 --slice 1 9 --statistics x",
                             "--merge", "--merge a.json --side 30", "--merge a.json --exact"}) {
        const Outcome o = Exec(args);
        EXPECT_EQ(o.code, 2) << args;
        EXPECT_EQ(o.out, "") << args;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << args << ": " << o.err;
    }
    const Outcome widest = Exec("--exact --side 3 --eigen 9");
    EXPECT_EQ(widest.code, 0) << widest.err;
    EXPECT_EQ(Numbers(widest.out, "exact").size(), 9u);
}

TEST_F(BatchExact, WallsCarryNoStateAndEveryAnswerCarriesItsCertificate)
{
    // A 6 x 6 white opening in a black 40 x 40 picture: 36 free cells on a 40 x 40 lattice.
    const fs::path opening = dir / "opening.bmp";
    bmpfile::WriteFile(opening.string(), bmpfile::Picture(40, 40, [](int x, int y) {
                           return x >= 10 && x < 16 && y >= 20 && y < 26 ? bmpfile::kWhite : bmpfile::kBlack;
                       }));
    const Outcome o = Exec("--exact --side 40 --eigen 30 --potential '" + opening.string() + "' --json " +
                           Path("run.json"));
    ASSERT_EQ(o.code, 0) << o.err;
    const std::vector<double> energies = Numbers(o.out, "exact");
    ASSERT_EQ(energies.size(), 30u);
    // The opening's own levels, 4 - 2cos(p pi/7) - 2cos(q pi/7), far beyond lambda = 4
    // where a wall cell's state would sit.
    std::vector<double> box;
    for (int p = 1; p <= 6; ++p)
        for (int q = 1; q <= 6; ++q)
            box.push_back(4.0 - 2.0 * std::cos(p * M_PI / 7) - 2.0 * std::cos(q * M_PI / 7));
    std::sort(box.begin(), box.end());
    for (int e = 0; e < 30; ++e)
        EXPECT_NEAR(energies[e], EnergyOfLambda(box[e], 40), 1e-9 * energies[e]) << "state " << e;

    QJsonParseError error{};
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(dir / "run.json")), &error)
                                 .object()["exact"]
                                 .toObject();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(root["free_cells"].toInt(), 36);
    const QJsonObject cert = root["certificate"].toObject();
    EXPECT_TRUE(cert["holds"].toBool());
    const int below = cert["count_below"].toInt();
    EXPECT_EQ(cert["levels_below"].toInt(), below);
    EXPECT_GE(below, 30);
    EXPECT_EQ(below, int(std::lower_bound(box.begin(), box.end(), cert["shift"].toDouble() / EnergyOfLambda(1.0, 40)) -
                         box.begin()));
    EXPECT_GT(cert["shift"].toDouble(), energies.back());
    EXPECT_GE(cert["level_copies"].toInt(), 1);

    // More states than free cells is a usage error that names their number; a lattice
    // all walls has nothing to solve. One line each, nothing on standard output.
    const fs::path black = dir / "black.bmp";
    bmpfile::WriteFile(black.string(), bmpfile::Picture(20, 20, [](int, int) { return bmpfile::kBlack; }));
    struct Refusal {
        std::string args;
        int code;
        const char* says;
    };
    const Refusal refusals[] = {
        {"--exact --side 40 --eigen 37 --potential '" + opening.string() + "'", 2,
         "veltrim-batch: --eigen 37 is more than the 36 free cells of the lattice"},
        {"--exact --side 30 --eigen 1 --potential '" + black.string() + "'", 1,
         "veltrim-batch: the lattice has no free cell: every cell is a wall"},
    };
    for (const Refusal& r : refusals) {
        const Outcome bad = Exec(r.args);
        EXPECT_EQ(bad.code, r.code) << r.args;
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err.rfind(r.says, 0), 0u) << bad.err;
        EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1) << bad.err;
    }
}

namespace {

QJsonObject Report(const fs::path& p)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(p))).object();
}

// The values of a .npy written by the program: everything after its header.
std::string NpyValues(const fs::path& p)
{
    const std::string bytes = ReadAll(p);
    const std::size_t header = std::size_t(std::uint8_t(bytes[8])) + 256 * std::size_t(std::uint8_t(bytes[9])) + 10;
    return bytes.substr(header);
}

} // namespace

// A spectrum cut into slices run as separate processes, then merged: the same levels and
// counts as one run, the slices' states one after another, and joins that do not meet
// refused with the energies named.
// The levels and the report are the same under any budget that holds a slice; one that
// cannot is refused at once with the least that would do, and that one runs.
TEST_F(BatchExact, AMemoryBudgetChangesNothingButIsNotTooSmall)
{
    const std::string run = "--exact --side 80 --below 300 --threads 3";
    const Outcome plain = Exec(run + " --json " + Path("plain.json"));
    ASSERT_EQ(plain.code, 0) << plain.err;
    ASSERT_GT(Numbers(plain.out, "exact").size(), 100u);
    const Outcome small = Exec(run + " --memory 1M --json " + Path("small.json"));
    EXPECT_EQ(small.code, 1);
    EXPECT_EQ(small.out, "");
    EXPECT_FALSE(fs::exists(dir / "small.json"));
    const std::string says = "veltrim-batch: --memory cannot hold one slice (one slice with what all slices share needs ";
    ASSERT_EQ(small.err.rfind(says, 0), 0u) << small.err;
    const std::size_t at = small.err.find("the least that would do is --memory ");
    ASSERT_NE(at, std::string::npos) << small.err;
    const std::string least = small.err.substr(at + 36, small.err.size() - at - 37);
    ASSERT_EQ(least.back(), 'M') << small.err;
    const Outcome enough = Exec(run + " --memory " + least + " --json " + Path("enough.json"));
    ASSERT_EQ(enough.code, 0) << enough.err;
    EXPECT_EQ(enough.out, plain.out);
    const Outcome wide = Exec("--exact --side 80 --below 300 --threads 1 --memory 1T");
    ASSERT_EQ(wide.code, 0) << wide.err;
    EXPECT_EQ(wide.out, plain.out);
}

TEST_F(BatchExact, SlicesRunApartMergeIntoOneSpectrum)
{
    const std::string lattice = "--exact --side 60 --potential '" + WriteBmp().string() + "'";
    const Outcome whole = Exec(lattice + " --below 400 --json " + Path("whole.json"));
    ASSERT_EQ(whole.code, 0) << whole.err;
    const std::vector<double> one = Numbers(whole.out, "exact");
    const QJsonObject wholeExact = Report(dir / "whole.json")["exact"].toObject();
    ASSERT_GT(one.size(), 150u);

    struct Part {
        const char* name;
        std::string range;
    };
    const std::vector<Part> parts = {{"a", "--below 90"}, {"b", "--slice 90 222.5"}, {"c", "--slice 222.5 400"}};
    for (const Part& p : parts) {
        const std::string name = p.name;
        const Outcome o = Exec(lattice + " " + p.range + " --json " + Path((name + ".json").c_str()) + " --vectors " +
                               Path((name + ".npy").c_str()));
        ASSERT_EQ(o.code, 0) << p.range << ": " << o.err;
        const QJsonObject range = Report(dir / (name + ".json"))["exact"].toObject()["range"].toObject();
        EXPECT_TRUE(range["complete"].toBool()) << p.range;
    }
    // In any order on the command line.
    const Outcome merged = Exec("--merge " + Path("c.json") + " " + Path("a.json") + " " + Path("b.json") + " --json " +
                                Path("merged.json") + " --vectors " + Path("merged.npy"));
    ASSERT_EQ(merged.code, 0) << merged.err;
    const std::vector<double> joined = Numbers(merged.out, "exact");
    ASSERT_EQ(joined.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i)
        EXPECT_NEAR(joined[i], one[i], 1e-10 * one[i]) << i;
    const QJsonObject m = Report(dir / "merged.json")["exact"].toObject();
    for (const char* key : {"count_from", "count_below"})
        EXPECT_EQ(m["range"].toObject()[key].toInt(), wholeExact["range"].toObject()[key].toInt()) << key;
    EXPECT_TRUE(m["range"].toObject()["from"].isNull());
    EXPECT_EQ(m["range"].toObject()["below"].toDouble(), 400.0);
    EXPECT_TRUE(m["certificate"].toObject()["holds"].toBool());
    EXPECT_EQ(m["certificate"].toObject()["count_below"].toInt(), int(one.size()));
    EXPECT_EQ(Report(dir / "merged.json")["eigen"].toInt(), int(one.size()));
    EXPECT_EQ(NpyValues(dir / "merged.npy"), NpyValues(dir / "a.npy") + NpyValues(dir / "b.npy") + NpyValues(dir / "c.npy"));
    // The merged report names its .npy beside it, so it merges again.
    EXPECT_EQ(m["vectors"].toString(), "merged.npy");

    // Joins that do not meet.
    ASSERT_EQ(Exec(lattice + " --slice 230 400 --json " + Path("late.json")).code, 0);
    ASSERT_EQ(Exec("--exact --side 60 --slice 90 222.5 --json " + Path("other.json")).code, 0);
    ASSERT_EQ(Exec(lattice + " --eigen 20 --json " + Path("lowest.json")).code, 0);
    struct Bad {
        std::vector<const char*> reports;
        const char* says;
    };
    for (const Bad& bad : {Bad{{"a.json", "late.json"}, "a gap between the slices: nothing covers [90, 230)"},
                           Bad{{"a.json", "b.json", "b.json"}, "the slices overlap"},
                           Bad{{"whole.json", "c.json"}, "the slices overlap"},
                           Bad{{"a.json", "other.json"}, "slices of different lattices"},
                           // The K lowest with the gap above them are a range of their own.
                           Bad{{"lowest.json", "b.json"}, "a gap between the slices: nothing covers [53."},
                           Bad{{"a.json", "missing.json"}, "cannot read"}}) {
        std::string args = "--merge";
        for (const char* r : bad.reports)
            args += " " + Path(r);
        const Outcome o = Exec(args + " --json " + Path("bad.json"));
        EXPECT_EQ(o.code, 1) << args;
        EXPECT_NE(o.err.find(bad.says), std::string::npos) << args << ": " << o.err;
        EXPECT_EQ(o.out, "") << args;
        EXPECT_FALSE(fs::exists(dir / "bad.json")) << args;
    }
    // --vectors when a slice has none.
    const Outcome noVectors = Exec("--merge " + Path("lowest.json") + " --vectors " + Path("x.npy"));
    EXPECT_EQ(noVectors.code, 1);
    EXPECT_NE(noVectors.err.find("names no .npy of its states"), std::string::npos) << noVectors.err;
    EXPECT_FALSE(fs::exists(dir / "x.npy"));
}

// The level statistics of a run: the picture, and their numbers in the report.
TEST_F(BatchExact, StatisticsComeAsAPictureAndInTheReport)
{
    const Outcome o = Exec("--exact --side 60 --potential '" + WriteEllipse().string() + "' --below 600 --statistics " +
                           Path("st.png") + " --json " + Path("st.json"));
    ASSERT_EQ(o.code, 0) << o.err;
    const QImage picture((dir / "st.png").string().c_str());
    EXPECT_EQ(picture.size(), QSize(1600, 700));
    const QJsonObject st = Report(dir / "st.json")["statistics"].toObject();
    EXPECT_GT(st["levels"].toInt(), 20);
    EXPECT_LE(st["levels"].toInt(), int(Numbers(o.out, "exact").size()));
    for (const char* key : {"brody", "brody_error"})
        EXPECT_TRUE(st[key].isDouble()) << key;
    const QJsonObject weyl = st["weyl"].toObject();
    EXPECT_GT(weyl["area"].toDouble(), 100.0);
    EXPECT_GT(weyl["perimeter"].toDouble(), 10.0);
    EXPECT_EQ(st["histogram"].toObject()["edges"].toArray().size(),
              st["histogram"].toObject()["density"].toArray().size() + 1);
}
