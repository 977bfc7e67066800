// SPDX-License-Identifier: GPL-3.0-or-later
// The BMP reader on its own: brightness, sampling, row sizes, the pixel offset, the size
// rules, and the same answers from memory, from a file and from a pipe.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "io/bmp_causes.h"
#include "support/bmp_file.h"
#include "view/bmp_walls.h"

using namespace veltrim::detail;

namespace fs = std::filesystem;
using bmpfile::Rgb;

namespace {

// Colours with known classification: brightness (b + 4g + 2r) / 7, wall at <= 128.
struct Shade {
    Rgb rgb;
    bool wall;
};
constexpr Shade kShades[] = {
    {{0, 0, 0}, true},         // 0
    {{128, 128, 128}, true},   // 128
    {{129, 129, 129}, false},  // 129
    {{255, 255, 255}, false},  // 255
    {{255, 0, 0}, true},       // red 72
    {{0, 255, 0}, false},      // green 145
    {{0, 0, 255}, true},       // blue 36
    {{255, 255, 0}, false},    // yellow 218
};

// A fixed scramble of the shades, so a misplaced pixel shows.
int ShadeAt(int x, int y)
{
    std::uint32_t h = std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return int(h % 8);
}

Rgb Scrambled(int x, int y) { return kShades[ShadeAt(x, y)].rgb; }
bool ScrambledWall(int x, int y) { return kShades[ShadeAt(x, y)].wall; }

std::unique_ptr<WallMap> Fresh(int fill = 7)
{
    auto m = std::make_unique<WallMap>();
    for (auto& col : m->cell)
        for (int& v : col)
            v = fill;
    return m;
}

BmpResult Read(const std::vector<std::uint8_t>& bytes, int n, WallMap& m)
{
    return ReadBmpWalls(bytes.data(), bytes.size(), n, m);
}

// Every cell of the N x N map against the rule: column c takes picture column c*W/N,
// row N-1-r takes picture row r*H/N counted from the bottom.
void ExpectSampled(const WallMap& m, int n, std::int64_t w, std::int64_t h)
{
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const int px = int(c * w / n);
            const int py = int(r * h / n);
            ASSERT_EQ(m.cell[c][n - 1 - r], ScrambledWall(px, py) ? CELL_WALL : CELL_FREE)
                << "cell " << c << "," << n - 1 - r << " from pixel " << px << "," << py;
        }
}

struct TempDir {
    fs::path path;
    TempDir()
    {
        path = fs::temp_directory_path() / ("veltrim-reader-" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string File(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        const std::string p = (path / name).string();
        EXPECT_TRUE(bmpfile::WriteFile(p, bytes));
        return p;
    }
};

} // namespace

TEST(BmpReader, BrightnessWeightsAndThreshold)
{
    auto m = Fresh();
    const auto bytes = bmpfile::Picture(8, 1, [](int x, int) { return kShades[x].rgb; });
    ASSERT_EQ(Read(bytes, 8, *m), BmpResult::Ok);
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 8; ++r)
            EXPECT_EQ(m->cell[c][r], kShades[c].wall ? CELL_WALL : CELL_FREE) << c << "," << r;
}

TEST(BmpReader, PixelForPixelIsAnchoredBottomLeft)
{
    // One dark pixel on white: the bottom-left one decides cell (0, 29), the top-right
    // one cell (29, 0).
    struct Case {
        int x, y;      // dark pixel, y from the bottom
        int col, row;  // the one wall cell
    };
    for (const Case k : {Case{0, 0, 0, 29}, Case{29, 29, 29, 0}, Case{29, 0, 29, 29}, Case{3, 20, 3, 9}}) {
        auto m = Fresh();
        const auto bytes = bmpfile::Picture(30, 30, [&](int x, int y) {
            return x == k.x && y == k.y ? bmpfile::kBlack : bmpfile::kWhite;
        });
        ASSERT_EQ(Read(bytes, 30, *m), BmpResult::Ok);
        int walls = 0;
        for (int c = 0; c < 30; ++c)
            for (int r = 0; r < 30; ++r)
                walls += m->cell[c][r];
        EXPECT_EQ(walls, 1);
        EXPECT_EQ(m->cell[k.col][k.row], CELL_WALL) << k.x << "," << k.y;
    }
}

TEST(BmpReader, StretchesAndShrinksOntoTheLattice)
{
    struct Case {
        int w, h, n;
    };
    // 30 on 30 one to one; 60 on 30 even pixels only; 10 on 30 blocks of 3 x 3 cells;
    // and pictures that are neither square nor a multiple of the side.
    for (const Case k : {Case{30, 30, 30}, Case{60, 60, 30}, Case{10, 10, 30}, Case{45, 17, 31},
                         Case{1, 1, 71}, Case{200, 3, 71}, Case{7, 100, 50}}) {
        SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h) + " on " + std::to_string(k.n));
        auto m = Fresh();
        ASSERT_EQ(Read(bmpfile::Picture(k.w, k.h, Scrambled), k.n, *m), BmpResult::Ok);
        ExpectSampled(*m, k.n, k.w, k.h);
        // Only the N x N part is written.
        for (int c = 0; c < MAX_SIDE; ++c)
            for (int r = 0; r < MAX_SIDE; ++r)
                if (c >= k.n || r >= k.n) {
                    ASSERT_EQ(m->cell[c][r], 7);
                }
    }
    // The named cases by their own rule, not just the general formula.
    auto m = Fresh();
    ASSERT_EQ(Read(bmpfile::Picture(10, 10, Scrambled), 30, *m), BmpResult::Ok);
    for (int c = 0; c < 30; ++c)
        for (int r = 0; r < 30; ++r)
            ASSERT_EQ(m->cell[c][29 - r], ScrambledWall(c / 3, r / 3) ? CELL_WALL : CELL_FREE);
    ASSERT_EQ(Read(bmpfile::Picture(60, 60, Scrambled), 30, *m), BmpResult::Ok);
    for (int c = 0; c < 30; ++c)
        for (int r = 0; r < 30; ++r)
            ASSERT_EQ(m->cell[c][29 - r], ScrambledWall(2 * c, 2 * r) ? CELL_WALL : CELL_FREE);
}

TEST(BmpReader, RowSizesForNarrowPictures)
{
    // A width of 1, 2, 3 gives rows of 4, 8, 12 bytes; 4 gives 12. A file that holds exactly
    // H rows loads and one byte less is refused. The padding is black, so a wrong row size
    // would read walls off the padding.
    struct Case {
        int w;
        std::size_t rowSize;
    };
    for (const Case k : {Case{1, 4}, Case{2, 8}, Case{3, 12}, Case{4, 12}}) {
        SCOPED_TRACE(k.w);
        const int h = 5;
        bmpfile::Layout lay;
        lay.padByte = 0;
        const auto bytes = bmpfile::Picture(k.w, h, Scrambled, lay);
        ASSERT_EQ(bytes.size(), 54 + h * k.rowSize);
        auto m = Fresh();
        ASSERT_EQ(Read(bytes, 30, *m), BmpResult::Ok);
        ExpectSampled(*m, 30, k.w, h);
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 1);
        auto untouched = Fresh();
        EXPECT_EQ(Read(cut, 30, *untouched), BmpResult::DataShort);
    }
}

TEST(BmpReader, RowsStartAtTheOffsetOfTheFileHeader)
{
    struct Case {
        const char* what;
        std::uint32_t infoSize;
        std::uint32_t gap;
        std::int64_t offBits;  // -1: where the rows really are
    };
    const Case cases[] = {
        {"V5 header, rows at 138", 124, 0, -1},
        {"V4 header, rows at 122", 108, 0, -1},
        {"100-byte gap, rows at 154", 40, 100, -1},
        {"offset 0 is not believed: rows at 54", 40, 0, 0},
        {"offset 26 is not believed: rows at 54", 40, 0, 26},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        bmpfile::Layout lay;
        lay.infoSize = k.infoSize;
        lay.gap = k.gap;
        auto bytes = bmpfile::Picture(30, 30, Scrambled, lay);
        if (k.offBits >= 0)
            bmpfile::Put32(bytes, 10, std::uint32_t(k.offBits));
        auto m = Fresh();
        ASSERT_EQ(Read(bytes, 30, *m), BmpResult::Ok);
        ExpectSampled(*m, 30, 30, 30);
    }
    // Rows that would begin past the end, or end past it from a late start.
    auto late = bmpfile::Picture(30, 30, Scrambled);
    bmpfile::Put32(late, 10, std::uint32_t(late.size() + 1));
    auto m = Fresh();
    EXPECT_EQ(Read(late, 30, *m), BmpResult::DataShort);
    bmpfile::Put32(late, 10, 55);
    EXPECT_EQ(Read(late, 30, *m), BmpResult::DataShort);
    EXPECT_EQ(m->cell[0][0], 7);
}

TEST(BmpReader, RefusalsLeaveTheMapAlone)
{
    const auto good = bmpfile::Picture(4, 4, Scrambled);
    auto headersOf = [](std::int32_t w, std::int32_t h) {
        // Headers followed by a few kilobytes, so only the sizes are wrong.
        auto v = bmpfile::Headers(w, h);
        v.resize(v.size() + 4096, 0x80);
        return v;
    };
    auto bits = [&](std::uint16_t count) {
        bmpfile::Layout lay;
        lay.bitCount = count;
        return bmpfile::Picture(4, 4, Scrambled, lay);
    };
    auto topDown = bmpfile::Picture(4, 4, Scrambled);
    bmpfile::Put32(topDown, 22, std::uint32_t(-4));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        BmpResult result;
    };
    const Case cases[] = {
        {"empty file", {}, BmpResult::FileHeaderShort},
        {"13 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 13), BmpResult::FileHeaderShort},
        {"14 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 14), BmpResult::InfoHeaderShort},
        {"53 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 53), BmpResult::InfoHeaderShort},
        {"8 bit", bits(8), BmpResult::NotTwentyFour},
        {"32 bit", bits(32), BmpResult::NotTwentyFour},
        {"headers only", std::vector<std::uint8_t>(good.begin(), good.begin() + 54), BmpResult::DataShort},
        {"cut in the last row", std::vector<std::uint8_t>(good.begin(), good.end() - 5), BmpResult::DataShort},
        {"width 0", headersOf(0, 4), BmpResult::DataShort},
        {"height 0", headersOf(4, 0), BmpResult::DataShort},
        {"negative width", headersOf(-4, 4), BmpResult::DataShort},
        {"top-down (negative height) with its rows", topDown, BmpResult::DataShort},
        {"largest width and height", headersOf(INT_MAX, INT_MAX), BmpResult::DataShort},
        {"smallest width and height", headersOf(INT_MIN, INT_MIN), BmpResult::DataShort},
        {"one row of the largest width", headersOf(INT_MAX, 1), BmpResult::DataShort},
        {"60000 x 60000 in 4 KB", headersOf(60000, 60000), BmpResult::DataShort},
        {"one row more than the file holds", headersOf(4, 4096 / 12 + 1), BmpResult::DataShort},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto m = Fresh();
        EXPECT_EQ(Read(k.bytes, 30, *m), k.result);
        EXPECT_EQ(m->cell[0][0], 7);
        EXPECT_EQ(m->cell[29][29], 7);
    }
    // The edge of the last case: exactly as many rows as the file holds loads.
    auto m = Fresh();
    EXPECT_EQ(Read(headersOf(4, 4096 / 12), 30, *m), BmpResult::Ok);
}

TEST(BmpReader, FileAndPipeAgreeWithMemory)
{
    TempDir dir;
    // 200 x 200 rows are 120000 bytes, more than one read chunk of a pipe.
    const auto big = bmpfile::Picture(200, 200, Scrambled);
    bmpfile::Layout v5;
    v5.infoSize = 124;
    const auto offset = bmpfile::Picture(31, 29, Scrambled, v5);
    const std::vector<std::uint8_t> cut(big.begin(), big.end() - 1);
    for (const auto* bytes : {&big, &offset, &cut}) {
        const std::string path = dir.File("picture.bmp", *bytes);
        auto fromMemory = Fresh();
        const BmpResult expected = Read(*bytes, 71, *fromMemory);

        auto fromFile = Fresh();
        std::FILE* fp = std::fopen(path.c_str(), "rb");
        ASSERT_TRUE(fp);
        EXPECT_EQ(ReadBmpWalls(fp, 71, *fromFile), expected);
        std::fclose(fp);

        auto fromPipe = Fresh();
        std::FILE* pipe = ::popen(("cat '" + path + "'").c_str(), "r");
        ASSERT_TRUE(pipe);
        EXPECT_EQ(ReadBmpWalls(pipe, 71, *fromPipe), expected);
        ::pclose(pipe);

        for (int c = 0; c < MAX_SIDE; ++c)
            for (int r = 0; r < MAX_SIDE; ++r) {
                ASSERT_EQ(fromFile->cell[c][r], fromMemory->cell[c][r]);
                ASSERT_EQ(fromPipe->cell[c][r], fromMemory->cell[c][r]);
            }
    }
}

TEST(BmpReader, HostileFilesAreReadAlikeFromMemoryAndFile)
{
    // Hand-made hostile files, and every crasher a fuzz run turns up (fuzz/run keeps them
    // in its artifacts; copy them here): each is read the same way from memory and from a
    // file, without a crash, and a refusal leaves the map alone.
    const fs::path dir = fs::path(__FILE__).parent_path() / "fixtures" / "bmp";
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        ++seen;
        SCOPED_TRACE(entry.path().filename().string());
        const auto bytes = bmpfile::ReadFile(entry.path().string());
        auto fromMemory = Fresh();
        const BmpResult result = Read(bytes, 71, *fromMemory);
        auto fromFile = Fresh();
        std::FILE* fp = std::fopen(entry.path().c_str(), "rb");
        ASSERT_TRUE(fp);
        EXPECT_EQ(ReadBmpWalls(fp, 71, *fromFile), result);
        std::fclose(fp);
        if (result != BmpResult::Ok) {
            EXPECT_EQ(fromMemory->cell[0][0], 7);
        }
    }
    EXPECT_GT(seen, 0);
}

TEST(BmpReader, MessagesPutThePathInAsText)
{
    const std::string path = "/tmp/a %s %n %d/b.bmp";
    struct Case {
        BmpResult result;
        const char* tail;
    };
    const Case cases[] = {
        {BmpResult::OpenFailed, " の\nオープンに失敗しました。"},
        {BmpResult::FileHeaderShort, " の\nBITMAPFILEHEADER 読み込みに失敗しました。"},
        {BmpResult::InfoHeaderShort, " の\nBITMAPINFOHEADER 読み込みに失敗しました。"},
        {BmpResult::NotTwentyFour, " は\n24 bit でありません。"},
        {BmpResult::DataShort, " は\nデータがきれています。"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(BmpErrorMessage(k.result, path), path + k.tail);
    EXPECT_EQ(BmpErrorMessage(BmpResult::Ok, path), "");
    EXPECT_STREQ(kBmpNoFileName, "ファイル名がありません。");
}

// One reading serves both front ends: the window's step (BmpResult, unchanged) and the
// cause a script is told, with the sizes it names.
TEST(BmpReader, FactsNameTheCause)
{
    const auto good = bmpfile::Picture(30, 30, Scrambled);
    auto eight = [] {
        bmpfile::Layout lay;
        lay.bitCount = 8;
        return bmpfile::Picture(4, 4, Scrambled, lay);
    }();
    auto topDown = bmpfile::Picture(4, 4, Scrambled);
    bmpfile::Put32(topDown, 22, std::uint32_t(-4));
    // Text whose bytes happen to read as 24-bit 1 x 1 headers, rows at 54: the
    // window, which never looks at the signature, loads it; a script is told what it is.
    std::vector<std::uint8_t> text(100, ' ');
    bmpfile::Put32(text, 10, 54);
    bmpfile::Put32(text, 18, 1);
    bmpfile::Put32(text, 22, 1);
    bmpfile::Put16(text, 28, 24);
    std::vector<std::uint8_t> os2(26 + 4 * bmpfile::RowSize(4), 0xff);
    os2[0] = 'B';
    os2[1] = 'M';
    bmpfile::Put32(os2, 10, 26);
    bmpfile::Put32(os2, 14, 12);
    bmpfile::Put32(os2, 18, 4 | (4 << 16));
    bmpfile::Put32(os2, 22, 1 | (24 << 16));
    // A V5 header (124 bytes) whose file header puts the rows at byte 54, inside it.
    bmpfile::Layout v5;
    v5.infoSize = 124;
    auto rowsInHeader = bmpfile::Picture(4, 4, Scrambled, v5);
    bmpfile::Put32(rowsInHeader, 10, 54);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        BmpResult result;
        BmpCause cause;
    };
    const Case cases[] = {
        {"a good picture", good, BmpResult::Ok, BmpCause::None},
        {"rows inside a V5 header", rowsInHeader, BmpResult::Ok, BmpCause::RowsInHeaders},
        {"empty", {}, BmpResult::FileHeaderShort, BmpCause::Empty},
        {"text, short", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}, BmpResult::FileHeaderShort, BmpCause::NotBmp},
        {"text the window reads", text, BmpResult::Ok, BmpCause::NotBmp},
        {"BM and 20 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 22), BmpResult::InfoHeaderShort,
         BmpCause::HeadersCut},
        {"8 bit", eight, BmpResult::NotTwentyFour, BmpCause::NotTwentyFour},
        {"top-down", topDown, BmpResult::DataShort, BmpCause::TopDown},
        {"width 0", bmpfile::Headers(0, 4), BmpResult::DataShort, BmpCause::NoPixels},
        {"cut in its rows", std::vector<std::uint8_t>(good.begin(), good.end() - 100), BmpResult::DataShort,
         BmpCause::RowsCut},
        // The window reads OS/2's header as Windows' and finds 65535 bits a pixel in its
        // white rows, as it always has; a script is told what the file is.
        {"OS/2's header", os2, BmpResult::NotTwentyFour, BmpCause::Os2Header},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto m = Fresh();
        BmpFacts facts;
        EXPECT_EQ(ReadBmpWalls(k.bytes.data(), k.bytes.size(), 30, *m, &facts), k.result);
        EXPECT_EQ(facts.cause, k.cause);
        EXPECT_EQ(facts.fileSize, (long long)k.bytes.size());
    }
    BmpFacts facts;
    auto m = Fresh();
    ReadBmpWalls(eight.data(), eight.size(), 30, *m, &facts);
    EXPECT_EQ(facts.bitCount, 8);
    const std::vector<std::uint8_t> cut(good.begin(), good.end() - 100);
    ReadBmpWalls(cut.data(), cut.size(), 30, *m, &facts);
    EXPECT_EQ(facts.width, 30);
    EXPECT_EQ(facts.height, 30);
    EXPECT_EQ(facts.rowsAt, 54u);
    EXPECT_EQ(facts.rowsSize, 30u * bmpfile::RowSize(30));
    // The largest sizes a header can give stay exact in 64 bits.
    auto huge = bmpfile::Headers(0x7fffffff, 0x7fffffff);
    huge.resize(huge.size() + 64);
    EXPECT_EQ(ReadBmpWalls(huge.data(), huge.size(), 30, *m, &facts), BmpResult::DataShort);
    EXPECT_EQ(facts.cause, BmpCause::RowsCut);
    EXPECT_EQ(facts.rowsSize, 2147483647ull * (3ull * 2147483647 + 3));

    // From a path: what the open or the read ran into.
    TempDir dir;
    EXPECT_EQ(LoadBmpWalls((dir.path / "missing.bmp").string(), 30, *m, &facts), BmpResult::OpenFailed);
    EXPECT_EQ(facts.cause, BmpCause::OpenFailed);
    EXPECT_EQ(facts.err, ENOENT);
    EXPECT_EQ(LoadBmpWalls(dir.path.string(), 30, *m, &facts), BmpResult::FileHeaderShort);
    EXPECT_EQ(facts.cause, BmpCause::ReadFailed);
    EXPECT_EQ(facts.err, EISDIR);
}

// The files fuzz runs found that a script was given as walls: the window reads them as it
// always has, a script is told what is wrong with them.
TEST(BmpReader, FuzzFindingsAreNamedForScripts)
{
    const fs::path dir = fs::path(__FILE__).parent_path() / "fixtures" / "bmp";
    struct Case {
        const char* file;
        BmpResult window;
        BmpCause cause;
        const char* words;
    };
    const Case cases[] = {
        // 24 bits a pixel with a compression of 4269735936: the rows are not plain pixels.
        {"compressed_rows.bmp", BmpResult::Ok, BmpCause::Compressed,
         "a compressed BMP (compression 4269735936); only uncompressed 24-bit BMPs are read"},
        // An information header of 4194344 bytes in a file of 66: --field refused it as
        // cut off while --potential read rows at byte 54.
        {"info_header_past_end.bmp", BmpResult::Ok, BmpCause::HeadersCut,
         "cut off: a BMP's two headers take 4194358 bytes, the file has 66 bytes"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        const std::string path = (dir / k.file).string();
        auto m = Fresh();
        EXPECT_EQ(LoadBmpWalls(path, 30, *m), k.window);
        std::vector<std::uint8_t> walls;
        BmpFacts facts;
        LoadBmpWallGrid(path, 30, walls, &facts);
        EXPECT_EQ(facts.cause, k.cause);
        EXPECT_EQ(BmpCauseWords(facts).rfind(k.words, 0), 0u) << BmpCauseWords(facts);
        // --field's check before Qt decodes the file refused both already.
        std::FILE* fp = std::fopen(path.c_str(), "rb");
        ASSERT_TRUE(fp);
        BmpFacts cut;
        EXPECT_TRUE(BmpCutOff(fp, cut));
        std::fclose(fp);
    }
}
