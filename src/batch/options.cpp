// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include "solver/pool.h"

#include <charconv>
#include <cmath>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <string_view>

// Turns the command line of veltrim-batch into a BatchOptions, or into a one-line reason for
// refusing it, and holds the usage and help texts. Parsing has two stages: a loop reads the
// arguments from left to right and checks what can be judged alone, then a chain of tests checks
// how the options fit together. Side and K wait for the second stage because their ranges depend
// on --exact and --passes. The tests run in a fixed order, and later ones rely on what earlier
// ones have ruled out. The limits are also written out as digits in the texts, which must be
// changed along with the constants.
const char* const kBatchUsage =
    "usage: veltrim-batch --side N --eigen K --passes P [--potential FILE.bmp] [--color redblue|gray]"
    " [--png OUT.png] [--client WxH] [--threads T] [--timing] [--help] [--version]"
    " | --exact --side N (--eigen K | --below E | --slice E0 E1) [--passes P] [--json FILE]"
    " [--vectors FILE.npy] [--statistics FILE.png]"
    " | --merge A.json B.json ... [--json FILE] [--vectors FILE.npy]"
    " (with --exact: N from 3 to 2048, K from 1 to 20000)";

// One block per option, in the order of the synopsis; a new option adds its block.
const char* const kBatchHelp =
    "Usage: veltrim-batch --side N --eigen K --passes P [OPTION]...\n"
    "       veltrim-batch --exact --side N --eigen K [--passes P] [OPTION]...\n"
    "       veltrim-batch --exact --side N (--below E | --slice E0 E1) [OPTION]...\n"
    "       veltrim-batch --merge A.json B.json ... [--json FILE] [--vectors FILE.npy]\n"
    "\n"
    "Computes the K lowest stationary states of a particle on an N x N lattice without a\n"
    "window: the program's own view and solver, driven on an in-memory window. It inverts\n"
    "the lattice Hamiltonian once, then runs P passes of the subspace iteration and prints\n"
    "the energies after each. With --exact it computes the K lowest states of the same\n"
    "lattice Hamiltonian exactly, on any side, after the passes if --passes is given too.\n"
    "\n"
    "Options:\n"
    "  --side N            lattice side: 30, 31, 50, 51, 70 or 71; with --exact and no\n"
    "                      --passes, any side from 3 to 2048. Required.\n"
    "  --eigen K           number of states: 3, 5 or 10; with --exact and no --passes, 1\n"
    "                      to 20000, at most the free (non-wall) cells. Required, but for\n"
    "                      --below and --slice without --passes.\n"
    "  --passes P          passes of the iteration, a whole number from 1 to 2147483647.\n"
    "                      Required without --exact.\n"
    "  --exact             also compute the exact lowest states of the lattice and print\n"
    "                      them on a line of their own: the free cells' Hamiltonian (wall\n"
    "                      cells carry no state), shift-invert block Lanczos on a sparse\n"
    "                      LDL^T factor, about ten significant digits, every level with\n"
    "                      all its copies. Certified: a shift sigma goes in the gap above\n"
    "                      the K-th level (above all its copies), and the negative pivots\n"
    "                      of H - sigma I = L D L^T count the levels below it (Sylvester's\n"
    "                      law of inertia); the count must equal the levels found, else\n"
    "                      the search goes on, and no answer is given (exit 1) if it never\n"
    "                      does. It costs one more factorisation.\n"
    "  --below E           with --exact: instead of the K lowest, every level below the\n"
    "                      energy E (in the unit of the energies printed), however many.\n"
    "  --slice E0 E1       with --exact: every level in [E0, E1), with the certificate of\n"
    "                      both ends, for joining with --merge. More than 64 exact states\n"
    "                      (and every --below and --slice) are found by spectrum slicing:\n"
    "                      the range is cut at shifts whose inertia counts say how many\n"
    "                      levels lie between them, each slice is solved around its middle\n"
    "                      and holds only when it found exactly that many, its ends clear\n"
    "                      of every level by more than their factorisation's error.\n"
    "  --merge A.json ...  join the reports of --slice runs on one lattice into one: their\n"
    "                      certified counts must meet end to end, without gap or overlap\n"
    "                      (else exit 1, naming the energies). Prints the exact line of the\n"
    "                      whole range; --json writes its report as one run would, and\n"
    "                      --vectors the slices' .npy files one after another (each report\n"
    "                      must name its own).\n"
    "  --statistics FILE   with --exact: a PNG of what the levels say about the shape: the\n"
    "                      staircase N(E) against Weyl's law and the nearest-neighbour\n"
    "                      spacings against Poisson and Wigner, with the fitted Brody\n"
    "                      parameter; the JSON report gets its numbers as \"statistics\".\n"
    "  --potential FILE    walls from a 24-bit BMP picture, sampled one pixel per cell, dark\n"
    "                      pixels becoming walls (as the window's import). Default: no\n"
    "                      walls.\n"
    "  --color MODE        colouring of the panels in the picture: redblue (by sign) or\n"
    "                      gray. Default: redblue.\n"
    "  --png FILE          write the window as a PNG picture when the run ends: the 900 x\n"
    "                      600 result canvas with its panels and energy labels, within the\n"
    "                      window size of --client. With --exact, the exact states: the\n"
    "                      same picture for N up to 71 and K up to 10, else a grid of\n"
    "                      panels of at least 164 pixels. Default: no picture.\n"
    "  --json FILE         write the whole run as one JSON document: side, K, passes,\n"
    "                      colour mode, potential, the energies of every pass and, with\n"
    "                      --exact, the exact energies, eigenvalues, each state's residual\n"
    "                      |Hv - lambda v|, free_cells and the certificate: shift (sigma,\n"
    "                      energy unit), count_below (by inertia), levels_below (found),\n"
    "                      holds, margin (sigma to the nearest level), level_copies (of the\n"
    "                      K-th level) and copies_beyond (of them past K). Default: none.\n"
    "  --vectors FILE      write the states as a NumPy .npy array (float64, C order) of\n"
    "                      shape (K, N, N), [state][row][column], row 0 at the top, lowest\n"
    "                      energy first, each of unit length with its largest component\n"
    "                      positive: the exact states with --exact, else the last pass.\n"
    "                      Written whole or not at all. Default: none.\n"
    "  --client WxH        size of the in-memory window in pixels, W and H from 1 to 8192.\n"
    "                      Default: 1000x700.\n"
    "  --threads T         worker threads that share the iteration and the exact solve,\n"
    "                      1 to 64; the results are the same for any count. Default:\n"
    "                      VELTRIM_THREADS if set, else one per hardware thread (1 is\n"
    "                      the plain single-thread run).\n"
    "  --timing            also print to standard error the time of assembly and\n"
    "                      inversion and the median time of a pass, in milliseconds.\n"
    "  --help              print this text and exit.\n"
    "  --version           print the program's version and exit.\n"
    "\n"
    "Output:\n"
    "  One line per pass on standard output, P + 1 lines in all, for the start vectors\n"
    "  (pass 0) and after each of the P passes:\n"
    "      p e0 e1 ... eK-1\n"
    "  p is the pass number; e0 ... eK-1 are the energy estimates of the K states, lowest\n"
    "  first, each printed with %.17g (17 significant digits, always with a decimal point),\n"
    "  separated by single blanks. An estimate with no cell to average over prints as\n"
    "  -nan or nan (see the README). With --exact, after any pass lines, one line\n"
    "      exact e0 e1 ... eK-1\n"
    "  with the exact energies in the same unit, also %.17g. A long exact run shows its\n"
    "  progress on standard error when that is a terminal, which is then also shown the\n"
    "  certificate's line (and a note when the K-th level has copies beyond K).\n"
    "\n"
    "Environment:\n"
    "  VELTRIM_THREADS     the thread count when --threads is not given, 1 to 64.\n"
    "\n"
    "Exit status:\n"
    "  0  the run finished (and the picture, if asked for, was written);\n"
    "  1  the potential could not be imported (the program's message is printed on\n"
    "     standard error, as the window shows it), a file asked for (--png, --json,\n"
    "     --vectors) could not be written (a .npy larger than its folder's free space is\n"
    "     refused before the solve), the lattice has no free cell, the exact answer could\n"
    "     not be certified, or the reports of --merge do not meet;\n"
    "  2  a usage error: an unknown option, a missing or out-of-range value, more states\n"
    "     than free cells.\n";

namespace {

// A finite decimal number, nothing before or after it (in any locale).
bool ParseReal(std::string_view text, double& value)
{
    double v = 0.0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and skips no blanks, so " 1.5" and "+1.5" fail. It stops at
    // the first character it cannot use, hence the test of ptr against end: "1.5x" stops at the x
    // and is refused. It does accept "inf" and "nan", which the isfinite test turns away.
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v))
        return false;
    // Written on success alone, so a refused text leaves the caller's value as it was.
    value = v;
    return true;
}

// A whole decimal number in [lo, hi], nothing before or after it.
bool ParseInt(std::string_view text, int lo, int hi, int& value)
{
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // A number too large for int, such as 2147483648, comes back with an error code rather than
    // wrapped, so the range test sees real values only.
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
// At this side the lattice has 4194304 cells, so side * side still fits an int in the checks
// below. The messages for side and K spell their limits as digits and do not follow these
// constants.
constexpr int kMaxExactSide = 2048;
// Applies to a K given with --eigen; a range given by --below or --slice has no such cap here.
constexpr int kMaxExactEigen = 20000;
// Limits --png for an exact solve without passes; with passes K is at most 10 anyway.
constexpr int kMaxPictureStates = 64;

// The window's sides and numbers of states, which the iteration is limited to.
bool WindowSide(int n) { return OneOf(n, {30, 31, 50, 51, 70, 71}); }
// Tested when --passes is given, with or without --exact.
bool WindowEigen(int k) { return OneOf(k, {3, 5, 10}); }

} // namespace

// Returns false with the reason in error at the first problem found; opt may then be partly filled
// and is not to be used. When an option with a single value is repeated, the last one wins, while
// the reports of --merge add up.
bool ParseBatchOptions(int argc, char** argv, BatchOptions& opt, std::string& error)
{
    // Record that an option was given at all, apart from its value, so that a missing --side and
    // an invalid one get different messages.
    bool bSide = false, bEigen = false, bPasses = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        // Ends the parse at once, before the checks for required options, so --help works alone.
        // Arguments after it are not looked at, but an error in one before it is still reported.
        if (name == "--help") {
            opt.bHelp = true;
            return true;
        }
        if (name == "--version") {
            opt.bVersion = true;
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
        // Takes a variable number of arguments, so it is handled before the options that have
        // exactly one value.
        if (name == "--merge") {
            // The reports, up to the next option.
            while (i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--")
                opt.merge.emplace_back(argv[++i]);
            // Reached with an empty list when --merge is the last argument or another option
            // follows it directly.
            if (opt.merge.empty()) {
                error = "--merge needs the reports to join";
                return false;
            }
            continue;
        }
        if (name == "--slice") {
            // Both energies must be there before either is read, so i + 2 has to be a valid index.
            // E1 goes into opt.below, the same field --below fills: the upper end of a range has
            // one home, and sliceFrom adds the lower one.
            if (i + 2 >= argc || !ParseReal(argv[i + 1], opt.sliceFrom) || !ParseReal(argv[i + 2], opt.below)) {
                error = "--slice needs two energies E0 E1";
                return false;
            }
            // Equal ends are refused too, since [E0, E1) would then hold nothing.
            if (!(opt.sliceFrom < opt.below)) {
                error = "--slice E0 E1 needs E0 below E1";
                return false;
            }
            opt.bSlice = true;
            // Steps over the two energies; the loop's own increment then moves past the last of
            // them.
            i += 2;
            continue;
        }
        // This list and the chain below must name the same options. The chain's last branch takes
        // whatever is left as --client, so a name added here alone would be parsed as a window
        // size.
        const bool takesValue = name == "--side" || name == "--eigen" || name == "--passes" ||
                                name == "--potential" || name == "--color" || name == "--png" ||
                                name == "--client" || name == "--threads" || name == "--json" ||
                                name == "--vectors" || name == "--below" || name == "--statistics";
        // Tested before the missing value, so a mistyped option at the end of the line is called
        // unknown rather than said to need a value.
        if (!takesValue) {
            error = "unknown option '" + std::string(name) + "'";
            return false;
        }
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return false;
        }
        // The next argument is the value whatever it looks like. That lets --below take a negative
        // energy such as -2.5, and it also means that "--png --timing" names a file "--timing".
        const std::string_view value = argv[++i];
        // Side and K are checked once all options are known: --exact widens their range.
        if (name == "--side") {
            // ParseInt leaves its target alone on failure, so -1 is stored to mark the bad value.
            // It lies outside both the window's list and the exact range: "--side abc --exact"
            // ends in the message about 3 to 2048.
            if (!ParseInt(value, 0, INT_MAX, opt.nSide))
                opt.nSide = -1;
            bSide = true;
        } else if (name == "--eigen") {
            // The same mark as for the side: -1 fails the test for 3, 5 or 10 as well as the one
            // for 1 to 20000.
            if (!ParseInt(value, 0, INT_MAX, opt.nEigen))
                opt.nEigen = -1;
            bEigen = true;
        } else if (name == "--passes") {
            // Checked right here, because its range does not depend on other options.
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
        } else if (name == "--below") {
            if (!ParseReal(value, opt.below)) {
                error = "--below needs an energy";
                return false;
            }
            // The flag tells that an energy was given, since any finite number, zero included, is
            // a valid bound.
            opt.bBelow = true;
        } else if (name == "--json" || name == "--vectors" || name == "--statistics") {
            if (value.empty()) {
                error = std::string(name) + " needs a file name";
                return false;
            }
            (name == "--json" ? opt.json : name == "--vectors" ? opt.vectors : opt.statistics) = value;
        } else { // --client
            const std::size_t x = value.find('x');
            // The test for a missing x comes first because the two substr calls need a real
            // position. For "1000x700" x is 4, giving "1000" and "700"; for "10x20x30" the second
            // part is "20x30", which ParseInt refuses.
            if (x == std::string_view::npos || !ParseInt(value.substr(0, x), 1, kMaxClient, opt.cxClient) ||
                !ParseInt(value.substr(x + 1), 1, kMaxClient, opt.cyClient)) {
                error = "--client must be WxH with W and H from 1 to " + std::to_string(kMaxClient);
                return false;
            }
        }
    }
    // Comes before the tests for required options and returns on its own, so a merge is not asked
    // for --side or --eigen.
    if (!opt.merge.empty()) {
        // Everything comes from the reports: only where to write goes with them.
        if (bSide || bEigen || bPasses || opt.bExact || opt.Range() || !opt.potential.empty() || !opt.png.empty() ||
            !opt.statistics.empty()) {
            error = "--merge takes only --json, --vectors and --threads beside the reports";
            return false;
        }
        return true;
    }
    // Must precede the tests below, whose messages name --below if it is set and --slice
    // otherwise; with both set they would name just one. It also keeps apart two options that
    // write the same opt.below.
    if (opt.bBelow && opt.bSlice) {
        error = "--below and --slice ask for different ranges: give one";
        return false;
    }
    // The iteration works with a given K, so a range of energies has a meaning for the exact solve
    // alone.
    if (opt.Range() && !opt.bExact) {
        error = std::string(opt.bBelow ? "--below" : "--slice") + " needs --exact";
        return false;
    }
    // Two reasons share this test. The message is picked by bExact: if that is set, --slice must
    // be what failed.
    if (!opt.statistics.empty() && (!opt.bExact || opt.bSlice)) {
        // The staircase counts from the lowest level on.
        error = opt.bExact ? "--statistics needs the levels from the lowest on: --eigen or --below, not --slice"
                           : "--statistics needs --exact";
        return false;
    }
    // Without passes the range replaces K, so giving both is a contradiction. With passes K is
    // still needed for the iteration, and --eigen may stand beside the range.
    if (opt.Range() && !bPasses) {
        if (bEigen) {
            error = std::string("--eigen and ") + (opt.bBelow ? "--below" : "--slice") +
                    " ask for different levels: give one";
            return false;
        }
        // Marks K as settled for the test of required options that follows, although opt.nEigen
        // has received no value; later checks of K against the exact limit skip ranges for that
        // reason.
        bEigen = true;
    }
    // One missing option is named at a time, side first: "--exact" alone yields "--side is
    // required". Passes are demanded just when there is no exact solve to do.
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
    // Applies to a range with passes as well, where K still counts the iteration's states.
    if (bPasses && !WindowEigen(opt.nEigen)) {
        error = opt.bExact ? "--eigen must be one of 3, 5, 10 with --passes" : "--eigen must be one of 3, 5, 10";
        return false;
    }
    if (opt.bExact) {
        // With passes the side is already one of the window's six, which all lie inside this
        // range, so this decides for exact runs without passes.
        if (opt.nSide < kMinExactSide || opt.nSide > kMaxExactSide) {
            error = "--side must be from 3 to 2048 with --exact";
            return false;
        }
        // A range leaves K open until the levels are counted, so there is nothing to check yet.
        if (!opt.Range() && (opt.nEigen < 1 || opt.nEigen > kMaxExactEigen)) {
            error = "--eigen must be from 1 to 20000 with --exact";
            return false;
        }
        // The picture shows each state in a panel of its own.
        if (!opt.png.empty() && (opt.Range() || (!bPasses && opt.nEigen > kMaxPictureStates))) {
            // A range is refused whatever its size, because its number of states is not known at
            // this point.
            error = "--png shows at most 64 exact states; --vectors writes any number";
            return false;
        }
        // A first bound that needs no potential: side 3 has 9 cells, so K = 10 is refused. With K
        // capped at 20000 it matters up to side 141, which has 19881 cells; side 142 already has
        // 20164. Walls lower the true bound further, and that is known only once the potential is
        // read.
        if (opt.nEigen > opt.nSide * opt.nSide) {
            error = "--eigen must not exceed the " + std::to_string(opt.nSide * opt.nSide) + " cells of the lattice";
            return false;
        }
    }
    return true;
}
