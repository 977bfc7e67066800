#include "options.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <string_view>

const char* const kBatchUsage =
    "usage: veltrim-batch --side N --eigen K --passes P [--potential FILE.bmp] [--color redblue|gray]"
    " [--png OUT.png] [--client WxH] [--timing] [--help]"
    " | --exact --side N --eigen K [--passes P] [--json FILE] [--vectors FILE.npy]"
    " (with --exact: N from 3 to 2048, K from 1 to 64)";

namespace {

// A whole decimal number in [lo, hi], nothing before or after it.
bool ParseInt(std::string_view text, int lo, int hi, int& value)
{
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

bool OneOf(int v, std::initializer_list<int> choices)
{
    for (int c : choices)
        if (v == c)
            return true;
    return false;
}

// The window sizes a batch run accepts; a larger client would only cost memory.
constexpr int kMaxClient = 8192;

// The exact solver's range: memory and time grow with N^2 log N and with K.
constexpr int kMinExactSide = 3;
constexpr int kMaxExactSide = 2048;
constexpr int kMaxExactEigen = 64;

// The window's sides and numbers of states, which the iteration is limited to.
bool WindowSide(int n) { return OneOf(n, {30, 31, 50, 51, 70, 71}); }
bool WindowEigen(int k) { return OneOf(k, {3, 5, 10}); }

} // namespace

bool ParseBatchOptions(int argc, char** argv, BatchOptions& opt, std::string& error)
{
    bool bSide = false, bEigen = false, bPasses = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--help") {
            opt.bHelp = true;
            return true;
        }
        if (name == "--timing") {
            opt.bTiming = true;
            continue;
        }
        if (name == "--exact") {
            opt.bExact = true;
            continue;
        }
        const bool takesValue = name == "--side" || name == "--eigen" || name == "--passes" ||
                                name == "--potential" || name == "--color" || name == "--png" ||
                                name == "--client" || name == "--json" || name == "--vectors";
        if (!takesValue) {
            error = "unknown option '" + std::string(name) + "'";
            return false;
        }
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return false;
        }
        const std::string_view value = argv[++i];
        // Side and K are checked once all options are known: --exact widens their range.
        if (name == "--side") {
            if (!ParseInt(value, 0, INT_MAX, opt.nSide))
                opt.nSide = -1;
            bSide = true;
        } else if (name == "--eigen") {
            if (!ParseInt(value, 0, INT_MAX, opt.nEigen))
                opt.nEigen = -1;
            bEigen = true;
        } else if (name == "--passes") {
            if (!ParseInt(value, 1, INT_MAX, opt.nPasses)) {
                error = "--passes must be a whole number of at least 1";
                return false;
            }
            bPasses = true;
        } else if (name == "--potential") {
            if (value.empty()) {
                error = "--potential needs a file name";
                return false;
            }
            opt.potential = value;
        } else if (name == "--color") {
            if (value == "redblue")
                opt.bGray = false;
            else if (value == "gray")
                opt.bGray = true;
            else {
                error = "--color must be redblue or gray";
                return false;
            }
        } else if (name == "--png") {
            if (value.empty()) {
                error = "--png needs a file name";
                return false;
            }
            opt.png = value;
        } else if (name == "--json" || name == "--vectors") {
            if (value.empty()) {
                error = std::string(name) + " needs a file name";
                return false;
            }
            (name == "--json" ? opt.json : opt.vectors) = value;
        } else { // --client
            const std::size_t x = value.find('x');
            if (x == std::string_view::npos || !ParseInt(value.substr(0, x), 1, kMaxClient, opt.cxClient) ||
                !ParseInt(value.substr(x + 1), 1, kMaxClient, opt.cyClient)) {
                error = "--client must be WxH with W and H from 1 to " + std::to_string(kMaxClient);
                return false;
            }
        }
    }
    if (!bSide || !bEigen || (!bPasses && !opt.bExact)) {
        error = !bSide ? "--side is required" : !bEigen ? "--eigen is required" : "--passes is required";
        return false;
    }
    // The iteration runs on the window's lattices only; the exact solver on any.
    if (bPasses && !WindowSide(opt.nSide)) {
        error = opt.bExact ? "--side must be one of 30, 31, 50, 51, 70, 71 with --passes"
                           : "--side must be one of 30, 31, 50, 51, 70, 71";
        return false;
    }
    if (bPasses && !WindowEigen(opt.nEigen)) {
        error = opt.bExact ? "--eigen must be one of 3, 5, 10 with --passes" : "--eigen must be one of 3, 5, 10";
        return false;
    }
    if (opt.bExact) {
        if (opt.nSide < kMinExactSide || opt.nSide > kMaxExactSide) {
            error = "--side must be from 3 to 2048 with --exact";
            return false;
        }
        if (opt.nEigen < 1 || opt.nEigen > kMaxExactEigen) {
            error = "--eigen must be from 1 to 64 with --exact";
            return false;
        }
        if (opt.nEigen > opt.nSide * opt.nSide) {
            error = "--eigen must not exceed the " + std::to_string(opt.nSide * opt.nSide) + " cells of the lattice";
            return false;
        }
    }
    return true;
}
