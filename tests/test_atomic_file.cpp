// SPDX-License-Identifier: GPL-3.0-or-later
// Writing an output file: what replaces a file (whole or not at all), what is written
// straight through and never replaced, the check before a run, and that a failure leaves
// the folder as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "io/atomic_file.h"
#include "support/folder_files.h"
#include "support/pipes.h"

using namespace veltrim::detail;

namespace fs = std::filesystem;

namespace {

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("veltrim atomic %s " + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    fs::path dir;
};

} // namespace

TEST_F(AtomicFile, WritesThePiecesAndReplacesAFileKeepingItsPermissions)
{
    const fs::path target = dir / "out.bin";
    std::string reason;
    ASSERT_TRUE(WriteFileAtomically(target.string(), {"ab", "", std::string_view("c\0d", 3)}, reason)) << reason;
    EXPECT_EQ(ReadAll(target), std::string("abc\0d", 5));

    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomically(target.string(), {"new"}, reason)) << reason;
    EXPECT_EQ(ReadAll(target), "new");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.bin"}) << "a temporary file was left";
}

TEST_F(AtomicFile, ALinkStaysAndTheFileItNamesIsReplaced)
{
    fs::create_directories(dir / "real");
    const fs::path file = dir / "real" / "walls.bmp";
    std::ofstream(file) << "old";
    const fs::path link = dir / "link.bmp";
    fs::create_symlink(file, link);
    std::string reason;
    ASSERT_TRUE(WriteFileAtomically(link.string(), {"new"}, reason)) << reason;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(file), "new");
}

TEST_F(AtomicFile, ChainsOfLinksAndALinkToNothingYet)
{
    fs::create_directories(dir / "data");
    // link -> hop -> data/run.json, the last one relative to its own folder.
    fs::create_symlink("run.json", dir / "data" / "hop");
    fs::create_symlink(dir / "data" / "hop", dir / "link");
    std::string reason;
    ASSERT_TRUE(WriteFileAtomically((dir / "link").string(), {"made"}, reason)) << reason;
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_TRUE(fs::is_symlink(dir / "data" / "hop"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "data" / "run.json")));
    EXPECT_EQ(ReadAll(dir / "data" / "run.json"), "made");
    EXPECT_EQ(Names(dir / "data"), (std::vector<std::string>{"hop", "run.json"}));

    // A loop of links is refused, and nothing is made.
    fs::create_symlink("b", dir / "a");
    fs::create_symlink("a", dir / "b");
    EXPECT_EQ(WriteOutputFile((dir / "a").string(), {"x"}), ELOOP);
}

// What is not a regular file is written straight through and stays what it was: a pipe
// (its reader gets the bytes), and the files of /proc that /dev/stdout leads to, which
// name an open file: a pipe's end, or a file that keeps what was written to it before.
TEST_F(AtomicFile, PipesAndProcFilesAreWrittenThrough)
{
    const fs::path pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = ReadAll(pipe); });
    EXPECT_EQ(WriteOutputFile(pipe.string(), {"through ", "the pipe"}), 0);
    ReleaseReader(pipe);
    reader.join();
    EXPECT_EQ(got, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(pipe));

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string procPipe = "/proc/self/fd/" + std::to_string(ends[1]);
    EXPECT_EQ(WriteOutputFile(procPipe, {"by its number"}), 0);
    ::close(ends[1]);
    char buf[64] = {};
    EXPECT_EQ(::read(ends[0], buf, sizeof buf), 13);
    EXPECT_STREQ(buf, "by its number");
    ::close(ends[0]);

    const fs::path log = dir / "log";
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "before ", 7), 7);
    struct stat was {};
    ASSERT_EQ(::stat(log.c_str(), &was), 0);
    EXPECT_EQ(WriteOutputFile("/proc/self/fd/" + std::to_string(fd), {"after"}), 0);
    ::close(fd);
    struct stat is {};
    ASSERT_EQ(::stat(log.c_str(), &is), 0);
    EXPECT_EQ(is.st_ino, was.st_ino) << "the file was replaced";
    EXPECT_EQ(ReadAll(log), "before after");
}

// A reader that has gone is a failed write, not the end of the program.
TEST_F(AtomicFile, APipeWithoutItsReaderIsAFailedWrite)
{
    const fs::path pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::thread reader([&] {
        const int fd = ::open(pipe.c_str(), O_RDONLY);
        char c;
        (void)!::read(fd, &c, 1);
        ::close(fd);
    });
    const std::string big(1 << 20, 'x'); // far more than the pipe holds
    EXPECT_EQ(WriteOutputFile(pipe.string(), {big}), EPIPE);
    reader.join();
}

TEST_F(AtomicFile, ThePathsARunChecksBeforeItStarts)
{
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "plain") << "x";
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink(dir / "no such folder" / "x.json", dir / "dangling");
    struct Case {
        fs::path path;
        int err;
        fs::path folder; // the folder at fault, if it is one
    };
    const Case cases[] = {
        {dir / "new.json", 0, ""},
        {dir / "plain", 0, ""},
        {dir / "pipe", 0, ""}, // checked without opening it: a pipe's open would wait
        {dir / "no such folder" / "x.json", ENOENT, dir / "no such folder"},
        {dir / "dangling", ENOENT, dir / "no such folder"},
        {dir / "plain" / "x.json", ENOTDIR, dir / "plain"},
        {dir / "folder", EISDIR, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path.string());
        std::string folder;
        EXPECT_EQ(CheckOutputPath(k.path.string(), folder), k.err);
        EXPECT_EQ(folder, k.folder.string());
    }
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"dangling", "folder", "pipe", "plain"}));
}

// A write that fails half way (here at a file size limit, as a full disk would) leaves
// the old file whole and no temporary file beside it. In a child, whose limit is its own.
TEST_F(AtomicFile, AWriteCutShortLeavesTheOldFile)
{
    const fs::path target = dir / "picture.png";
    std::ofstream(target) << "old picture";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big(100000, 'p');
        ::_exit(WriteOutputFile(target.string(), {big}));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EFBIG);
    EXPECT_EQ(ReadAll(target), "old picture");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"picture.png"});
}

TEST_F(AtomicFile, FailuresGiveTheReasonAndLeaveEverythingAsItWas)
{
    fs::create_directories(dir / "folder");
    fs::create_directories(dir / "locked");
    std::ofstream(dir / "locked" / "kept") << "old";
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const bool bRoot = ::geteuid() == 0; // root writes into any folder

    // The system's words, in whatever language the environment asks for.
    struct Case {
        fs::path path;
        std::string reason;
    };
    std::vector<Case> cases = {
        {dir / "no such folder" / "out.png", std::strerror(ENOENT)},
        {dir / "folder", std::strerror(EISDIR)},
    };
    if (!bRoot)
        cases.push_back({dir / "locked" / "kept", std::strerror(EACCES)});
    const std::vector<std::string> before = Names(dir);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path.string());
        std::string reason;
        EXPECT_FALSE(WriteFileAtomically(k.path.string(), {"data"}, reason));
        EXPECT_EQ(reason, k.reason);
    }
    EXPECT_EQ(Names(dir), before);
    EXPECT_EQ(ReadAll(dir / "locked" / "kept"), "old");
}
