// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim-batch's output files as a script relies on them: a file or a link's target
// replaced whole (keeping its mode), a pipe or standard output written straight through
// and never replaced, every path checked before the run, and every output attempted at
// its end, each failure a line of its own.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/batch_run.h"
#include "support/pipes.h"

namespace fs = std::filesystem;

namespace {

class BatchOutputs : public BatchRun {
protected:
    BatchOutputs() : BatchRun("veltrim_batch_outputs_") {}
};

const char* const kRun = "--side 30 --eigen 3 --passes 2";

bool IsReport(const std::string& text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    return error.error == QJsonParseError::NoError && doc.object()["side"].toInt() == 30;
}

TEST_F(BatchOutputs, FilesAndLinksAreReplacedWholeKeepingTheirMode)
{
    // A private file stays private.
    const fs::path report = dir / "run.json";
    std::ofstream(report) << "old";
    ::chmod(report.c_str(), 0600);
    // A link to a file in another folder: the link stays, the file it names is replaced.
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "linked.json") << "old";
    fs::create_symlink("data/linked.json", dir / "link.json");
    // A link to a file not yet there: the file is made where it points.
    fs::create_symlink("data/made.png", dir / "picture.png");

    const Outcome o = Exec(std::string(kRun) + " --json " + Path("run.json") + " --vectors " + Path("link.json") +
                           " --png " + Path("picture.png"));
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(IsReport(ReadAll(report)));
    struct stat st {};
    ASSERT_EQ(::stat(report.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_EQ(ReadAll(dir / "data" / "linked.json").substr(0, 6), "\x93NUMPY");
    EXPECT_TRUE(fs::is_symlink(dir / "picture.png"));
    EXPECT_EQ(ReadAll(dir / "data" / "made.png").substr(1, 3), "PNG");
    // Nothing else was left in either folder.
    auto count = [](const fs::path& p) { return std::distance(fs::directory_iterator(p), fs::directory_iterator()); };
    EXPECT_EQ(count(dir / "data"), 2);
}

TEST_F(BatchOutputs, APipeIsWrittenThroughAndStaysAPipe)
{
    const fs::path pipe = dir / "report.pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = ReadAll(pipe); });
    const Outcome o = Exec(std::string(kRun) + " --json " + Path("report.pipe"));
    ReleaseReader(pipe);
    reader.join();
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(IsReport(got)) << got;
    EXPECT_TRUE(fs::is_fifo(pipe));
}

// "-" is standard output, which then carries the file alone: the lines of the run go to
// standard error. /dev/stdout (a link into /proc) is written through, after the lines,
// and the file the shell opened for it is not replaced.
TEST_F(BatchOutputs, StandardOutputCarriesOneFile)
{
    const Outcome json = Exec(std::string(kRun) + " --json -");
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_TRUE(IsReport(json.out)) << json.out;
    EXPECT_EQ(Lines(json.err).size(), 3u) << json.err; // passes 0, 1 and 2

    const Outcome file = Exec("--exact --side 30 --eigen 4 --vectors " + Path("states.npy"));
    const Outcome piped = Exec("--exact --side 30 --eigen 4 --vectors -");
    ASSERT_EQ(file.code, 0) << file.err;
    ASSERT_EQ(piped.code, 0) << piped.err;
    EXPECT_TRUE(piped.out == ReadAll(dir / "states.npy"));
    EXPECT_EQ(piped.err, file.out); // the exact line

    const Outcome through = Exec(std::string(kRun) + " --json /dev/stdout");
    ASSERT_EQ(through.code, 0) << through.err;
    const std::size_t brace = through.out.find('{');
    ASSERT_NE(brace, std::string::npos) << through.out;
    EXPECT_EQ(Lines(through.out.substr(0, brace)).size(), 3u) << through.out;
    EXPECT_TRUE(IsReport(through.out.substr(brace)));

    const Outcome two = Exec(std::string(kRun) + " --json - --png=-");
    EXPECT_EQ(two.code, 2);
    EXPECT_EQ(two.out, "");
    EXPECT_EQ(two.err.rfind("veltrim-batch: --png and --json both name standard output", 0), 0u) << two.err;
}

// Every path is checked before anything is computed (no energy line comes out), each bad
// one on a line of its own that says what is wrong with it.
TEST_F(BatchOutputs, PathsAreCheckedBeforeTheRun)
{
    std::ofstream(dir / "plain") << "x";
    fs::create_directories(dir / "folder");
    const std::string d = dir.string();
    const Outcome o = Exec("--exact --side 600 --eigen 8 --png " + Path("nodir/a.png") + " --json " +
                           Path("plain/run.json") + " --vectors " + Path("folder") + " --statistics " +
                           Path("stats.png"));
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");
    const std::vector<std::string> expected = {
        "veltrim-batch: cannot write " + d + "/folder: it is a folder",
        "veltrim-batch: cannot write " + d + "/nodir/a.png: its folder " + d + "/nodir does not exist",
        "veltrim-batch: cannot write " + d + "/plain/run.json: its folder " + d + "/plain is not a folder",
    };
    EXPECT_EQ(Lines(o.err), expected);
    EXPECT_FALSE(fs::exists(dir / "stats.png"));
}

// Two outputs on one file would keep only the one written last: however the file is
// named, that is refused before the run, naming both options, and the file is left as
// it was. A device takes any number of them.
TEST_F(BatchOutputs, TwoOutputsOnOneFileAreRefused)
{
    std::ofstream(dir / "kept.json") << "old";
    fs::create_symlink("kept.json", dir / "link.json");
    fs::create_hard_link(dir / "kept.json", dir / "hard.json");
    fs::create_symlink("new.npy", dir / "dangling.npy");
    fs::create_directories(dir / "sub");
    const struct {
        std::string outputs, first, second;
    } cases[] = {
        {" --json " + Path("a.json") + " --vectors " + Path("a.json"), "--vectors", "--json"},
        {" --json " + Path("a.json") + " --png " + Path("sub/../a.json"), "--png", "--json"},
        {" --json " + Path("kept.json") + " --vectors " + Path("link.json"), "--vectors", "--json"},
        {" --json " + Path("hard.json") + " --png " + Path("kept.json"), "--png", "--json"},
        {" --vectors " + Path("dangling.npy") + " --png " + Path("new.npy"), "--vectors", "--png"},
    };
    for (const auto& c : cases) {
        const Outcome o = Exec(std::string(kRun) + c.outputs);
        EXPECT_EQ(o.code, 2) << c.outputs;
        EXPECT_EQ(o.out, "") << c.outputs;
        EXPECT_EQ(o.err.rfind("veltrim-batch: " + c.first + " and " + c.second + " name one file", 0), 0u)
            << c.outputs << ": " << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        EXPECT_EQ(ReadAll(dir / "kept.json"), "old") << c.outputs;
        EXPECT_FALSE(fs::exists(dir / "a.json")) << c.outputs;
        EXPECT_FALSE(fs::exists(dir / "new.npy")) << c.outputs;
    }
    const Outcome devices = Exec(std::string(kRun) + " --json /dev/null --vectors /dev/null --png /dev/null");
    EXPECT_EQ(devices.code, 0) << devices.err;
}

// An output on a file the run reads would write over its own input: refused before the
// run like two outputs on one file, naming both options, and the input left as it was.
// Inputs may share a file among themselves.
TEST_F(BatchOutputs, AnOutputOnAnInputIsRefused)
{
    for (const char* name : {"w.bmp", "f.png", "s.npy", "a.json", "b.json"})
        std::ofstream(dir / name) << "input " << name;
    fs::create_symlink("w.bmp", dir / "link.bmp");
    const std::string exact = "--exact --side 20 --eigen 3 ";
    const struct {
        std::string args, input, output;
    } cases[] = {
        {exact + "--field-expr x --potential " + Path("w.bmp") + " --potential-out " + Path("w.bmp"), "--potential",
         "--potential-out"},
        {exact + "--field " + Path("f.png") + " --field-max 1 --potential-out " + Path("./f.png"), "--field",
         "--potential-out"},
        {exact + "--potential " + Path("link.bmp") + " --vectors " + Path("w.bmp"), "--potential", "--vectors"},
        {"--evolve --side 20 --start " + Path("s.npy") + " --time 1 --frames 2 --frames-npy " + Path("s.npy"),
         "--start", "--frames-npy"},
        {"--merge " + Path("a.json") + " " + Path("b.json") + " --json " + Path("b.json"), "--merge", "--json"},
    };
    for (const auto& c : cases) {
        const Outcome o = Exec(c.args);
        EXPECT_EQ(o.code, 2) << c.args;
        EXPECT_EQ(o.err.rfind("veltrim-batch: " + c.input + " and " + c.output + " name one file", 0), 0u)
            << c.args << ": " << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        for (const char* name : {"w.bmp", "f.png", "s.npy", "a.json", "b.json"})
            EXPECT_EQ(ReadAll(dir / name), std::string("input ") + name) << c.args;
    }
    // One picture as the walls and as the field is read twice, and that is all.
    const Outcome both = Exec(exact + "--potential " + Path("f.png") + " --field " + Path("f.png") + " --field-max 1");
    EXPECT_EQ(both.err.find("name one file"), std::string::npos) << both.err;
}

// A reader that stops early closes its pipe: that ends the output it reads, and only
// that. The report is still written whole and the run says which output was cut off;
// the lines alone end as a pipe's writer conventionally does, quietly by SIGPIPE.
TEST_F(BatchOutputs, AClosedPipeEndsItsOwnOutputOnly)
{
    const std::string report = Path("run.json");
    const struct {
        std::string args, reader;
        int code;     // the run's, as the shell sees it (128 + 13 for SIGPIPE)
        std::string says; // its one line of complaint, or none
        int side;     // of the report, 0 when none is asked for
    } cases[] = {
        {"--exact --side 100 --eigen 10 --vectors - --json " + report, "head -c 100", 1,
         "veltrim-batch: cannot write standard output: Broken pipe", 100},
        {"--evolve --side 40 --packet 0.25,0.5,12,0,0.08 --time 0.04 --frames 8 --frames-npy - --json " + report,
         "head -c 100", 1, "veltrim-batch: cannot write standard output: Broken pipe", 40},
        {"--side 30 --eigen 3 --passes 2000 --json " + report, "head -1", 1,
         "veltrim-batch: the lines on standard output were cut off: its reader has gone", 30},
        {"--side 30 --eigen 3 --passes 2000", "head -1", 141, "", 0},
    };
    for (const auto& c : cases) {
        fs::remove(dir / "run.json");
        const std::string cmd = "bash -c \"'" + std::string(VELTRIM_BATCH) + "' " + c.args + " 2>'" +
                                (dir / "err").string() + "' | " + c.reader + " >/dev/null; exit \\${PIPESTATUS[0]}\"";
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.args;
        EXPECT_EQ(WEXITSTATUS(status), c.code) << c.args;
        // The lines go to standard error when a file takes standard output.
        std::vector<std::string> complaints;
        for (const std::string& line : Lines(ReadAll(dir / "err")))
            if (line.rfind("veltrim-batch: ", 0) == 0)
                complaints.push_back(line);
        EXPECT_EQ(complaints, c.says.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.says})
            << c.args;
        if (c.side == 0)
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(dir / "run.json")), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << c.args;
        EXPECT_EQ(doc.object()["side"].toInt(), c.side) << c.args;
    }
}

// A write that fails at the end (here at a file size limit, as a full disk would) is a
// line of its own; the others are still written, and a file that was there stays whole.
TEST_F(BatchOutputs, EveryOutputIsAttemptedAndEachFailureIsALine)
{
    std::ofstream(dir / "big.png") << "old picture";
    // 8 KB: the report fits, the picture and the states do not.
    const Outcome o = Exec(std::string(kRun) + " --png " + Path("big.png") + " --vectors " + Path("v.npy") +
                               " --json " + Path("run.json"),
                           "trap '' XFSZ; ulimit -f 16;");
    EXPECT_EQ(o.code, 1);
    const std::string d = dir.string();
    const std::vector<std::string> expected = {
        "veltrim-batch: cannot write " + d + "/v.npy: File too large",
        "veltrim-batch: cannot write " + d + "/big.png: File too large",
    };
    EXPECT_EQ(Lines(o.err), expected);
    EXPECT_EQ(ReadAll(dir / "big.png"), "old picture");
    EXPECT_TRUE(IsReport(ReadAll(dir / "run.json")));
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"big.png", "err", "out", "run.json"}));
}

} // namespace
