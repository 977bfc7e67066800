// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse editing on the headless host: the cell under the pointer, the button flags and the
// capture, dot edits drawn straight onto the window, and the flood fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "view/lattice_view.h"

namespace {

constexpr COLORREF kWallFill = RGB(136, 136, 136);
constexpr COLORREF kFreeFill = RGB(255, 255, 255);
constexpr COLORREF kGuide = RGB(170, 221, 255);
const CRect kLattice{260, 60, 740, 540};  // a 1000 x 600 client area, 16 pixels a cell at N = 30

// The fill as its definition reads: depth first, nested calls, the last neighbour as a loop.
int RefGet(const CellMap& m, int n, int c, int r)
{
    return c >= 0 && c < n && r >= 0 && r < n ? m[c][r] : -1;
}

void RefFill(CellMap& m, int n, int c, int r, int o, int v)
{
    for (;;) {
        if (m[c][r] == v)
            return;
        m[c][r] = v;
        if (RefGet(m, n, c - 1, r) == o)
            RefFill(m, n, c - 1, r, o, v);
        if (RefGet(m, n, c + 1, r) == o)
            RefFill(m, n, c + 1, r, o, v);
        if (RefGet(m, n, c, r - 1) == o)
            RefFill(m, n, c, r - 1, o, v);
        if (RefGet(m, n, c, r + 1) != o)
            return;
        ++r;
    }
}

struct Snapshot {
    CellMap cell;
};

class Mouse : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<CLatticeView>();
        host = std::make_unique<CHeadlessHost>(*view);
        host->Create(1000, 600);
        view->m_rcLattice = kLattice;
        base = host->RepaintRequests();
    }

    // The middle of cell (c, r) in client pixels.
    CPoint Center(int c, int r) const
    {
        const CRect& rc = view->m_rcLattice;
        const int n = view->m_nSide;
        return {rc.left + (2 * c + 1) * rc.Width() / (2 * n), rc.top + (2 * r + 1) * rc.Height() / (2 * n)};
    }

    void LeftClick(CPoint p)
    {
        view->OnLButtonDown(0, p);
        view->OnLButtonUp(0, p);
    }
    void RightClick(CPoint p)
    {
        view->OnRButtonDown(0, p);
        view->OnRButtonUp(0, p);
    }

    // The only wall of the lattice, or nothing if there are none; fails on more than one.
    std::optional<std::pair<int, int>> OnlyWall()
    {
        std::optional<std::pair<int, int>> found;
        for (int c = 0; c < MAX_SIDE; ++c)
            for (int r = 0; r < MAX_SIDE; ++r)
                if (view->m_cell[c][r] == CELL_WALL) {
                    EXPECT_FALSE(found) << "second wall at " << c << "," << r;
                    found = std::make_pair(c, r);
                }
        return found;
    }

    void FillRandom(std::uint32_t seed, double wallShare)
    {
        std::mt19937 rng(seed);
        std::bernoulli_distribution wall(wallShare);
        for (auto& col : view->m_cell)
            for (int& v : col)
                v = wall(rng) ? CELL_WALL : CELL_FREE;
    }

    std::unique_ptr<CLatticeView> view;
    std::unique_ptr<CHeadlessHost> host;
    int base = 0;
};

using Cell = std::optional<std::pair<int, int>>;

} // namespace

TEST_F(Mouse, CellUnderThePointerTruncatesTowardZero)
{
    struct Case {
        int x, y;
        Cell cell;
    };
    const Case cases[] = {
        {260, 60, std::pair(0, 0)},
        {245, 300, std::pair(0, 15)},   // -15 * 30 / 480 truncates to 0
        {244, 300, std::nullopt},       // -16 * 30 / 480 is -1
        {739, 300, std::pair(29, 15)},
        {740, 300, std::nullopt},       // the right edge belongs to no cell
        {500, 45, std::pair(15, 0)},    // the same above the top edge
        {500, 44, std::nullopt},
        {500, 539, std::pair(15, 29)},
        {500, 540, std::nullopt},
        {275, 75, std::pair(0, 0)},
        {276, 76, std::pair(1, 1)},
        {INT_MIN, 300, std::nullopt},   // captured points may lie anywhere
        {INT_MAX, INT_MAX, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y));
        for (auto& col : view->m_cell)
            for (int& v : col)
                v = CELL_FREE;
        LeftClick({k.x, k.y});
        EXPECT_EQ(OnlyWall(), k.cell);
    }
}

TEST_F(Mouse, EmptyLatticeSquareHitsNoCell)
{
    for (const CRect rc : {CRect{260, 60, 260, 540}, CRect{260, 60, 740, 60}, CRect{0, 0, 0, 0}}) {
        view->m_rcLattice = rc;
        for (const CPoint p : {CPoint{260, 60}, CPoint{0, 0}, CPoint{300, 300}, CPoint{-5, -5}}) {
            LeftClick(p);
            view->m_nMouseMode = 1;
            LeftClick(p);
            view->m_nMouseMode = 0;
        }
    }
    EXPECT_EQ(OnlyWall(), std::nullopt);
    EXPECT_FALSE(host->Captured());
}

TEST_F(Mouse, DotEditDrawsOnTheWindowAndLeavesTheCanvasStale)
{
    host->DeliverPendingPaint();
    view->m_bRedraw = 0;
    const CPoint p = Center(3, 4);
    const COLORREF canvasBefore = view->m_bmpMem.Surface().GetPixel(p.x, p.y);

    view->OnLButtonDown(0, p);
    EXPECT_EQ(view->m_cell[3][4], CELL_WALL);
    EXPECT_EQ(host->Window().GetPixel(p.x, p.y), kWallFill);
    EXPECT_EQ(view->m_bmpMem.Surface().GetPixel(p.x, p.y), canvasBefore);
    EXPECT_EQ(view->m_bRedraw, 1);
    EXPECT_EQ(host->RepaintRequests(), base);
    EXPECT_EQ(host->OpenDCs(), 0);
    view->OnLButtonUp(0, p);

    // The right button frees it again, and the next paint rebuilds the canvas.
    RightClick(p);
    EXPECT_EQ(view->m_cell[3][4], CELL_FREE);
    EXPECT_EQ(host->Window().GetPixel(p.x, p.y), kFreeFill);
    EXPECT_EQ(host->RepaintRequests(), base);

    // A guide line on the edited cell's border (column 5 starts at x = 340) stays on top.
    const CPoint q = Center(5, 2);
    LeftClick(q);
    EXPECT_EQ(host->Window().GetPixel(340, q.y), kGuide);
    EXPECT_EQ(host->Window().GetPixel(q.x, q.y), kWallFill);
}

TEST_F(Mouse, BothButtonsHeldPaintFreeAndCaptureLastsUntilBothAreUp)
{
    const CPoint a = Center(1, 1), b = Center(2, 1), c = Center(3, 1), d = Center(4, 1), e = Center(5, 1);
    for (const CPoint p : {b, c, d})
        view->m_cell[(p.x - 260) / 16][1] = CELL_WALL;

    view->OnLButtonDown(0, a);
    EXPECT_TRUE(host->Captured());
    EXPECT_EQ(view->m_cell[1][1], CELL_WALL);
    view->OnRButtonDown(0, b);        // right wins at once
    EXPECT_EQ(view->m_cell[2][1], CELL_FREE);
    view->OnMouseMove(0, c);          // and while both are held
    EXPECT_EQ(view->m_cell[3][1], CELL_FREE);
    view->OnRButtonUp(0, d);          // a release paints nothing
    EXPECT_EQ(view->m_cell[4][1], CELL_WALL);
    EXPECT_TRUE(host->Captured());
    view->OnMouseMove(0, e);          // left alone paints walls again
    EXPECT_EQ(view->m_cell[5][1], CELL_WALL);
    view->OnLButtonUp(0, e);
    EXPECT_FALSE(host->Captured());
    EXPECT_EQ(view->m_bLButtonDown, 0);
    EXPECT_EQ(view->m_bRButtonDown, 0);

    // The other way round: right first, then left, still free; released when both are up.
    view->OnRButtonDown(0, a);
    EXPECT_EQ(view->m_cell[1][1], CELL_FREE);
    view->OnLButtonDown(0, e);
    EXPECT_EQ(view->m_cell[5][1], CELL_FREE);
    view->OnLButtonUp(0, e);
    EXPECT_TRUE(host->Captured());
    view->OnRButtonUp(0, e);
    EXPECT_FALSE(host->Captured());
}

TEST_F(Mouse, OnlyPressesAndHeldMovesEdit)
{
    view->OnMouseMove(0, Center(0, 0));             // no button: nothing
    view->OnLButtonUp(0, Center(1, 0));             // a stray release: nothing
    EXPECT_EQ(OnlyWall(), std::nullopt);

    // A drag from the margin starts painting where it enters, and joins what is reported.
    view->OnLButtonDown(0, {100, Center(0, 7).y});
    EXPECT_EQ(OnlyWall(), std::nullopt);
    for (int c : {0, 2, 3, 9})
        view->OnMouseMove(0, Center(c, 7));
    view->OnLButtonUp(0, Center(9, 7));
    for (int c = 0; c < 30; ++c)
        EXPECT_EQ(view->m_cell[c][7], c <= 9 ? CELL_WALL : CELL_FREE) << c;

    // A new press starts a new stroke: nothing joins it to where the last one ended.
    LeftClick(Center(20, 20));
    for (int c = 10; c < 30; ++c)
        for (int r = 8; r < 30; ++r)
            EXPECT_EQ(view->m_cell[c][r], c == 20 && r == 20 ? CELL_WALL : CELL_FREE) << c << "," << r;
}

namespace {

// The straight line from cell a to cell b rasterised: one cell per step along the longer
// axis, the other coordinate the exact line's rounded to the nearest cell. The cases
// below have no exact halves, so the rounding has one answer.
std::vector<std::pair<int, int>> RasterisedLine(std::pair<int, int> a, std::pair<int, int> b)
{
    const int dc = b.first - a.first, dr = b.second - a.second;
    const int m = std::max(std::abs(dc), std::abs(dr));
    std::vector<std::pair<int, int>> cells;
    for (int i = 0; i <= m; ++i) {
        const double c = a.first + double(i) * dc / m, r = a.second + double(i) * dr / m;
        EXPECT_GT(std::abs(c - std::floor(c) - 0.5), 1e-9) << "a half: pick another case";
        EXPECT_GT(std::abs(r - std::floor(r) - 0.5), 1e-9) << "a half: pick another case";
        cells.emplace_back(int(std::floor(c + 0.5)), int(std::floor(r + 0.5)));
    }
    return cells;
}

} // namespace

// A stroke whose pointer events come many cells apart paints the whole line between
// them, with either button, and nothing else.
TEST_F(Mouse, FastStrokesPaintTheRasterisedLine)
{
    struct Case {
        const char* name;
        int side;
        std::pair<int, int> from, to;
        bool left;
    };
    const Case cases[] = {
        {"diagonal", 30, {1, 2}, {28, 17}, true},
        {"horizontal", 30, {2, 10}, {27, 10}, true},
        {"steep, backwards", 71, {60, 70}, {5, 3}, true},
        {"corner to corner, clearing", 51, {50, 0}, {0, 50}, false},
        {"vertical, clearing", 31, {12, 30}, {12, 0}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        view->m_nSide = k.side;
        const int fill = k.left ? CELL_FREE : CELL_WALL;
        for (auto& col : view->m_cell)
            for (int& v : col)
                v = fill;
        const CPoint a = Center(k.from.first, k.from.second), b = Center(k.to.first, k.to.second);
        if (k.left) {
            view->OnLButtonDown(0, a);
            view->OnMouseMove(0, b);
            view->OnLButtonUp(0, b);
        } else {
            view->OnRButtonDown(0, a);
            view->OnMouseMove(0, b);
            view->OnRButtonUp(0, b);
        }
        const std::vector<std::pair<int, int>> line = RasterisedLine(k.from, k.to);
        auto onLine = [&](int c, int r) { return std::find(line.begin(), line.end(), std::pair(c, r)) != line.end(); };
        for (int c = 0; c < MAX_SIDE; ++c)
            for (int r = 0; r < MAX_SIDE; ++r)
                ASSERT_EQ(view->m_cell[c][r], onLine(c, r) ? 1 - fill : fill) << c << "," << r;
        // Each cell is on the window at once, as a single dot edit puts it there.
        for (const auto& [c, r] : line) {
            const CPoint p = Center(c, r);
            EXPECT_EQ(host->Window().GetPixel(p.x, p.y), k.left ? kWallFill : kFreeFill) << c << "," << r;
        }
    }
    EXPECT_EQ(host->RepaintRequests(), base);
    EXPECT_EQ(host->OpenDCs(), 0);
}

// A closed outline drawn in a few fast movements keeps a flood fill inside it: the wall
// has no hole, not even where its sides meet.
TEST_F(Mouse, AFastOutlineHoldsAFill)
{
    const std::pair<int, int> corners[] = {{3, 3}, {26, 8}, {14, 27}, {3, 3}};
    view->OnLButtonDown(0, Center(corners[0].first, corners[0].second));
    for (const auto& [c, r] : corners)
        view->OnMouseMove(0, Center(c, r));
    view->OnLButtonUp(0, Center(3, 3));

    view->m_nMouseMode = 1;
    LeftClick(Center(14, 12));
    int inside = 0;
    for (int c = 0; c < 30; ++c)
        for (int r = 0; r < 30; ++r)
            inside += view->m_cell[c][r];
    EXPECT_EQ(view->m_cell[0][0], CELL_FREE) << "the fill got out";
    EXPECT_EQ(view->m_cell[29][29], CELL_FREE) << "the fill got out";
    EXPECT_GT(inside, 150);
    EXPECT_LT(inside, 400);
}

// A slow drag paints what single points at its positions paint: the cells under the
// pointer, however it wanders.
TEST_F(Mouse, ASlowDragPaintsTheCellsUnderThePointer)
{
    std::vector<CPoint> path;
    for (int i = 0; i <= 120; ++i)
        path.push_back({kLattice.left + 20 + 3 * i, kLattice.top + 30 + int(40 * std::sin(i / 9.0)) + i});
    auto box = std::make_unique<Snapshot>();
    CellMap& expected = box->cell;
    for (auto& col : expected)
        for (int& v : col)
            v = CELL_FREE;
    for (const CPoint p : path)
        expected[(p.x - kLattice.left) * 30 / 480][(p.y - kLattice.top) * 30 / 480] = CELL_WALL;

    view->OnLButtonDown(0, path.front());
    for (const CPoint p : path)
        view->OnMouseMove(0, p);
    view->OnLButtonUp(0, path.back());
    for (int c = 0; c < MAX_SIDE; ++c)
        for (int r = 0; r < MAX_SIDE; ++r)
            ASSERT_EQ(view->m_cell[c][r], expected[c][r]) << c << "," << r;
}

// Only the part of a movement inside the lattice paints: entering, leaving, crossing it
// between two points outside, or passing it by.
TEST_F(Mouse, StrokesAreClippedToTheLattice)
{
    struct Case {
        const char* name;
        CPoint from, to;
        std::vector<std::pair<int, int>> cells; // first and last painted, in a straight run
    };
    const int y12 = Center(0, 12).y;
    const Case cases[] = {
        {"in from the left", {-4000, y12}, Center(9, 12), {{0, 12}, {9, 12}}},
        {"out to the right", Center(20, 12), {INT_MAX, y12}, {{20, 12}, {29, 12}}},
        {"across, both ends far out", {INT_MIN, y12}, {INT_MAX, y12}, {{0, 12}, {29, 12}}},
        {"down through a corner", {kLattice.left - 160, kLattice.top - 160}, {kLattice.right + 160, kLattice.bottom + 160},
         {{0, 0}, {29, 29}}},
        {"past the lattice", {0, 0}, {900, 20}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (auto& col : view->m_cell)
            for (int& v : col)
                v = CELL_FREE;
        view->OnLButtonDown(0, k.from);
        view->OnMouseMove(0, k.to);
        view->OnLButtonUp(0, k.to);
        std::vector<std::pair<int, int>> line;
        if (!k.cells.empty())
            line = RasterisedLine(k.cells.front(), k.cells.back());
        for (int c = 0; c < MAX_SIDE; ++c)
            for (int r = 0; r < MAX_SIDE; ++r) {
                const bool want = std::find(line.begin(), line.end(), std::pair(c, r)) != line.end();
                ASSERT_EQ(view->m_cell[c][r], want ? CELL_WALL : CELL_FREE) << c << "," << r;
            }
    }
}

TEST_F(Mouse, NothingIsEditedUnlessEditing)
{
    for (int state : {STATE_COMPUTING, STATE_FINISHED}) {
        view->m_nState = state;
        for (int mode : {0, 1}) {
            view->m_nMouseMode = mode;
            view->OnLButtonDown(0, Center(4, 4));
            EXPECT_TRUE(host->Captured());
            EXPECT_EQ(view->m_bLButtonDown, 1);
            view->OnMouseMove(0, Center(5, 4));
            view->OnLButtonUp(0, Center(5, 4));
            EXPECT_FALSE(host->Captured());
            EXPECT_EQ(view->m_bLButtonDown, 0);
        }
    }
    EXPECT_EQ(OnlyWall(), std::nullopt);
    EXPECT_EQ(host->RepaintRequests(), base);

    view->OnCalcReset();
    view->m_nMouseMode = 0;
    LeftClick(Center(4, 4));
    EXPECT_EQ(OnlyWall(), std::pair(4, 4));
}

TEST_F(Mouse, FillStopsAtWallsAndTheBorderThroughEdgeNeighboursOnly)
{
    // A diagonal of walls: the two halves touch only at cell corners.
    for (int i = 0; i < 30; ++i)
        view->m_cell[i][i] = CELL_WALL;
    // The cells beyond the current side are free and must stay so.
    view->m_nMouseMode = 1;
    view->m_bRedraw = 0;
    LeftClick(Center(20, 3));
    for (int c = 0; c < MAX_SIDE; ++c)
        for (int r = 0; r < MAX_SIDE; ++r)
            ASSERT_EQ(view->m_cell[c][r], c < 30 && r < 30 && c >= r ? CELL_WALL : CELL_FREE) << c << "," << r;
    EXPECT_EQ(view->m_bRedraw, 1);
    EXPECT_EQ(host->RepaintRequests(), base + 1);

    // A left press on a wall changes nothing.
    LeftClick(Center(29, 0));
    for (int c = 0; c < 30; ++c)
        for (int r = 0; r < 30; ++r)
            ASSERT_EQ(view->m_cell[c][r], c >= r ? CELL_WALL : CELL_FREE);

    // The right button frees the connected walls: now the whole upper half and diagonal.
    RightClick(Center(0, 0));
    EXPECT_EQ(OnlyWall(), std::nullopt);
}

TEST_F(Mouse, DraggingFillsEachRegionEntered)
{
    // Column 10 and column 20 are walls: three free bands.
    for (int r = 0; r < 30; ++r)
        view->m_cell[10][r] = view->m_cell[20][r] = CELL_WALL;
    view->m_nMouseMode = 1;
    view->OnLButtonDown(0, Center(5, 5));
    view->OnMouseMove(0, Center(10, 5));
    view->OnMouseMove(0, Center(25, 5));
    view->OnLButtonUp(0, Center(25, 5));
    for (int c = 0; c < 30; ++c)
        for (int r = 0; r < 30; ++r)
            ASSERT_EQ(view->m_cell[c][r], c > 10 && c < 20 ? CELL_FREE : CELL_WALL) << c << "," << r;
}

TEST_F(Mouse, FillMatchesTheNestedDefinition)
{
    view->m_nMouseMode = 1;
    for (int n : {30, 51, 71}) {
        view->m_nSide = n;
        for (std::uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE("side " + std::to_string(n) + " seed " + std::to_string(seed));
            FillRandom(seed, seed % 3 == 0 ? 0.3 : 0.45);
            auto box = std::make_unique<Snapshot>();
            CellMap& expected = box->cell;
            for (int c = 0; c < MAX_SIDE; ++c)
                for (int r = 0; r < MAX_SIDE; ++r)
                    expected[c][r] = view->m_cell[c][r];
            const int c0 = int(seed * 7 % std::uint32_t(n)), r0 = int(seed * 13 % std::uint32_t(n));
            const bool left = seed % 2 == 0;
            const int v = left ? CELL_WALL : CELL_FREE;
            RefFill(expected, n, c0, r0, expected[c0][r0], v);
            if (left)
                LeftClick(Center(c0, r0));
            else
                RightClick(Center(c0, r0));
            for (int c = 0; c < MAX_SIDE; ++c)
                for (int r = 0; r < MAX_SIDE; ++r)
                    ASSERT_EQ(view->m_cell[c][r], expected[c][r]) << c << "," << r;
        }
    }
    // Called directly with a start value that is not the old one: only the start changes
    // when the neighbours hold the new value already, as in the nested form.
    view->m_nSide = 30;
    FillRandom(99, 0.5);
    auto box = std::make_unique<Snapshot>();
    CellMap& expected = box->cell;
    for (int c = 0; c < MAX_SIDE; ++c)
        for (int r = 0; r < MAX_SIDE; ++r)
            expected[c][r] = view->m_cell[c][r];
    for (int o : {CELL_FREE, CELL_WALL})
        for (int v : {CELL_FREE, CELL_WALL}) {
            RefFill(expected, 30, 12, 17, o, v);
            view->FloodFillCells(12, 17, o, v);
            for (int c = 0; c < MAX_SIDE; ++c)
                for (int r = 0; r < MAX_SIDE; ++r)
                    ASSERT_EQ(view->m_cell[c][r], expected[c][r]) << o << v << " " << c << "," << r;
        }
}

TEST_F(Mouse, FillOfTheOpenLargestLatticeFromItsCorner)
{
    // 5041 cells deep for a nested fill; the whole lattice and nothing else becomes wall.
    view->m_nSide = 71;
    view->m_nMouseMode = 1;
    LeftClick(Center(0, 70));
    for (int c = 0; c < MAX_SIDE; ++c)
        for (int r = 0; r < MAX_SIDE; ++r)
            ASSERT_EQ(view->m_cell[c][r], CELL_WALL);
    // And a side-30 fill leaves the cells beyond it alone.
    view->m_nSide = 30;
    RightClick(Center(0, 0));
    for (int c = 0; c < MAX_SIDE; ++c)
        for (int r = 0; r < MAX_SIDE; ++r)
            ASSERT_EQ(view->m_cell[c][r], c < 30 && r < 30 ? CELL_FREE : CELL_WALL);
}
