// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/bmp_reader.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::uint64_t kInfoHeaderSize = 40;
constexpr std::uint64_t kHeadersEnd = kFileHeaderSize + kInfoHeaderSize;

std::uint16_t U16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t U32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Where the bytes come from: a file or a block already in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads exactly n bytes; false when fewer are left.
    virtual bool Read(std::uint8_t* buf, std::size_t n) = 0;
    // Passes over n bytes; false when fewer are left.
    virtual bool Skip(std::uint64_t n) = 0;
    // The next n bytes, valid as long as the source lives; null when fewer are left or
    // they cannot be held in memory.
    virtual const std::uint8_t* ReadBlock(std::uint64_t n) = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool Read(std::uint8_t* buf, std::size_t n) override
    {
        if (n > m_size - m_pos)
            return false;
        std::memcpy(buf, m_data + m_pos, n);
        m_pos += n;
        return true;
    }

    bool Skip(std::uint64_t n) override
    {
        if (n > m_size - m_pos)
            return false;
        m_pos += std::size_t(n);
        return true;
    }

    const std::uint8_t* ReadBlock(std::uint64_t n) override
    {
        if (n > m_size - m_pos)
            return nullptr;
        const std::uint8_t* p = m_data + m_pos;
        m_pos += std::size_t(n);
        return p;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE* fp) : m_fp(fp) {}

    bool Read(std::uint8_t* buf, std::size_t n) override
    {
        return std::fread(buf, n, 1, m_fp) == 1;
    }

    bool Skip(std::uint64_t n) override
    {
        std::uint64_t left = 0;
        if (Remaining(left)) {
            return n <= left && std::fseek(m_fp, long(n), SEEK_CUR) == 0;
        }
        std::uint8_t scrap[4096];
        while (n > 0) {
            const std::size_t step = n < sizeof scrap ? std::size_t(n) : sizeof scrap;
            if (!Read(scrap, step))
                return false;
            n -= step;
        }
        return true;
    }

    const std::uint8_t* ReadBlock(std::uint64_t n) override
    {
        if (n > SIZE_MAX)
            return nullptr;
        std::uint64_t left = 0;
        if (!Remaining(left))
            return ReadGrowing(std::size_t(n));
        // The size is known: nothing is allocated for bytes the file does not hold.
        if (n > left)
            return nullptr;
        m_block.reset(new (std::nothrow) std::uint8_t[std::size_t(n)]);
        if (!m_block || !Read(m_block.get(), std::size_t(n)))
            return nullptr;
        return m_block.get();
    }

private:
    // Bytes left from the current position to the end, when the file can tell.
    bool Remaining(std::uint64_t& left)
    {
        const long pos = std::ftell(m_fp);
        if (pos < 0 || std::fseek(m_fp, 0, SEEK_END) != 0)
            return false;
        const long end = std::ftell(m_fp);
        if (std::fseek(m_fp, pos, SEEK_SET) != 0 || end < 0)
            return false;
        left = end > pos ? std::uint64_t(end - pos) : 0;
        return true;
    }

    // A stream without a known end (a pipe): the block starts at 64 KiB and doubles only
    // when the bytes so far have filled it: never more than 64 KiB or twice what arrived.
    const std::uint8_t* ReadGrowing(std::size_t n)
    {
        std::size_t have = 0;
        std::size_t capacity = 0;
        while (have < n) {
            if (have == capacity) {
                const std::size_t want = capacity == 0 ? 65536 : (capacity <= n / 2 ? 2 * capacity : n);
                const std::size_t next = want < n ? want : n;
                std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[next]);
                if (!grown)
                    return nullptr;
                if (have > 0)
                    std::memcpy(grown.get(), m_block.get(), have);
                m_block = std::move(grown);
                capacity = next;
            }
            const std::size_t got = std::fread(m_block.get() + have, 1, capacity - have, m_fp);
            if (got == 0)
                return nullptr;
            have += got;
        }
        return m_block.get();
    }

    std::FILE* m_fp;
    std::unique_ptr<std::uint8_t[]> m_block;
};

// Reads the whole file and then samples it, handing each cell to put(column, row, value);
// nothing is handed over unless the file was read whole.
template <typename Put>
BmpResult ReadWalls(ByteSource& src, int nSide, Put put)
{
    if (nSide < 1)
        return BmpResult::DataShort; // no lattice to sample onto
    std::uint8_t fileHeader[kFileHeaderSize];
    if (!src.Read(fileHeader, sizeof fileHeader))
        return BmpResult::FileHeaderShort;
    std::uint8_t infoHeader[kInfoHeaderSize];
    if (!src.Read(infoHeader, sizeof infoHeader))
        return BmpResult::InfoHeaderShort;
    if (U16(infoHeader + 14) != 24)
        return BmpResult::NotTwentyFour;

    // All sizes in 64 bits: W and H are 32-bit signed, a row is up to 3 * 2^31 bytes.
    const std::int64_t width = std::int32_t(U32(infoHeader + 4));
    const std::int64_t height = std::int32_t(U32(infoHeader + 8));
    // Top-down (negative) and empty pictures have no bottom-up rows to sample.
    if (width <= 0 || height <= 0)
        return BmpResult::DataShort;
    const std::uint64_t rowSize = std::uint64_t(3 * width + width % 4);
    if (std::uint64_t(height) > UINT64_MAX / rowSize)
        return BmpResult::DataShort;
    const std::uint64_t blockSize = std::uint64_t(height) * rowSize;

    // The rows start where the file header says, when that lies past the headers (a
    // larger information header or a gap); a smaller offset is not believed.
    const std::uint64_t offBits = U32(fileHeader + 10);
    if (offBits > kHeadersEnd && !src.Skip(offBits - kHeadersEnd))
        return BmpResult::DataShort;

    const std::uint8_t* block = src.ReadBlock(blockSize);
    if (!block)
        return BmpResult::DataShort;

    // Bottom-left anchored: lattice row N-1-r takes picture row r*H/N from the bottom.
    const std::int64_t n = nSide;
    for (std::int64_t r = 0; r < n; ++r) {
        const std::uint64_t py = std::uint64_t(r * height / n);
        for (std::int64_t c = 0; c < n; ++c) {
            const std::uint64_t px = std::uint64_t(c * width / n);
            const std::uint8_t* p = block + py * rowSize + 3 * px;
            const int brightness = (p[0] + 4 * p[1] + 2 * p[2]) / 7;
            put(int(c), int(n - 1 - r), brightness <= 128 ? CELL_WALL : CELL_FREE);
        }
    }
    return BmpResult::Ok;
}


BmpResult ReadMap(ByteSource& src, int nSide, WallMap& walls)
{
    if (nSide > MAX_SIDE)
        return BmpResult::DataShort;
    const BmpResult result = ReadWalls(src, nSide, [&](int c, int r, int value) { walls.cell[c][r] = value; });
    if (result == BmpResult::Ok)
        walls.side = nSide;
    return result;
}

} // namespace

BmpResult ReadBmpWalls(std::FILE* fp, int nSide, WallMap& walls)
{
    FileSource src(fp);
    return ReadMap(src, nSide, walls);
}

BmpResult ReadBmpWalls(const std::uint8_t* data, std::size_t size, int nSide, WallMap& walls)
{
    MemorySource src(data, size);
    return ReadMap(src, nSide, walls);
}

BmpResult ReadBmpWallGrid(std::FILE* fp, int nSide, std::vector<std::uint8_t>& walls)
{
    if (nSide < 1)
        return BmpResult::DataShort;
    std::vector<std::uint8_t> grid;
    FileSource src(fp);
    const std::size_t side = std::size_t(nSide);
    const BmpResult result = ReadWalls(src, nSide, [&](int c, int r, int value) {
        if (grid.empty())
            grid.assign(side * side, 0);
        grid[std::size_t(r) * side + std::size_t(c)] = value == CELL_WALL ? 1 : 0;
    });
    if (result == BmpResult::Ok)
        walls.swap(grid);
    return result;
}

const char* const kBmpNoFileName = "ファイル名がありません。";

std::string BmpErrorMessage(BmpResult result, const std::string& path)
{
    switch (result) {
    case BmpResult::Ok:
        return std::string();
    case BmpResult::OpenFailed:
        return path + " の\nオープンに失敗しました。";
    case BmpResult::FileHeaderShort:
        return path + " の\nBITMAPFILEHEADER 読み込みに失敗しました。";
    case BmpResult::InfoHeaderShort:
        return path + " の\nBITMAPINFOHEADER 読み込みに失敗しました。";
    case BmpResult::NotTwentyFour:
        return path + " は\n24 bit でありません。";
    case BmpResult::DataShort:
        break;
    }
    return path + " は\nデータがきれています。";
}
