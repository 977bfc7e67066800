// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a file whole or not at all: what replaces a file, what never is replaced, and
// that a failure leaves the folder as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/atomic_file.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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
    EXPECT_EQ(Read(target), std::string("abc\0d", 5));

    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomically(target.string(), {"new"}, reason)) << reason;
    EXPECT_EQ(Read(target), "new");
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
    EXPECT_EQ(Read(file), "new");
}

TEST_F(AtomicFile, FailuresGiveTheReasonAndLeaveEverythingAsItWas)
{
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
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
        {dir / "pipe", "not a regular file"},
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
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    EXPECT_EQ(Read(dir / "locked" / "kept"), "old");
}
