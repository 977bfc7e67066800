// SPDX-License-Identifier: GPL-3.0-or-later
#include "lattice/bmp_reader.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace veltrim::detail {

namespace {

constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::uint64_t kInfoHeaderSize = 40;
constexpr std::uint64_t kHeadersEnd = kFileHeaderSize + kInfoHeaderSize;
constexpr std::uint32_t kOs2InfoHeaderSize = 12;

// The limits that keep every size below in 64-bit unsigned arithmetic without a check at
// run time: W and H are signed 32-bit (so at most 2^31 - 1 once positive), a 24-bit row
// takes 3 W bytes and its padding, and the rows start at a 32-bit offset.
constexpr std::uint64_t kMaxDimension = INT32_MAX;
constexpr std::uint64_t kMaxRowSize = 3 * kMaxDimension + 3;
static_assert(kMaxRowSize <= UINT64_MAX / kMaxDimension, "the rows' size fits in 64 bits");
static_assert(kMaxDimension * kMaxRowSize <= UINT64_MAX - UINT32_MAX, "so does where they end");
// Another decoder's bit counts: 64 is the deepest a BMP holds.
constexpr std::uint64_t kMaxBitCount = 64;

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
    // Reads up to n bytes and returns how many it read; n unless the source ended (or
    // failed, which error then says).
    virtual std::size_t Read(std::uint8_t* buf, std::size_t n) = 0;
    // Passes over n bytes; false when fewer are left.
    virtual bool Skip(std::uint64_t n) = 0;
    // The next n bytes, valid as long as the source lives; null when fewer are left or
    // they cannot be held in memory (error ENOMEM).
    virtual const std::uint8_t* ReadBlock(std::uint64_t n) = 0;
    // Bytes in all from where reading began; -1 when the source cannot tell.
    virtual long long Size() = 0;
    int error = 0; // errno of a failed read
};

class MemorySource : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t Read(std::uint8_t* buf, std::size_t n) override
    {
        const std::size_t got = n < m_size - m_pos ? n : m_size - m_pos;
        if (got > 0)
            std::memcpy(buf, m_data + m_pos, got);
        m_pos += got;
        return got;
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

    long long Size() override { return (long long)m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE* fp) : m_fp(fp)
    {
        std::uint64_t left = 0;
        m_size = Remaining(left) ? (long long)left : -1;
    }

    std::size_t Read(std::uint8_t* buf, std::size_t n) override
    {
        errno = 0;
        const std::size_t got = std::fread(buf, 1, n, m_fp);
        if (got < n && std::ferror(m_fp))
            error = errno ? errno : EIO;
        return got;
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
            if (Read(scrap, step) != step)
                return false;
            n -= step;
        }
        return true;
    }

    const std::uint8_t* ReadBlock(std::uint64_t n) override
    {
        if (n > SIZE_MAX) {
            error = ENOMEM;
            return nullptr;
        }
        std::uint64_t left = 0;
        if (!Remaining(left))
            return ReadGrowing(std::size_t(n));
        // The size is known: nothing is allocated for bytes the file does not hold.
        if (n > left)
            return nullptr;
        m_block.reset(new (std::nothrow) std::uint8_t[std::size_t(n)]);
        if (!m_block) {
            error = ENOMEM;
            return nullptr;
        }
        if (Read(m_block.get(), std::size_t(n)) != n)
            return nullptr;
        return m_block.get();
    }

    long long Size() override { return m_size; }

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
                if (!grown) {
                    error = ENOMEM;
                    return nullptr;
                }
                if (have > 0)
                    std::memcpy(grown.get(), m_block.get(), have);
                m_block = std::move(grown);
                capacity = next;
            }
            const std::size_t got = Read(m_block.get() + have, capacity - have);
            if (got == 0)
                return nullptr;
            have += got;
        }
        return m_block.get();
    }

    std::FILE* m_fp;
    long long m_size = -1;
    std::unique_ptr<std::uint8_t[]> m_block;
};

// Notes the first cause found; the window's step result goes on as before.
void Note(BmpFacts& f, BmpCause cause)
{
    if (f.cause == BmpCause::None)
        f.cause = cause;
}

// A header read that came up short: the file ended (or failed) within the first 54 bytes.
void NoteShortHeader(ByteSource& src, BmpFacts& f, const std::uint8_t* start, long long have)
{
    f.bytesRead = have;
    if (src.error) {
        f.err = src.error;
        Note(f, BmpCause::ReadFailed);
    } else if (have == 0) {
        Note(f, BmpCause::Empty);
    } else if (start[0] != 'B' || (have > 1 && start[1] != 'M')) {
        Note(f, BmpCause::NotBmp);
    } else {
        Note(f, BmpCause::HeadersCut);
    }
}

// Reads the whole file and then samples it, handing each cell to put(column, row, value);
// nothing is handed over unless the file was read whole.
template <typename Put>
BmpResult ReadWalls(ByteSource& src, int nSide, Put put, BmpFacts& f)
{
    f.fileSize = src.Size();
    if (nSide < 1) {
        Note(f, BmpCause::NoLattice);
        return BmpResult::DataShort; // no lattice to sample onto
    }
    std::uint8_t headers[kHeadersEnd];
    std::uint8_t* fileHeader = headers;
    std::uint8_t* infoHeader = headers + kFileHeaderSize;
    std::size_t got = src.Read(fileHeader, kFileHeaderSize);
    if (got != kFileHeaderSize) {
        NoteShortHeader(src, f, headers, (long long)got);
        return BmpResult::FileHeaderShort;
    }
    // The window reads on without looking at the signature; a script is told at once.
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        Note(f, BmpCause::NotBmp);
    got = src.Read(infoHeader, kInfoHeaderSize);
    if (got != kInfoHeaderSize) {
        NoteShortHeader(src, f, headers, (long long)(kFileHeaderSize + got));
        return BmpResult::InfoHeaderShort;
    }
    f.bitCount = U16(infoHeader + 14);
    // The window reads OS/2's header as Windows' (and says what that gives); a script is
    // told what the file is.
    if (U32(infoHeader) == kOs2InfoHeaderSize)
        Note(f, BmpCause::Os2Header);
    // A larger information header (V4, V5) is passed over by the window, which takes the
    // rows from byte 54 on when the offset points inside it; a script is told that the
    // header is cut off, or that the rows would start inside it.
    const std::uint64_t infoSize = U32(infoHeader);
    if (infoSize > kInfoHeaderSize) {
        const std::uint64_t headersEnd = kFileHeaderSize + infoSize;
        const std::uint64_t offBits = U32(fileHeader + 10);
        if (f.fileSize >= 0 && headersEnd > std::uint64_t(f.fileSize)) {
            f.headersSize = (long long)headersEnd;
            f.bytesRead = f.fileSize;
            Note(f, BmpCause::HeadersCut);
        } else if (offBits < headersEnd) {
            f.headersSize = (long long)headersEnd;
            Note(f, BmpCause::RowsInHeaders);
        }
    }
    const std::int64_t width = std::int32_t(U32(infoHeader + 4));
    const std::int64_t height = std::int32_t(U32(infoHeader + 8));
    f.width = width;
    f.height = height;
    if (f.bitCount != 24) {
        Note(f, BmpCause::NotTwentyFour);
        return BmpResult::NotTwentyFour;
    }
    // The window samples the bytes after the headers as plain rows whatever the header
    // says they hold; a script is told they are not.
    f.compression = U32(infoHeader + 16);
    if (f.compression != 0)
        Note(f, BmpCause::Compressed);

    // Top-down (negative) and empty pictures have no bottom-up rows to sample.
    if (width <= 0 || height <= 0) {
        Note(f, height < 0 && width > 0 ? BmpCause::TopDown : BmpCause::NoPixels);
        return BmpResult::DataShort;
    }
    const std::uint64_t w = std::uint64_t(width), h = std::uint64_t(height); // both up to kMaxDimension
    const std::uint64_t rowSize = 3 * w + w % 4;
    // The rows start where the file header says, when that lies past the headers (a
    // larger information header or a gap); a smaller offset is not believed.
    const std::uint64_t offBits = U32(fileHeader + 10);
    f.rowsAt = offBits > kHeadersEnd ? offBits : kHeadersEnd;
    const std::uint64_t blockSize = h * rowSize;
    f.rowsSize = blockSize;

    if (offBits > kHeadersEnd && !src.Skip(offBits - kHeadersEnd)) {
        f.err = src.error;
        Note(f, src.error ? BmpCause::ReadFailed : BmpCause::RowsCut);
        return BmpResult::DataShort;
    }

    const std::uint8_t* block = src.ReadBlock(blockSize);
    if (!block) {
        f.err = src.error;
        Note(f, src.error == ENOMEM ? BmpCause::TooLarge : src.error ? BmpCause::ReadFailed : BmpCause::RowsCut);
        return BmpResult::DataShort;
    }

    // Bottom-left anchored: lattice row N-1-r takes picture row r*H/N from the bottom.
    const std::int64_t n = nSide;
    for (std::int64_t r = 0; r < n; ++r) {
        const std::uint64_t py = std::uint64_t(r * height / n);
        for (std::int64_t c = 0; c < n; ++c) {
            const std::uint64_t px = std::uint64_t(c * width / n);
            const std::uint8_t* p = block + py * rowSize + 3 * px;
            const int brightness = (p[0] + 4 * p[1] + 2 * p[2]) / 7;
            put(int(c), int(n - 1 - r), brightness <= 128);
        }
    }
    return BmpResult::Ok;
}

BmpResult ReadCells(ByteSource& src, int nSide, const BmpCellSink& put, BmpFacts* facts)
{
    BmpFacts scratch;
    BmpFacts& f = facts ? *facts : scratch;
    f = BmpFacts();
    return ReadWalls(src, nSide, put, f);
}

struct FileCloser {
    void operator()(std::FILE* fp) const { std::fclose(fp); }
};

// Opens path for reading; null with the facts of the failure.
std::unique_ptr<std::FILE, FileCloser> OpenBmp(const std::string& path, BmpFacts* facts)
{
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> fp(std::fopen(path.c_str(), "rb"));
    if (!fp && facts) {
        *facts = BmpFacts();
        facts->cause = BmpCause::OpenFailed;
        facts->err = errno ? errno : EIO;
    }
    return fp;
}

} // namespace

BmpResult ReadBmpCells(std::FILE* fp, int nSide, const BmpCellSink& put, BmpFacts* facts)
{
    FileSource src(fp);
    return ReadCells(src, nSide, put, facts);
}

BmpResult ReadBmpCells(const std::uint8_t* data, std::size_t size, int nSide, const BmpCellSink& put,
                       BmpFacts* facts)
{
    MemorySource src(data, size);
    return ReadCells(src, nSide, put, facts);
}

BmpResult LoadBmpCells(const std::string& path, int nSide, const BmpCellSink& put, BmpFacts* facts)
{
    const auto fp = OpenBmp(path, facts);
    return fp ? ReadBmpCells(fp.get(), nSide, put, facts) : BmpResult::OpenFailed;
}

BmpResult ReadBmpWallGrid(std::FILE* fp, int nSide, std::vector<std::uint8_t>& walls, BmpFacts* facts)
{
    BmpFacts scratch;
    BmpFacts& f = facts ? *facts : scratch;
    f = BmpFacts();
    if (nSide < 1) {
        Note(f, BmpCause::NoLattice);
        return BmpResult::DataShort;
    }
    std::vector<std::uint8_t> grid;
    FileSource src(fp);
    const std::size_t side = std::size_t(nSide);
    const BmpResult result = ReadWalls(
        src, nSide,
        [&](int c, int r, bool wall) {
            if (grid.empty())
                grid.assign(side * side, 0);
            grid[std::size_t(r) * side + std::size_t(c)] = wall ? 1 : 0;
        },
        f);
    if (result == BmpResult::Ok)
        walls.swap(grid);
    return result;
}

bool BmpCutOff(std::FILE* fp, BmpFacts& f)
{
    f = BmpFacts();
    const long start = std::ftell(fp);
    if (start < 0)
        return false;
    FileSource src(fp);
    f.fileSize = src.Size();
    // The file header and the information header's own size, then as much of the
    // information header as says where the rows are and how large they are.
    std::uint8_t headers[kHeadersEnd] = {};
    const std::size_t got = src.Read(headers, kHeadersEnd);
    std::fseek(fp, start, SEEK_SET);
    if (f.fileSize < 0 || got < 2 || headers[0] != 'B' || headers[1] != 'M')
        return false;
    const std::uint64_t infoSize = got >= kFileHeaderSize + 4 ? U32(headers + kFileHeaderSize) : kInfoHeaderSize;
    // OS/2's header has 16-bit sizes and no compression; every later one starts as
    // Windows' 40 bytes do.
    const bool bOs2 = infoSize == 12;
    const std::uint64_t headersEnd =
        kFileHeaderSize + (bOs2 ? 12 : infoSize < kInfoHeaderSize ? kInfoHeaderSize : infoSize);
    f.headersSize = (long long)headersEnd;
    if (std::uint64_t(f.fileSize) < headersEnd) {
        f.bytesRead = f.fileSize;
        f.cause = BmpCause::HeadersCut;
        return true;
    }
    const std::uint8_t* info = headers + kFileHeaderSize;
    std::int64_t width, height;
    std::uint32_t compression = 0;
    if (bOs2) {
        width = U16(info + 4);
        height = U16(info + 6);
        f.bitCount = U16(info + 10);
    } else {
        width = std::int32_t(U32(info + 4));
        height = std::int32_t(U32(info + 8));
        f.bitCount = U16(info + 14);
        compression = U32(info + 16);
    }
    f.width = width;
    f.height = height;
    const std::uint64_t offBits = U32(headers + 10);
    f.rowsAt = offBits > headersEnd ? offBits : headersEnd;
    // Uncompressed rows (and those of bit fields) are padded to four bytes each; the
    // compressed ones say their size, when they do.
    const std::uint64_t w = std::uint64_t(width < 0 ? -width : width);
    const std::uint64_t h = std::uint64_t(height < 0 ? -height : height);
    if (std::uint64_t(f.bitCount) > kMaxBitCount)
        return false; // no BMP: its decoder refuses it
    const std::uint64_t rowSize = (w * f.bitCount + 31) / 32 * 4; // below 2^35
    const bool bPlain = compression == 0 || compression == 3 || compression == 6;
    if (bPlain && h != 0 && rowSize > (UINT64_MAX - UINT32_MAX) / h) {
        f.cause = BmpCause::TooLarge;
        return true;
    }
    f.rowsSize = bPlain ? h * rowSize : U32(info + 20);
    const std::uint64_t fileSize = std::uint64_t(f.fileSize);
    if (f.rowsAt > fileSize || f.rowsSize > fileSize - f.rowsAt) {
        f.cause = BmpCause::RowsCut;
        return true;
    }
    return false;
}

BmpResult LoadBmpWallGrid(const std::string& path, int nSide, std::vector<std::uint8_t>& walls, BmpFacts* facts)
{
    const auto fp = OpenBmp(path, facts);
    return fp ? ReadBmpWallGrid(fp.get(), nSide, walls, facts) : BmpResult::OpenFailed;
}

} // namespace veltrim::detail
