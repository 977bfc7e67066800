#include "options.h"

#include "solver/pool.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <string_view>

const char* const kBatchUsage =
    "usage: veltrim-batch --side N --eigen K --passes P [--potential FILE.bmp] [--color redblue|gray]"
    " [--png OUT.png] [--client WxH] [--threads T] [--timing] [--help]";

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
        const bool takesValue = name == "--side" || name == "--eigen" || name == "--passes" ||
                                name == "--potential" || name == "--color" || name == "--png" ||
                                name == "--client" || name == "--threads";
        if (!takesValue) {
            error = "unknown option '" + std::string(name) + "'";
            return false;
        }
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return false;
        }
        const std::string_view value = argv[++i];
        if (name == "--side") {
            if (!ParseInt(value, 0, INT_MAX, opt.nSide) || !OneOf(opt.nSide, {30, 31, 50, 51, 70, 71})) {
                error = "--side must be one of 30, 31, 50, 51, 70, 71";
                return false;
            }
            bSide = true;
        } else if (name == "--eigen") {
            if (!ParseInt(value, 0, INT_MAX, opt.nEigen) || !OneOf(opt.nEigen, {3, 5, 10})) {
                error = "--eigen must be one of 3, 5, 10";
                return false;
            }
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
        } else if (name == "--threads") {
            if (!ParseInt(value, 1, MAX_THREADS, opt.nThreads)) {
                error = "--threads must be a whole number from 1 to " + std::to_string(MAX_THREADS);
                return false;
            }
        } else { // --client
            const std::size_t x = value.find('x');
            if (x == std::string_view::npos || !ParseInt(value.substr(0, x), 1, kMaxClient, opt.cxClient) ||
                !ParseInt(value.substr(x + 1), 1, kMaxClient, opt.cyClient)) {
                error = "--client must be WxH with W and H from 1 to " + std::to_string(kMaxClient);
                return false;
            }
        }
    }
    if (!bSide || !bEigen || !bPasses) {
        error = !bSide ? "--side is required" : !bEigen ? "--eigen is required" : "--passes is required";
        return false;
    }
    return true;
}
