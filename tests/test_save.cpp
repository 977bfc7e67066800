// SPDX-License-Identifier: GPL-3.0-or-later
// Saving from the window, on the headless host: the walls as a BMP that the import and
// veltrim-batch read back to the same cells at every side, the result picture as the window
// shows it and the batch draws that pass, and failures that change nothing.
#include <gtest/gtest.h>

#include <QImage>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "support/batch_run.h"
#include "support/bmp_file.h"
#include "view/command_ids.h"
#include "view/lattice_view.h"

namespace fs = std::filesystem;

namespace {

struct Walls {
    CellMap cell;
};

class Save : public BatchRun {
protected:
    // The folder name holds printf directives: the path must come through as text.
    Save() : BatchRun("veltrim save %s %n ") {}

    void SetUp() override
    {
        BatchRun::SetUp();
        view = std::make_unique<CLatticeView>();
        host = std::make_unique<CHeadlessHost>(*view);
        host->Create(1000, 700);
    }
    void TearDown() override
    {
        host.reset();
        view.reset();
        BatchRun::TearDown();
    }

    void RandomWalls(std::uint32_t seed)
    {
        std::mt19937 rng(seed);
        std::bernoulli_distribution wall(0.35);
        for (auto& col : view->m_cell)
            for (int& v : col)
                v = wall(rng) ? CELL_WALL : CELL_FREE;
    }

    // The command, with the chooser answering path (or cancel); true when it ran.
    bool Command(UINT nID, std::optional<std::string> answer)
    {
        host->fileAnswers.push_back(std::move(answer));
        const std::size_t asked = host->saveRequests.size() + host->fileRequests.size();
        EXPECT_TRUE(view->DoCommand(nID));
        const bool bRan = host->saveRequests.size() + host->fileRequests.size() > asked;
        if (!bRan)
            host->fileAnswers.pop_back();
        return bRan;
    }

    // Starts a run whose script is called at every pump n = 0, 1, ... of it; it stops in
    // pump nStop.
    void Run(int nStop, const std::function<void(int)>& script = {})
    {
        const int base = host->PumpCount();
        host->onPump = [&, base, nStop, script](int nPump) {
            const int n = nPump - base;
            if (script)
                script(n);
            if (n == nStop)
                view->DoCommand(ID_CALC_STOP);
        };
        view->DoCommand(ID_CALC_START);
        host->onPump = nullptr;
    }

    std::unique_ptr<CLatticeView> view;
    std::unique_ptr<CHeadlessHost> host;
};

// The walls as panel 0 of a picture shows them: red-and-blue panels never hold the
// walls' gray (100, 100, 100), and the top-left pixel of a cell is its own.
std::vector<int> WallsInPicture(const QImage& image, int n)
{
    const int s = 164 / n;
    std::vector<int> walls;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            walls.push_back(image.pixel(10 + s * c, 20 + s * r) == qRgb(100, 100, 100) ? CELL_WALL : CELL_FREE);
    return walls;
}

std::vector<int> WallsOf(const CellMap& cell, int n)
{
    std::vector<int> walls;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            walls.push_back(cell[c][r]);
    return walls;
}

} // namespace

TEST_F(Save, SavedWallsLoadBackToTheSameCellsAtEverySide)
{
    for (int side : {30, 31, 50, 51, 70, 71}) {
        SCOPED_TRACE("side " + std::to_string(side));
        view->DoCommand(SideCommand(side));
        RandomWalls(std::uint32_t(side));
        auto saved = std::make_unique<Walls>();
        std::memcpy(saved->cell, view->m_cell, sizeof saved->cell);
        const std::string path = (dir / ("walls" + std::to_string(side) + ".bmp")).string();
        ASSERT_TRUE(Command(ID_FILE_SAVE_POTENTIAL, path));
        EXPECT_TRUE(host->messages.empty());

        // An N x N 24-bit bottom-up picture of black and white pixels, rows padded with zeros.
        const std::vector<std::uint8_t> bytes = bmpfile::ReadFile(path);
        const std::size_t rowSize = bmpfile::RowSize(side);
        ASSERT_EQ(bytes.size(), 54 + rowSize * std::size_t(side));
        auto u32 = [&](std::size_t at) {
            return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
                   std::uint32_t(bytes[at + 3]) << 24;
        };
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(u32(2), bytes.size());
        EXPECT_EQ(u32(10), 54u);
        EXPECT_EQ(u32(14), 40u);
        EXPECT_EQ(u32(18), std::uint32_t(side));
        EXPECT_EQ(u32(22), std::uint32_t(side));
        EXPECT_EQ(bytes[26] | bytes[27] << 8, 1);
        EXPECT_EQ(bytes[28] | bytes[29] << 8, 24);
        EXPECT_EQ(u32(30), 0u);
        for (int y = 0; y < side; ++y) {
            const std::uint8_t* row = bytes.data() + 54 + std::size_t(y) * rowSize;
            for (int c = 0; c < side; ++c)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(row[3 * c + k], saved->cell[c][side - 1 - y] == CELL_WALL ? 0 : 255) << c << "," << y;
            for (std::size_t k = 3 * std::size_t(side); k < rowSize; ++k)
                ASSERT_EQ(row[k], 0);
        }

        // The import reads it back to the same lattice; the cells beyond the side are its own.
        RandomWalls(std::uint32_t(side) + 1000);
        auto beyond = std::make_unique<Walls>();
        std::memcpy(beyond->cell, view->m_cell, sizeof beyond->cell);
        ASSERT_TRUE(Command(ID_FILE_LOAD_POTENTIAL, path));
        EXPECT_TRUE(host->messages.empty());
        for (int c = 0; c < MAX_SIDE; ++c)
            for (int r = 0; r < MAX_SIDE; ++r)
                ASSERT_EQ(view->m_cell[c][r], c < side && r < side ? saved->cell[c][r] : beyond->cell[c][r])
                    << c << "," << r;

        // And so does veltrim-batch: its picture shows the same walls.
        const fs::path png = dir / ("walls" + std::to_string(side) + ".png");
        const Outcome o = Exec("--side " + std::to_string(side) + " --eigen 3 --passes 1 --potential '" + path +
                               "' --png '" + png.string() + "'");
        ASSERT_EQ(o.code, 0) << o.err;
        const QImage image(QString::fromStdString(png.string()));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(WallsInPicture(image, side), WallsOf(saved->cell, side));
    }
    ASSERT_EQ(host->saveRequests.size(), 6u);
    EXPECT_EQ(host->saveRequests[0].filter, "24bit BMPファイル(*.bmp)|*.bmp||");
    EXPECT_EQ(host->saveRequests[0].defaultSuffix, "bmp");
}

// The picture saved after a run, or during one, is the batch's picture of the same run:
// the top-left 900 x 600 of its window after the same number of passes.
TEST_F(Save, TheResultPictureIsTheBatchPictureOfTheSameRun)
{
    const std::string walls = (dir / "walls.bmp").string();
    ASSERT_TRUE(bmpfile::WriteFile(walls, bmpfile::Picture(40, 40, [](int x, int y) {
        return (x - 14) * (x - 14) + (y - 22) * (y - 22) < 49 || x == 30 ? bmpfile::kBlack : bmpfile::kWhite;
    })));
    // Pump n comes after pass n has been shown, as --passes n ends. A stop chosen in pump n
    // ends the run with pass n + 1 computed but not shown, until the window is redrawn.
    enum When { kStopped, kRedrawn, kDuring };
    struct Case {
        int side, eigen, passes;
        bool gray;
        When when;
    };
    const Case cases[] = {
        {31, 3, 4, false, kStopped},
        {50, 10, 3, true, kStopped},
        {30, 5, 6, false, kDuring},
        {51, 5, 3, true, kRedrawn},
    };
    for (const Case& k : cases) {
        const char* whenName[] = {"_stopped", "_redrawn", "_during"};
        const std::string name = std::to_string(k.side) + "_" + std::to_string(k.eigen) + whenName[k.when];
        SCOPED_TRACE(name);
        view->DoCommand(ID_CALC_RESET);
        view->DoCommand(SideCommand(k.side));
        view->DoCommand(EigenCommand(k.eigen));
        view->DoCommand(k.gray ? ID_VIEW_GRAY : ID_VIEW_REDBLUE);
        ASSERT_TRUE(Command(ID_FILE_LOAD_POTENTIAL, walls));
        const std::string saved = (dir / (name + ".png")).string();
        if (k.when == kDuring) {
            Run(k.passes + 3, [&](int n) {
                if (n == k.passes) {
                    EXPECT_TRUE(Command(ID_FILE_SAVE_RESULTS, saved));
                }
            });
        } else if (k.when == kStopped) {
            Run(k.passes);
            ASSERT_TRUE(Command(ID_FILE_SAVE_RESULTS, saved));
        } else {
            Run(k.passes - 1);
            view->DoCommand(k.gray ? ID_VIEW_GRAY : ID_VIEW_REDBLUE);
            host->DeliverPendingPaint();
            ASSERT_TRUE(Command(ID_FILE_SAVE_RESULTS, saved));
        }
        EXPECT_TRUE(host->messages.empty());

        const fs::path png = dir / (name + "_batch.png");
        const Outcome o = Exec("--side " + std::to_string(k.side) + " --eigen " + std::to_string(k.eigen) +
                               " --passes " + std::to_string(k.passes) + " --color " + (k.gray ? "gray" : "redblue") +
                               " --potential '" + walls + "' --png '" + png.string() + "'");
        ASSERT_EQ(o.code, 0) << o.err;
        const QImage batch(QString::fromStdString(png.string()));
        const QImage window(QString::fromStdString(saved));
        ASSERT_FALSE(window.isNull());
        ASSERT_EQ(window.size(), QSize(900, 600));
        EXPECT_TRUE(window.convertToFormat(QImage::Format_RGB32) ==
                    batch.copy(0, 0, 900, 600).convertToFormat(QImage::Format_RGB32));
    }
    EXPECT_EQ(host->saveRequests.back().filter, "PNGファイル(*.png)|*.png||");
    EXPECT_EQ(host->saveRequests.back().defaultSuffix, "png");
}

// Each save is offered only where it has something to save, and is not run otherwise.
TEST_F(Save, EachSaveRunsOnlyWhereItIsEnabled)
{
    EXPECT_FALSE(Command(ID_FILE_SAVE_RESULTS, (dir / "r.png").string())) << "no panels while editing";
    bool bWallsDuringRun = true, bResultsDuringRun = false;
    Run(1, [&](int n) {
        if (n == 0) {
            bWallsDuringRun = Command(ID_FILE_SAVE_POTENTIAL, (dir / "w.bmp").string());
            bResultsDuringRun = Command(ID_FILE_SAVE_RESULTS, (dir / "r.png").string());
        }
    });
    EXPECT_FALSE(bWallsDuringRun);
    EXPECT_TRUE(bResultsDuringRun);
    EXPECT_FALSE(Command(ID_FILE_SAVE_POTENTIAL, (dir / "w.bmp").string())) << "not until a reset";
    EXPECT_TRUE(Command(ID_FILE_SAVE_RESULTS, (dir / "r.png").string()));
    view->DoCommand(ID_CALC_RESET);
    EXPECT_TRUE(Command(ID_FILE_SAVE_POTENTIAL, (dir / "w.bmp").string()));
    EXPECT_FALSE(Command(ID_FILE_SAVE_RESULTS, (dir / "r.png").string()));
    EXPECT_TRUE(fs::exists(dir / "w.bmp"));
    EXPECT_TRUE(fs::exists(dir / "r.png"));
}

// A save that cannot be written says where and why, and leaves the lattice, the state,
// the window and the folder as they were; a cancel or an empty name writes nothing.
TEST_F(Save, AFailedSaveChangesNothing)
{
    fs::create_directories(dir / "a folder.bmp");
    const std::string missing = (dir / "no such folder" / "walls.bmp").string();
    const std::string folder = (dir / "a folder.bmp").string();
    struct Case {
        UINT nID;
        std::optional<std::string> answer;
        std::string message; // empty: none
    };
    const std::vector<Case> cases = {
        {ID_FILE_SAVE_POTENTIAL, missing, missing + " の\n保存に失敗しました。\n" + std::strerror(ENOENT)},
        {ID_FILE_SAVE_POTENTIAL, folder, folder + " の\n保存に失敗しました。\n" + std::strerror(EISDIR)},
        {ID_FILE_SAVE_POTENTIAL, std::string(), "ファイル名がありません。"},
        {ID_FILE_SAVE_POTENTIAL, std::nullopt, ""},
        {ID_FILE_SAVE_RESULTS, missing, missing + " の\n保存に失敗しました。\n" + std::strerror(ENOENT)},
        {ID_FILE_SAVE_RESULTS, std::nullopt, ""},
    };
    RandomWalls(7);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answer ? "\"" + *k.answer + "\"" : "cancel");
        if (k.nID == ID_FILE_SAVE_RESULTS && view->m_nState == STATE_EDITING) {
            Run(0);
            host->DeliverPendingPaint();
        }
        auto before = std::make_unique<Walls>();
        std::memcpy(before->cell, view->m_cell, sizeof before->cell);
        const int nState = view->m_nState, bRedraw = view->m_bRedraw, nRepaints = host->RepaintRequests();
        const CSurface window = host->Window();
        const CSurface canvas = view->m_bmpMem.Surface();
        host->messages.clear();

        ASSERT_TRUE(Command(k.nID, k.answer));
        EXPECT_EQ(host->messages, k.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.message});
        EXPECT_EQ(std::memcmp(before->cell, view->m_cell, sizeof before->cell), 0);
        EXPECT_EQ(view->m_nState, nState);
        EXPECT_EQ(view->m_bRedraw, bRedraw);
        EXPECT_EQ(host->RepaintRequests(), nRepaints);
        for (int y = 0; y < window.Height(); ++y)
            ASSERT_EQ(std::memcmp(window.Row(y), host->Window().Row(y), std::size_t(window.Width()) * 4), 0);
        for (int y = 0; y < canvas.Height(); ++y)
            ASSERT_EQ(std::memcmp(canvas.Row(y), view->m_bmpMem.Surface().Row(y), std::size_t(canvas.Width()) * 4), 0);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a folder.bmp"});
    EXPECT_TRUE(fs::is_empty(dir / "a folder.bmp"));
}
