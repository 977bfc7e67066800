// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/npy_reader.h"

#include <cstdint>
#include <cstring>

namespace veltrim::detail {

// Parses the header at the front of a .npy file and stops at the first value. ReadNpyArrayHeader
// does the work for any element type, and ReadNpyHeader narrows its result to float64 in C order.
// The dictionary is searched as text for fixed spellings, not parsed as Python. Reading is
// sequential from where fp stands, so after a failure fp may be left partway through the header.
bool ReadNpyHeader(std::FILE* fp, std::vector<long long>& shape, std::string& error)
{
    NpyArrayHeader header;
    if (!ReadNpyArrayHeader(fp, header, error))
        return false;
    if (header.descr != "<f8" || header.bFortranOrder) {
        error = "not a float64 array in C order";
        return false;
    }
    // Assigned after both checks, so the caller's shape is untouched on failure.
    shape = header.shape;
    return true;
}

namespace {

// The quoted value after key in a header's dictionary, or empty.
std::string QuotedValue(const std::string& dict, const char* key)
{
    // The key is passed with its own quotes. In "'descr': '<f8'" the loop below skips the colon
    // and the space, and <f8 comes back.
    const std::size_t at = dict.find(key);
    if (at == std::string::npos)
        return std::string();
    std::size_t open = at + std::strlen(key);
    while (open < dict.size() && (dict[open] == ' ' || dict[open] == ':'))
        ++open;
    // A structured type's descr opens with a bracket, not a quote; it gives the empty string,
    // which ReadNpyArrayHeader refuses.
    if (open >= dict.size() || (dict[open] != '\'' && dict[open] != '"'))
        return std::string();
    const std::size_t close = dict.find(dict[open], open + 1);
    return close == std::string::npos ? std::string() : dict.substr(open + 1, close - open - 1);
}

} // namespace

bool ReadNpyArrayHeader(std::FILE* fp, NpyArrayHeader& header, std::string& error)
{
    // Six bytes of magic, two of version, and the two low bytes of the length.
    unsigned char lead[10];
    if (std::fread(lead, 1, sizeof lead, fp) != sizeof lead || std::memcmp(lead, "\x93NUMPY", 6) != 0) {
        error = "not a .npy file";
        return false;
    }
    std::size_t length = 0;
    if (lead[6] == 1) {
        length = lead[8] | std::size_t(lead[9]) << 8;
    } else if (lead[6] == 2 || lead[6] == 3) {
        unsigned char more[2];
        if (std::fread(more, 1, 2, fp) != 2) {
            error = "a .npy header cut off";
            return false;
        }
        // Versions 2 and 3 have a four-byte length, low byte first, whose upper half was not yet
        // in lead.
        length = lead[8] | std::size_t(lead[9]) << 8 | std::size_t(more[0]) << 16 | std::size_t(more[1]) << 24;
    } else {
        error = "a .npy version this program does not read";
        return false;
    }
    // Checked before the allocation, as a four-byte length could ask for gigabytes.
    if (length > 65536) {
        error = "a .npy header too long";
        return false;
    }
    std::string dict(length, '\0');
    if (std::fread(dict.data(), 1, length, fp) != length) {
        error = "a .npy header cut off";
        return false;
    }
    header.descr = QuotedValue(dict, "'descr'");
    // '=' is the machine's own order, which is little-endian here (npy_writer.cpp).
    if (header.descr.size() > 1 && header.descr[0] == '=')
        header.descr[0] = '<';
    header.bFortranOrder = dict.find("'fortran_order': True") != std::string::npos;
    // One of the two spellings must be there: the order is not assumed when neither is found.
    if (header.descr.empty() || (!header.bFortranOrder && dict.find("'fortran_order': False") == std::string::npos)) {
        error = "a .npy header this program does not read";
        return false;
    }
    std::vector<long long>& shape = header.shape;
    const std::size_t open = dict.find("'shape': (");
    // A missing opening is passed on as npos, so one test below covers both ends.
    const std::size_t close = open == std::string::npos ? open : dict.find(')', open);
    if (close == std::string::npos) {
        error = "a .npy header without a shape";
        return false;
    }
    shape.clear();
    // Ten is the length of the text searched for above. "(3, 64, 64)" leaves "3, 64, 64" and gives
    // three entries, "(5,)" gives one, and "()" gives an empty shape.
    const std::string tuple = dict.substr(open + 10, close - open - 10);
    std::size_t at = 0;
    while (at < tuple.size()) {
        while (at < tuple.size() && (tuple[at] == ' ' || tuple[at] == ','))
            ++at;
        if (at == tuple.size())
            break;
        long long v = 0;
        std::size_t digits = 0;
        while (at < tuple.size() && tuple[at] >= '0' && tuple[at] <= '9' && digits < 18) {
            v = v * 10 + (tuple[at++] - '0');
            ++digits;
        }
        // Anything but a digit here, such as a minus sign, ends the read with an error; without
        // this the outer loop would never advance.
        if (digits == 0) {
            error = "a .npy shape this program does not read";
            return false;
        }
        shape.push_back(v);
    }
    return true;
}

} // namespace veltrim::detail
