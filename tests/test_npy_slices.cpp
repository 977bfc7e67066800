// SPDX-License-Identifier: GPL-3.0-or-later
// The streaming .npy writer: slices in any order make the same bytes in a file, through a
// link and through a pipe (where they must leave in order), and a file it replaces keeps
// its permissions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "io/npy_slices.h"
#include "io/npy_writer.h"
#include "support/pipes.h"

using namespace veltrim::detail;

namespace fs = std::filesystem;

namespace {

// Reads to the end in binary. On a pipe it waits for a writer to open the other end and returns
// once the writers have closed it; a missing file gives an empty string.
std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives each test a directory of its own and the expected bytes, made in one piece from the header
// and the raw values, to hold the sliced output against.
class NpySlices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test programs running at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("veltrim npy slices " + std::to_string(::getpid()));
        fs::create_directories(dir);
        values.resize(std::size_t(kStates) * kSide * kSide);
        // 10 * 7 * 7 = 490 different values, 0.5 to 489.5, so a slice written in the wrong place
        // changes the bytes.
        std::iota(values.begin(), values.end(), 0.5);
        expected = NpyHeader({kStates, kSide, kSide}) + std::string(NpyData(values.data(), values.size()));
    }
    void TearDown() override { fs::remove_all(dir); }

    // The states in slices of the given sizes, sent in the given order of slices.
    bool Send(const std::string& path, const std::vector<int>& sizes, const std::vector<int>& order,
              std::string& error)
    {
        // The first state of each slice, as running sums: sizes 3, 2, 4, 1 start at 0, 3, 5, 9.
        std::vector<int> first(sizes.size(), 0);
        for (std::size_t i = 1; i < sizes.size(); ++i)
            first[i] = first[i - 1] + sizes[i - 1];
        NpySliceFile npy;
        if (!npy.Open(path, kStates, kSide, error))
            return false;
        for (const int i : order) {
            // A state is 7 * 7 = 49 values, so the slice that starts at state 5 begins at value
            // 245.
            const double* v = values.data() + std::size_t(first[std::size_t(i)]) * kSide * kSide;
            if (!npy.Write(first[std::size_t(i)], sizes[std::size_t(i)], v, error))
                return false;
        }
        return npy.Commit(error);
    }

    static constexpr int kStates = 10;
    static constexpr int kSide = 7;
    fs::path dir;
    std::vector<double> values;
    std::string expected;
};

// The sizes must add up to kStates, or Commit would find states missing.
const std::vector<int> kSizes = {3, 2, 4, 1};
const std::vector<std::vector<int>> kOrders = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}, {2, 0, 3, 1}};

TEST_F(NpySlices, AnyOrderGivesTheSameFile)
{
    for (const std::vector<int>& order : kOrders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        const fs::path file = dir / "states.npy";
        std::string error;
        ASSERT_TRUE(Send(file.string(), kSizes, order, error)) << error;
        EXPECT_EQ(Read(file), expected);
        // The file is the only entry, so no temporary one stays behind, also when it replaces the
        // file of the order before.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    }
}

TEST_F(NpySlices, ALinkStaysAndAReplacedFileKeepsItsMode)
{
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "run.npy") << "old";
    ::chmod((dir / "data" / "run.npy").c_str(), 0600);
    // A relative target is resolved from the link's own directory, not from the working directory.
    fs::create_symlink("data/run.npy", dir / "link.npy");
    std::string error;
    ASSERT_TRUE(Send((dir / "link.npy").string(), kSizes, kOrders[2], error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "link.npy"));
    EXPECT_EQ(Read(dir / "data" / "run.npy"), expected);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "data" / "run.npy").c_str(), &st), 0);
    // The mask drops the file type from st_mode and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Through a pipe the bytes leave in order whatever order the slices come in; those that
// come early wait on the disk, not in memory.
TEST_F(NpySlices, APipeGetsTheBytesInOrder)
{
    for (const std::vector<int>& order : kOrders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        const fs::path pipe = dir / "pipe";
        // mkfifo fails on a path that exists, so the previous round's pipe has to go first.
        fs::remove(pipe);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::string got;
        // Opening one end of a pipe waits for the other, so the reader needs a thread of its own,
        // started before Send.
        std::thread reader([&] { got = Read(pipe); });
        std::string error;
        EXPECT_TRUE(Send(pipe.string(), kSizes, order, error)) << error;
        // If Send failed before it opened the pipe, the reader would still be waiting and the join
        // would hang.
        ReleaseReader(pipe);
        // The thread writes got, so it may be read only after the join.
        reader.join();
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
        EXPECT_TRUE(fs::is_fifo(pipe));
    }
}

TEST_F(NpySlices, MisfitsAreRefused)
{
    NpySliceFile npy;
    std::string error;
    ASSERT_TRUE(npy.Open((dir / "a.npy").string(), kStates, kSide, error)) << error;
    EXPECT_FALSE(npy.Write(9, 2, values.data(), error)); // past the last state
    EXPECT_NE(error.find("beyond the array"), std::string::npos) << error;
    npy.Abandon();
    EXPECT_TRUE(fs::is_empty(dir));

    // A stream that misses a slice is not complete: Commit says so.
    const fs::path pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = Read(pipe); });
    NpySliceFile stream;
    // No ASSERT here: it would return while the thread is still joinable, and destroying such a
    // thread ends the program.
    if (!stream.Open(pipe.string(), kStates, kSide, error)) {
        ReleaseReader(pipe);
        reader.join();
        FAIL() << error;
    }
    EXPECT_TRUE(stream.Write(0, 3, values.data(), error)) << error;
    EXPECT_TRUE(stream.Write(5, 5, values.data() + 5 * kSide * kSide, error)) << error;
    EXPECT_FALSE(stream.Write(0, 1, values.data(), error)) << "a state written twice";
    // States 3 and 4 were never written, so the states from 5 on cannot leave in order.
    EXPECT_FALSE(stream.Commit(error));
    EXPECT_NE(error.find("states missing"), std::string::npos) << error;
    // The stream is still in scope, so this join returns only because the failed Commit has closed
    // the pipe.
    reader.join();
    EXPECT_LT(got.size(), expected.size());
}

} // namespace
