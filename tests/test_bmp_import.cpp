// SPDX-License-Identifier: GPL-3.0-or-later
// The potential import command on the headless host: the file chooser, the messages with
// the path, and the lattice left alone by every refused file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/headless_host.h"
#include "support/bmp_file.h"
#include "view/command_ids.h"
#include "view/lattice_view.h"

namespace fs = std::filesystem;

namespace {

// Walls in a pattern that no import of these tests produces.
int Marked(int c, int r) { return (c * 7 + r * 3) % 5 == 0 ? CELL_WALL : CELL_FREE; }

// Fixture that drives the import through the view's menu command. SetUp marks the whole lattice
// with a known pattern, Load answers the chooser and runs the command, and the tests then look at
// the cells and at what the host recorded.
class BmpImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name holds printf directives: the path must come through as text.
        dir = fs::temp_directory_path() / ("veltrim import %s %n %d " + std::to_string(::getpid()));
        fs::create_directories(dir);
        view = std::make_unique<CLatticeView>();
        host = std::make_unique<CHeadlessHost>(*view);
        // Marks up to MAX_SIDE, not just the current side, so a write outside the lattice in use
        // shows as well.
        for (int c = 0; c < MAX_SIDE; ++c)
            for (int r = 0; r < MAX_SIDE; ++r)
                view->m_cell[c][r] = Marked(c, r);
    }
    void TearDown() override
    {
        // The host was built on a reference to the view, so it has to go first.
        host.reset();
        view.reset();
        fs::remove_all(dir);
    }

    std::string File(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const std::string p = (dir / name).string();
        EXPECT_TRUE(bmpfile::WriteFile(p, bytes));
        return p;
    }

    // Runs the menu command with the chooser answering path (or cancel).
    void Load(std::optional<std::string> answer)
    {
        // The answer is queued before the command runs, because the chooser takes it during the
        // call. DoCommand must return true even when the import is cancelled, refused or not
        // allowed in the present state.
        host->fileAnswers.push_back(std::move(answer));
        ASSERT_TRUE(view->DoCommand(ID_FILE_LOAD_POTENTIAL));
    }

    // The assertion stops at the first changed cell but leaves just this helper; the calling test
    // goes on.
    void ExpectLatticeUnchanged()
    {
        for (int c = 0; c < MAX_SIDE; ++c)
            for (int r = 0; r < MAX_SIDE; ++r)
                ASSERT_EQ(view->m_cell[c][r], Marked(c, r)) << c << "," << r;
    }

    fs::path dir;
    // Declared before host so that, even without TearDown, destruction in reverse order would end
    // the host first.
    std::unique_ptr<CLatticeView> view;
    std::unique_ptr<CHeadlessHost> host;
};

} // namespace

TEST_F(BmpImport, AsksForAnExistingBmpAndCancelShowsNothing)
{
    Load(std::nullopt);
    ASSERT_EQ(host->fileRequests.size(), 1u);
    const OpenFileRequest& req = host->fileRequests[0];
    // Labels and patterns alternate between the bars, and a double bar closes the list.
    EXPECT_EQ(req.filter, "24bit BMPファイル(*.bmp)|*.bmp|全てのファイル(*.*)|*.*||");
    EXPECT_EQ(req.defaultSuffix, "bmp");
    EXPECT_TRUE(req.mustExist);
    EXPECT_TRUE(host->messages.empty());
    EXPECT_EQ(host->RepaintRequests(), 0);
    EXPECT_EQ(view->m_bRedraw, 0);
    ExpectLatticeUnchanged();
}

TEST_F(BmpImport, OnlyWhileEditing)
{
    // A valid all-white picture, which would clear marked walls if the command went ahead in the
    // wrong state.
    const std::string path = File("white.bmp", bmpfile::Picture(4, 4, [](int, int) { return bmpfile::kWhite; }));
    for (int state : {STATE_COMPUTING, STATE_FINISHED}) {
        view->m_nState = state;
        Load(path);
        EXPECT_TRUE(host->fileRequests.empty());
        // The chooser did not open, so the answer is still queued and would otherwise be left for
        // the next state.
        host->fileAnswers.clear();
    }
    ExpectLatticeUnchanged();
}

TEST_F(BmpImport, EveryRefusalHasItsMessageAndChangesNothing)
{
    // Eight pixels make rows of 24 bytes, so the whole file has 54 + 8*24 = 246 bytes. The prefix
    // of 10 ends inside the 14-byte file header, that of 30 inside the info header, and size - 1
    // lacks the last byte of the rows.
    const auto good = bmpfile::Picture(8, 8, [](int x, int y) { return (x + y) % 2 ? bmpfile::kBlack : bmpfile::kWhite; });
    auto prefix = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n)); };
    bmpfile::Layout eight;
    eight.bitCount = 8;
    auto negative = good;
    // The rows are all there, yet the window reports a negative height with the same text as a cut
    // file.
    bmpfile::Put32(negative, 22, std::uint32_t(-8));
    // Rows of about 6.4 billion bytes times 2147483647 rows exceed a signed 64-bit integer, so a
    // size check that simply multiplied in that type would overflow.
    auto huge = bmpfile::Headers(0x7fffffff, 0x7fffffff);
    huge.resize(huge.size() + 64);

    struct Case {
        const char* name;                   // file name, or "" for the empty path
        std::optional<std::vector<std::uint8_t>> bytes;  // nullopt: the file is not there
        const char* tail;                   // the message after the path
    };
    // A null tail marks the empty path, whose message is a fixed sentence without a path.
    const Case cases[] = {
        {"", std::nullopt, nullptr},
        {"missing.bmp", std::nullopt, " の\nオープンに失敗しました。"},
        {"short.bmp", prefix(10), " の\nBITMAPFILEHEADER 読み込みに失敗しました。"},
        {"no info.bmp", prefix(30), " の\nBITMAPINFOHEADER 読み込みに失敗しました。"},
        {"eight.bmp", bmpfile::Picture(8, 8, [](int, int) { return bmpfile::kWhite; }, eight), " は\n24 bit でありません。"},
        {"cut.bmp", prefix(good.size() - 1), " は\nデータがきれています。"},
        {"top down.bmp", negative, " は\nデータがきれています。"},
        {"huge.bmp", huge, " は\nデータがきれています。"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(*k.name ? k.name : "empty path");
        // View and host serve all the cases, so old messages must go before the count of one below
        // means anything.
        host->messages.clear();
        std::string path;
        if (*k.name) {
            path = (dir / k.name).string();
            if (k.bytes)
                File(k.name, *k.bytes);
        }
        Load(path);
        ASSERT_EQ(host->messages.size(), 1u);
        EXPECT_EQ(host->messages[0], k.tail ? path + k.tail : std::string("ファイル名がありません。"));
        EXPECT_EQ(view->m_bRedraw, 0);
        EXPECT_EQ(host->RepaintRequests(), 0);
        EXPECT_EQ(view->m_nState, STATE_EDITING);
        ExpectLatticeUnchanged();
    }
}

TEST_F(BmpImport, ReplacesTheLatticePixelForPixel)
{
    // Top-left quarter dark: bottom-up, that is rows y >= 15 from the bottom, x < 15.
    const std::string path = File("quarter.bmp", bmpfile::Picture(30, 30, [](int x, int y) {
        // Red has brightness 2*255/7 = 72 and becomes wall, green 4*255/7 = 145 and stays free.
        // Picture row 15 from the bottom lands in lattice row 29 - 15 = 14, the last wall row
        // checked below.
        return x < 15 && y >= 15 ? bmpfile::Rgb{255, 0, 0} : bmpfile::Rgb{0, 255, 0};
    }));
    Load(path);
    EXPECT_TRUE(host->messages.empty());
    for (int c = 0; c < 30; ++c)
        for (int r = 0; r < 30; ++r)
            ASSERT_EQ(view->m_cell[c][r], c < 15 && r < 15 ? CELL_WALL : CELL_FREE) << c << "," << r;
    EXPECT_EQ(view->m_bRedraw, 1);
    EXPECT_EQ(host->RepaintRequests(), 1);
    EXPECT_EQ(view->m_nState, STATE_EDITING);
}

TEST_F(BmpImport, CellsBeyondTheCurrentSideKeepTheirValues)
{
    // Changes the side after SetUp has marked the lattice, so the marks beyond 50 are there to be
    // kept.
    ASSERT_TRUE(view->DoCommand(ID_GRID_50));
    // Three pixels stretch over 50 cells, the last column taking pixel 49*3/50 = 2.
    const std::string path = File("white.bmp", bmpfile::Picture(3, 3, [](int, int) { return bmpfile::kWhite; }));
    Load(path);
    for (int c = 0; c < MAX_SIDE; ++c)
        for (int r = 0; r < MAX_SIDE; ++r)
            ASSERT_EQ(view->m_cell[c][r], c < 50 && r < 50 ? CELL_FREE : Marked(c, r)) << c << "," << r;
}
