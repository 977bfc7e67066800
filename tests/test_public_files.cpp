// SPDX-License-Identifier: GPL-3.0-or-later
// The library's files as a user's program sees them, through its public headers alone:
// a report read back is the report written, to the byte; outputs that cannot be written
// are refused with the words veltrim-batch prints; a .npy streamed out of order holds its
// states in order; a start state's faults are told apart.
#include <veltrim/veltrim.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

namespace fs = std::filesystem;

class PublicFiles : public ::testing::Test {
protected:
    PublicFiles() : dir(fs::temp_directory_path() / ("veltrim-files-" + std::to_string(::getpid())))
    {
        fs::create_directories(dir);
    }
    ~PublicFiles() override { fs::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WriteAll(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path dir;
};

// The answer of a real solve, as a report holds it.
veltrim::Report SolvedReport(const veltrim::Question& question, bool bField)
{
    veltrim::Region region(12);
    region.SetWall(3, 4, true);
    if (bField)
        region.AddFieldFormula("30*x*y");
    veltrim::Report r;
    r.side = region.Side();
    r.eigen = 5;
    r.potential = "walls.bmp";
    veltrim::SolveOptions options;
    options.vectors = false;
    r.exact = veltrim::Solve(region, question, options);
    r.wallsHash = region.WallsHash();
    r.vectorsPath = "states.npy";
    if (bField) {
        veltrim::FieldFacts f;
        f.expression = "30*x*y";
        f.least = region.FieldLeast();
        f.largest = region.FieldLargest();
        f.hash = region.FieldHash();
        r.field = f;
        r.length = 20e-9;
        r.mass = 0.067;
    }
    return r;
}

// What a report says is what is read back from it, and writing that gives the same bytes
// (the merge passes a slice's potential and units on as it read them).
TEST_F(PublicFiles, AReportReadBackIsTheReportWritten)
{
    const struct {
        const char* name;
        veltrim::Question question;
        bool bField;
    } cases[] = {
        {"lowest", veltrim::Question::Lowest(5), false},
        {"below", veltrim::Question::Below(40.0), false},
        {"slice with a field", veltrim::Question::Between(20.0, 60.0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const veltrim::Report written = SolvedReport(c.question, c.bField);
        const std::string text = veltrim::ReportJson(written);
        WriteAll(Path("r.json"), text);
        const veltrim::Report read = veltrim::ReadReport(Path("r.json"));
        EXPECT_EQ(veltrim::ReportJson(read), text);
        ASSERT_TRUE(read.exact);
        const veltrim::Spectrum& a = *written.exact;
        const veltrim::Spectrum& b = *read.exact;
        EXPECT_EQ(b.energies, a.energies);
        EXPECT_EQ(b.eigenvalues, a.eigenvalues);
        EXPECT_EQ(b.residuals, a.residuals);
        EXPECT_EQ(b.freeCells, a.freeCells);
        EXPECT_EQ(b.certificate.shift, a.certificate.shift);
        EXPECT_EQ(b.certificate.holds, a.certificate.holds);
        EXPECT_EQ(b.range.from, a.range.from); // -inf (the bottom) comes back as -inf
        EXPECT_EQ(b.range.below, a.range.below);
        EXPECT_EQ(b.range.countFrom, a.range.countFrom);
        EXPECT_EQ(b.range.complete, a.range.complete);
        ASSERT_EQ(b.slices.size(), a.slices.size());
        for (std::size_t i = 0; i < a.slices.size(); ++i) {
            EXPECT_EQ(b.slices[i].from, a.slices[i].from);
            EXPECT_EQ(b.slices[i].levels, a.slices[i].levels);
        }
        EXPECT_EQ(read.wallsHash, written.wallsHash);
        EXPECT_EQ(read.vectorsPath, written.vectorsPath);
        EXPECT_EQ(read.potential, written.potential);
        EXPECT_EQ(read.field.has_value(), c.bField);
        if (c.bField) {
            EXPECT_EQ(read.field->hash, written.field->hash);
            EXPECT_EQ(read.field->least, written.field->least);
            EXPECT_EQ(read.length, written.length);
            EXPECT_EQ(read.mass, written.mass);
        }
    }
}

TEST_F(PublicFiles, WhatIsNotAnExactReportIsRefusedWithItsCause)
{
    WriteAll(Path("text.json"), "not json");
    WriteAll(Path("iteration.json"), "{\"side\": 30, \"exact\": null}");
    const struct {
        std::string path;
        veltrim::Cause cause;
        std::string words;
    } cases[] = {
        {Path("missing.json"), veltrim::Cause::CannotRead, "cannot read " + Path("missing.json") + ": "},
        {Path("text.json"), veltrim::Cause::BadFile, Path("text.json") + " is not a report: "},
        {Path("iteration.json"), veltrim::Cause::BadFile,
         Path("iteration.json") + " is not the report of an exact run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            veltrim::ReadReport(c.path);
            ADD_FAILURE() << "read";
        } catch (const veltrim::Error& e) {
            EXPECT_EQ(e.WhatCause(), c.cause);
            EXPECT_EQ(veltrim::Describe(e).substr(0, c.words.size()), c.words);
        }
    }
}

TEST_F(PublicFiles, AnOutputThatCannotBeWrittenIsRefusedBeforeAndWhenWritten)
{
    WriteAll(Path("plain"), "");
    const struct {
        std::string path;
        std::string problem; // OutputPathProblem's line; empty: none
    } cases[] = {
        {Path("out.bin"), ""},
        {Path("missing/out.bin"), "cannot write " + Path("missing/out.bin") + ": its folder " + Path("missing") +
                                      " does not exist"},
        {Path("plain/out.bin"), "cannot write " + Path("plain/out.bin") + ": its folder " + Path("plain") +
                                    " is not a folder"},
        {dir.string(), "cannot write " + dir.string() + ": it is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(veltrim::OutputPathProblem(c.path), c.problem);
        try {
            veltrim::WriteOutput(c.path, {"ab", "cd"});
            EXPECT_TRUE(c.problem.empty());
            EXPECT_EQ(ReadAll(c.path), "abcd");
        } catch (const veltrim::Error& e) {
            EXPECT_FALSE(c.problem.empty());
            EXPECT_EQ(e.WhatCause(), veltrim::Cause::CannotWrite);
            EXPECT_EQ(e.Subject(), c.path);
            EXPECT_EQ(veltrim::Describe(e), "cannot write " + c.path + ": " + e.Detail());
        }
    }
}

// Slices come in any order; the file holds the states in theirs, and the header says so.
TEST_F(PublicFiles, AStreamedNpyHoldsItsStatesInOrder)
{
    const int side = 3, states = 4;
    const std::size_t cells = std::size_t(side) * side;
    std::vector<double> all(states * cells);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = double(i) - 0.5;
    veltrim::NpyStream npy;
    npy.OpenStates(Path("s.npy"), states, side);
    npy.Write(2, 2, all.data() + 2 * cells);
    npy.Write(0, 2, all.data());
    EXPECT_FALSE(fs::exists(Path("s.npy"))); // only once complete
    npy.Commit();
    std::FILE* fp = std::fopen(Path("s.npy").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(veltrim::ReadNpyShape(fp, Path("s.npy")), (std::vector<long long>{states, side, side}));
    std::vector<double> back(all.size());
    EXPECT_EQ(std::fread(back.data(), sizeof(double), back.size(), fp), back.size());
    std::fclose(fp);
    EXPECT_EQ(back, all);
}

// Complex states (a magnetic field's) are complex128: the pairs the sink hands, in the
// order of the states whatever the order they come in, and a spectrum's own the same
// bytes; a reader that wants the one type refuses the other.
TEST_F(PublicFiles, ComplexStatesAreComplex128InOrder)
{
    const int side = 3, states = 3;
    const std::size_t cells = std::size_t(side) * side;
    veltrim::Spectrum spectrum;
    spectrum.side = side;
    spectrum.energies = {1.0, 2.0, 3.0};
    spectrum.magneticHash = "0123456789abcdef";
    for (std::size_t i = 0; i < states * cells; ++i)
        spectrum.complexStates.emplace_back(double(i) + 0.25, -double(i) - 0.5);
    const double* pairs = reinterpret_cast<const double*>(spectrum.complexStates.data());
    veltrim::NpyStream npy;
    npy.OpenStates(Path("streamed.npy"), states, side, true);
    npy.Write(1, 2, pairs + 2 * cells);
    npy.Write(0, 1, pairs);
    npy.Commit();
    veltrim::WriteStatesNpy(Path("whole.npy"), spectrum);
    const std::string bytes = ReadAll(Path("streamed.npy"));
    EXPECT_EQ(ReadAll(Path("whole.npy")), bytes);
    EXPECT_NE(bytes.find("'descr': '<c16'"), std::string::npos);
    ASSERT_GT(bytes.size(), states * cells * 16);
    EXPECT_EQ((bytes.size() - states * cells * 16) % 64, std::size_t(0)); // the header's padding
    for (const bool bComplex : {true, false}) {
        std::FILE* fp = std::fopen(Path("streamed.npy").c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        if (bComplex) {
            EXPECT_EQ(veltrim::ReadNpyShape(fp, "s", true), (std::vector<long long>{states, side, side}));
            std::vector<std::complex<double>> back(states * cells);
            EXPECT_EQ(std::fread(back.data(), 16, back.size(), fp), back.size());
            EXPECT_EQ(back, spectrum.complexStates);
        } else {
            EXPECT_THROW(veltrim::ReadNpyShape(fp, "s", false), veltrim::Error);
        }
        std::fclose(fp);
    }
    // A real spectrum's states stay float64, which the complex reader refuses.
    veltrim::Spectrum real;
    real.side = side;
    real.energies = {1.0};
    real.states.assign(cells, 0.5);
    veltrim::WriteStatesNpy(Path("real.npy"), real);
    EXPECT_NE(ReadAll(Path("real.npy")).find("'descr': '<f8'"), std::string::npos);
    std::FILE* fp = std::fopen(Path("real.npy").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_THROW(veltrim::ReadNpyShape(fp, "s", true), veltrim::Error);
    std::fclose(fp);
    // Without its states a complex spectrum has nothing to write.
    spectrum.complexStates.clear();
    EXPECT_THROW(veltrim::WriteStatesNpy(Path("none.npy"), spectrum), veltrim::Error);
}

// The magnetic field of a report: its uniform flux, the tesla it was given in, its tubes
// with their plaquettes and its hash, read back as written; null without one.
TEST_F(PublicFiles, AReportsMagneticFieldIsReadBack)
{
    veltrim::Report plain = SolvedReport(veltrim::Question::Below(40.0), false);
    const std::string plainText = veltrim::ReportJson(plain);
    EXPECT_NE(plainText.find("\"magnetic\": null"), std::string::npos);
    EXPECT_NE(plainText.find("\"magnetic_hash\": null"), std::string::npos);

    veltrim::Region region(12);
    region.SetMagnetic(1.5, {{0.5, 0.5, 0.25}, {0.1, 0.9, -1.0}});
    veltrim::Report r = plain;
    r.exact->magneticHash = region.MagneticHash();
    veltrim::MagneticFacts m;
    m.flux = region.Flux();
    m.tesla = 3.5;
    m.tubes = region.Tubes();
    m.hash = region.MagneticHash();
    r.magnetic = m;
    const std::string text = veltrim::ReportJson(r);
    WriteAll(Path("m.json"), text);
    const veltrim::Report read = veltrim::ReadReport(Path("m.json"));
    EXPECT_EQ(veltrim::ReportJson(read), text);
    ASSERT_TRUE(read.magnetic);
    EXPECT_EQ(read.magnetic->flux, 1.5);
    EXPECT_EQ(read.magnetic->tesla, 3.5);
    EXPECT_EQ(read.magnetic->hash, region.MagneticHash());
    ASSERT_EQ(read.magnetic->tubes.size(), 2u);
    EXPECT_EQ(read.magnetic->tubes[1].x, 0.1);
    EXPECT_EQ(read.magnetic->tubes[1].y, 0.9);
    EXPECT_EQ(read.magnetic->tubes[1].flux, -1.0);
    EXPECT_EQ(read.exact->magneticHash, region.MagneticHash());
    EXPECT_TRUE(read.exact->IsComplex());
    // The plaquette each tube goes through, as TubePlaquette finds it.
    const veltrim::Plaquette p = veltrim::TubePlaquette(0.1, 0.9, 12);
    const std::string plaquette =
        "\"plaquette\": [\n                    " + std::to_string(p.row) + ",\n                    " + std::to_string(p.column);
    EXPECT_NE(text.find(plaquette), std::string::npos) << text;
    // Given as flux quanta: no tesla.
    r.magnetic->tesla = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(veltrim::ReportJson(r).find("\"tesla\": null"), std::string::npos);

    // A report from before magnetic fields, without either key, reads as none.
    std::string old = plainText;
    for (const std::string line : {"    \"magnetic\": null,\n", "        \"magnetic_hash\": null,\n"}) {
        const std::size_t at = old.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        old.erase(at, line.size());
    }
    WriteAll(Path("old.json"), old);
    const veltrim::Report before = veltrim::ReadReport(Path("old.json"));
    EXPECT_FALSE(before.magnetic);
    EXPECT_FALSE(before.exact->IsComplex());
}

// What a program's own signal handler calls: the unfinished outputs go, a finished one
// stays. The library itself handles no signal. In a child process, since no output can
// be completed afterwards.
TEST_F(PublicFiles, AProgramsHandlerRemovesTheUnfinishedOutputsOnly)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        ASSERT_EQ(::sigaction(sig, nullptr, &now), 0);
        EXPECT_TRUE(now.sa_handler == SIG_DFL || now.sa_handler == SIG_IGN) << sig;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        veltrim::WriteOutput(Path("done.json"), {"{}"});
        veltrim::NpyStream states, frames;
        states.OpenStates(Path("s.npy"), 4, 3);
        frames.OpenFrames(Path("f.npy"), 2, 3);
        const std::vector<double> one(9, 1.0);
        states.Write(0, 1, one.data());
        veltrim::RemoveUnfinishedOutputs();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"done.json"});
    EXPECT_EQ(ReadAll(Path("done.json")), "{}");
}

// The frames a motion writes start another one; a file of another kind says what it is.
TEST_F(PublicFiles, AStartStateIsReadOrRefusedForWhatItIs)
{
    const int side = 5;
    const veltrim::Region region(side);
    const veltrim::WaveFunction packet = veltrim::MakePacket(region, {0.5, 0.5, 2.0, 0.0, 0.2});
    veltrim::WriteFramesNpy(Path("frame.npy"), {packet}, side);
    // One frame of (1, N, N) is not an (N, N) state: cut its first axis from the header.
    std::string bytes = ReadAll(Path("frame.npy"));
    const std::size_t at = bytes.find("(1, 5, 5)");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 9, "(5, 5)   ");
    WriteAll(Path("state.npy"), bytes);
    EXPECT_EQ(veltrim::ReadStartState(Path("state.npy"), side), packet);

    std::vector<double> real(std::size_t(side) * side, 1.0);
    veltrim::WriteNpy(Path("real.npy"), {side, side}, real.data(), real.size());
    WriteAll(Path("short.npy"), bytes.substr(0, bytes.size() - 16));
    const struct {
        std::string path;
        int side;
        veltrim::Cause cause;
        std::string words;
    } cases[] = {
        {Path("none.npy"), side, veltrim::Cause::CannotRead, "cannot read " + Path("none.npy") + ": "},
        {Path("real.npy"), side, veltrim::Cause::BadFile, Path("real.npy") + " is not a complex array"},
        {Path("state.npy"), side + 1, veltrim::Cause::BadShape,
         Path("state.npy") + " has the shape (5, 5), not (6, 6)"},
        {Path("short.npy"), side, veltrim::Cause::BadFile, Path("short.npy") + " is cut off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            veltrim::ReadStartState(c.path, c.side);
            ADD_FAILURE() << "read";
        } catch (const veltrim::Error& e) {
            EXPECT_EQ(e.WhatCause(), c.cause);
            EXPECT_EQ(veltrim::Describe(e).substr(0, c.words.size()), c.words);
        }
    }
}

TEST_F(PublicFiles, AMovieIsWrittenWholeOrRefusedByItsPath)
{
    const std::vector<std::uint32_t> palette(256, 0x336699);
    const std::vector<std::uint8_t> pixels(16, 1);
    veltrim::GifMovie movie;
    movie.Start(Path("m.gif"), 4, 4, palette, 4);
    movie.Add(pixels);
    movie.Add(pixels);
    EXPECT_FALSE(fs::exists(Path("m.gif")));
    movie.Write();
    EXPECT_EQ(ReadAll(Path("m.gif")).substr(0, 6), "GIF89a");

    veltrim::GifMovie lost;
    lost.Start(Path("missing/m.gif"), 4, 4, palette, 4);
    lost.Add(pixels);
    try {
        lost.Write();
        ADD_FAILURE() << "written";
    } catch (const veltrim::Error& e) {
        EXPECT_EQ(veltrim::Describe(e).substr(0, 13 + Path("missing/m.gif").size()),
                  "cannot write " + Path("missing/m.gif"));
    }
}

} // namespace
