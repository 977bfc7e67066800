// SPDX-License-Identifier: GPL-3.0-or-later
// What veltrim-batch says of a potential it cannot import: one English line for a
// script, naming the file and its real cause, the same in the iteration and the exact
// runs; nothing is computed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/bmp_file.h"

namespace fs = std::filesystem;

namespace {

// Writes pictures that cannot be imported into the test's folder, runs veltrim-batch on each, and
// compares the exit code, the standard output and the whole error line with a table. File puts
// bytes under the folder and returns the path, which then serves both as the argument and as the
// name expected in the message. The same table goes through an iteration command and an exact one.
// A good picture then has to succeed with the same options, which pins the refusals on the
// pictures and not on the command line.
class BatchImport : public BatchRun {
protected:
    BatchImport() : BatchRun("veltrim_batch_import_") {}

    std::string File(const char* name, const std::vector<std::uint8_t>& bytes)
    {
        const fs::path p = dir / name;
        EXPECT_TRUE(bmpfile::WriteFile(p.string(), bytes));
        return p.string();
    }
};

bmpfile::Rgb Gray(int x, int y)
{
    // Three equal channels make a gray that varies from pixel to pixel and wraps at 256: at (29,
    // 29) the sum 203 + 87 = 290 gives 34.
    const std::uint8_t v = std::uint8_t((x * 7 + y * 3) % 256);
    return {v, v, v};
}

std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> bytes, std::size_t more)
{
    // The vector comes by value, so the caller's bytes stay as they were, and resize fills the
    // added bytes with zeros.
    bytes.resize(bytes.size() + more);
    return bytes;
}

// A white 24-bit picture with OS/2's 12-byte information header (16-bit sizes).
std::vector<std::uint8_t> Os2Picture(std::uint16_t width, std::uint16_t height)
{
    const std::size_t rows = bmpfile::RowSize(width) * height;
    // 14 bytes of file header and 12 of information header make the 26. Everything starts as 0xff,
    // which leaves the rows white once the fields below have overwritten all the header bytes.
    std::vector<std::uint8_t> v(26 + rows, 0xff);
    v[0] = 'B';
    v[1] = 'M';
    bmpfile::Put32(v, 2, std::uint32_t(v.size()));
    bmpfile::Put32(v, 6, 0);
    bmpfile::Put32(v, 10, 26);
    // The information header's own size, at byte 14, is what sets this format apart: 12 here,
    // where the usual Windows header has 40.
    bmpfile::Put32(v, 14, 12);
    bmpfile::Put16(v, 18, width);
    bmpfile::Put16(v, 20, height);
    bmpfile::Put16(v, 22, 1);
    bmpfile::Put16(v, 24, 24);
    return v;
}

TEST_F(BatchImport, EachRefusalNamesTheFileAndItsCause)
{
    const auto good = bmpfile::Picture(30, 30, Gray);
    bmpfile::Layout eightBit;
    eightBit.bitCount = 8;
    auto topDown = good;
    // The height is a signed 32-bit field at byte 22, and a negative one means that the rows are
    // stored from the top. The pixel bytes are left alone, so the sign is the only difference from
    // the good picture.
    bmpfile::Put32(topDown, 22, std::uint32_t(-30));
    const std::string text = (dir / "notes.txt").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before any run reads it.
    std::ofstream(text) << "These are notes, not a picture: nothing here starts with the two letters.\n";
    fs::create_directories(dir / "pictures");

    struct Case {
        std::string path;
        std::string cause;
    };
    // Each path is expected back verbatim, hence the one with spaces and a "%s", which would show
    // if it were ever used as a format. In the huge case a row of 3 x 2147483647 bytes is padded
    // to 6442450944, and that many times 2147483647 rows gives the 13835058048839712768 bytes of
    // the message: above 2^63, still below 2^64.
    std::vector<Case> cases = {
        {(dir / "no such %s file.bmp").string(), "no such file"},
        {(dir / "pictures").string(), "it is a folder, not a BMP file"},
        {text, "not a BMP file: it does not start with \"BM\""},
        {File("empty.bmp", {}), "not a BMP file: it is empty"},
        {File("eight.bmp", bmpfile::Picture(30, 30, Gray, eightBit)),
         "a BMP of 8 bits per pixel; only 24-bit BMPs are read"},
        {File("short.bmp", std::vector<std::uint8_t>(good.begin(), good.begin() + 22)),
         "cut off: a BMP's two headers take 54 bytes, the file has 22 bytes"},
        // 30 rows of 92 bytes from byte 54 end at byte 2814.
        {File("cut.bmp", std::vector<std::uint8_t>(good.begin(), good.end() - 100)),
         "cut off: its header gives 30 x 30 pixels, 2760 bytes of rows from byte 54 to byte 2814, the file has "
         "2714 bytes"},
        {File("top-down.bmp", topDown),
         "a top-down BMP (height -30, rows stored from the top); only bottom-up BMPs are read: save it bottom-up"},
        {File("zero.bmp", bmpfile::Headers(0, 30)), "a BMP of 0 x 30 pixels, which has none to sample"},
        // Sizes past 2^63 told as they are, not wrapped negative.
        {File("huge.bmp", Padded(bmpfile::Headers(0x7fffffff, 0x7fffffff), 64)),
         "cut off: its header gives 2147483647 x 2147483647 pixels, 13835058048839712768 bytes of rows from byte 54 "
         "to byte 13835058048839712822, the file has 118 bytes"},
        {File("os2.bmp", Os2Picture(30, 30)),
         "an OS/2 BMP (its information header takes 12 bytes); only Windows BMPs of 24 bits per pixel are read: "
         "save it as a Windows BMP"},
    };
    if (::geteuid() != 0) { // root reads any file
        // The bytes are those of the good picture, so the missing permission is the only cause
        // left to report.
        const std::string locked = File("locked.bmp", good);
        ::chmod(locked.c_str(), 0);
        cases.push_back({locked, "no permission to read it"});
    }
    for (const char* run : {"--side 30 --eigen 3 --passes 2", "--exact --side 40 --eigen 2"}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(run) + " " + k.path);
            // The quotes keep a path with spaces one argument in the shell.
            const Outcome o = Exec(std::string(run) + " --potential '" + k.path + "'");
            EXPECT_EQ(o.code, 1);
            EXPECT_EQ(o.out, "");
            // Equality with the whole text also rules out a second line or a warning beside the
            // message.
            EXPECT_EQ(o.err, "veltrim-batch: cannot import " + k.path + ": " + k.cause + "\n");
        }
    }
    // The good picture loads in both.
    const std::string picture = File("good.bmp", good);
    EXPECT_EQ(Exec("--side 30 --eigen 3 --passes 2 --potential '" + picture + "'").code, 0);
    EXPECT_EQ(Exec("--exact --side 40 --eigen 2 --potential '" + picture + "'").code, 0);
}

// The messages name the cause in English whatever the environment's language.
TEST_F(BatchImport, EnglishInEveryLocale)
{
    // The file is never created. A text taken from the system's own error strings could come back
    // translated under the environment set here.
    const std::string missing = (dir / "missing.bmp").string();
    const Outcome o = Exec("--exact --side 40 --eigen 2 --potential '" + missing + "'",
                           "LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 LANGUAGE=ja");
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "veltrim-batch: cannot import " + missing + ": no such file\n");
}

} // namespace
