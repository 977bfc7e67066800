// SPDX-License-Identifier: GPL-3.0-or-later
// What the options ask for together: which go with which mode, and the ranges that
// depend on the mode (the window's lattices for the iteration, any side for the exact
// solve and the motion). The first fault found is the one told.
#include "cli/options_given.h"

#include "cli/run_outputs.h"
#include "veltrim/butterfly.h"
#include "veltrim/formats.h"
#include "veltrim/region.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <initializer_list>
#include <system_error>

using veltrim::IsStandardOutput;

namespace {

bool OneOf(int v, std::initializer_list<int> choices)
{
    for (int c : choices)
        if (v == c)
            return true;
    return false;
}

// The exact solver's range: memory and time grow with N^2 log N and with K.
constexpr int kMinExactSide = 3;
constexpr int kMaxExactSide = 2048;
constexpr int kMaxExactEigen = 20000;
constexpr int kMaxPictureStates = 64;

// The butterfly finds every level, N^2 of them, at each of its fluxes.
constexpr int kMinButterflySide = 3;
constexpr int kMaxButterflySide = veltrim::kMaxButterflySide;

// An animation keeps its frames in memory.
constexpr int kMaxMovieFrames = 10000;

// The window's sides and numbers of states, which the iteration is limited to.
bool WindowSide(int n) { return OneOf(n, {30, 31, 50, 51, 70, 71}); }
bool WindowEigen(int k) { return OneOf(k, {3, 5, 10}); }

// A motion: the lattice, where it starts, how long, and where its frames go.
bool CheckEvolve(const Given& g, const BatchOptions& opt, std::string& error)
{
    for (const char* name : {"--eigen", "--passes", "--exact", "--below", "--slice", "--statistics", "--png",
                             "--vectors", "--color", "--client", "--memory", "--mass"})
        if (g.Has(name)) {
            error = std::string(name) + " does not go with --evolve";
            return false;
        }
    if (!g.Has("--side")) {
        error = "--side is required";
        return false;
    }
    const int n = opt.common.nSide;
    if (n < kMinExactSide || n > kMaxExactSide) {
        error = RangeError("--side", g.side, "from 3 to 2048 with --evolve");
        return false;
    }
    const EvolveOptions& evolve = opt.evolve;
    if (evolve.bPacket == !evolve.start.empty()) {
        error = evolve.bPacket ? "--packet and --start are two starts: give one"
                               : "--evolve needs where to start: --packet x0,y0,kx,ky,sigma or --start FILE.npy";
        return false;
    }
    if (!g.Has("--time") || !g.Has("--frames")) {
        error = !g.Has("--time") ? "--time is required with --evolve" : "--frames is required with --evolve";
        return false;
    }
    const std::string& movie = opt.common.outputs.movie;
    if (!movie.empty() && evolve.nFrames > kMaxMovieFrames) {
        error = "--movie draws at most " + std::to_string(kMaxMovieFrames + 1) + " frames (--frames up to " +
                std::to_string(kMaxMovieFrames) + "); --frames-npy and --json take any number";
        return false;
    }
    if (!movie.empty() && !IsStandardOutput(movie)) {
        const std::size_t dot = movie.rfind('.');
        std::string suffix = dot == std::string::npos ? std::string() : movie.substr(dot);
        for (char& ch : suffix)
            ch = char(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        if (suffix != ".gif") {
            error = "--movie writes an animated GIF: its name must end in .gif, not '" + movie + "'";
            return false;
        }
    }
    return true;
}

// What a potential and physical units ask for: the exact states, its parts together.
bool CheckField(const Given& g, std::string& error)
{
    const bool bExpr = g.Has("--field-expr"), bPicture = g.Has("--field");
    if (g.Has("--field-max") && !bPicture) {
        error = "--field-max needs --field, the picture it scales";
        return false;
    }
    if (bPicture && !g.Has("--field-max")) {
        error = "--field needs --field-max V, the potential at black";
        return false;
    }
    const char* name = bExpr ? "--field-expr" : "--field";
    if ((bExpr || bPicture) && !g.bExact && !g.bEvolve && !g.bVerify && !g.Has("--butterfly")) {
        error = std::string(name) + " needs --exact or --evolve";
        return false;
    }
    if ((bExpr || bPicture) && g.Has("--passes")) {
        error = std::string(name) + " is for the exact states alone: the window's iteration (--passes) has walls only";
        return false;
    }
    if (g.Has("--potential-out") && !bExpr && !bPicture) {
        error = "--potential-out needs --field-expr or --field";
        return false;
    }
    if ((bExpr || bPicture) && g.Has("--statistics")) {
        // Weyl's law of a region's area and perimeter holds for walls alone.
        error = std::string("--statistics compares the levels with Weyl's law of the walls: not with ") + name;
        return false;
    }
    if (bExpr) {
        const std::string why = veltrim::FieldFormulaError(g.fieldExpr);
        if (!why.empty()) {
            error = "--field-expr '" + g.fieldExpr + "' is not a formula: " + why;
            return false;
        }
    }
    // The motion and --merge --verify take the square's side for --tesla's flux alone.
    if (g.Has("--length") && !g.bExact && !((g.bEvolve || g.bVerify) && g.Has("--tesla"))) {
        error = g.bEvolve ? "--length goes with --evolve only for --tesla's flux" : "--length needs --exact";
        return false;
    }
    if (g.Has("--mass") && !g.Has("--length")) {
        error = "--mass needs --length, the side of the square";
        return false;
    }
    return true;
}

// A magnetic field enters the butterfly's sweep, the exact solve and the motion; the
// window's iteration has a real Hamiltonian.
bool CheckMagnetic(const Given& g, std::string& error)
{
    if (g.Has("--butterfly")) {
        for (const char* name : {"--flux", "--tesla"})
            if (g.Has(name)) {
                error = std::string("--butterfly sweeps the flux through each plaquette from 0 to 1 itself: not with ") +
                        name;
                return false;
            }
        return true;
    }
    if (g.Has("--flux-steps")) {
        error = "--flux-steps needs --butterfly";
        return false;
    }
    // The exact solve takes a magnetic field, and --merge's proof the slices' own, and so
    // does the motion; the window's iteration does not.
    const bool bTaken = ((g.Has("--exact") || g.Has("--merge")) && !g.Has("--passes")) || g.bEvolve;
    for (const char* name : {"--flux", "--tesla", "--flux-tube"})
        if (g.Has(name) && !bTaken) {
            error = std::string(name) + " needs --exact, --evolve or --butterfly for now: the iteration "
                                        "takes no magnetic field yet";
            return false;
        }
    return true;
}

// Every level of a small lattice for each flux of the sweep: the lattice, its potential,
// the tubes, and where the picture and the levels go.
bool CheckButterfly(const Given& g, const BatchOptions& opt, std::string& error)
{
    static const std::set<std::string, std::less<>> kTaken = {
        "--butterfly", "--side", "--potential", "--field-expr", "--field", "--field-max",
        "--flux-tube", "--flux-steps", "--json", "--threads"};
    for (const std::string& name : g.present)
        if (!kTaken.count(name)) {
            error = name + " does not go with --butterfly";
            return false;
        }
    if (!g.Has("--side")) {
        error = "--side is required";
        return false;
    }
    const int n = opt.common.nSide;
    if (n < kMinButterflySide || n > kMaxButterflySide) {
        error = RangeError("--side", g.side,
                           "from " + std::to_string(kMinButterflySide) + " to " + std::to_string(kMaxButterflySide) +
                               " with --butterfly");
        return false;
    }
    return true;
}

// Standard output carries one file whole or it carries nothing readable.
bool CheckStandardOutput(const OutputPaths& outputs, std::string& error)
{
    std::string taken;
    for (const RunOutput& o : RunOutputsOf(outputs))
        if (IsStandardOutput(o.path)) {
            if (!taken.empty()) {
                error = taken + " and " + o.option + " both name standard output ('-'): give one of them a file";
                return false;
            }
            taken = o.option;
        }
    return true;
}

// Where a path ends once every link is followed, even a link to a file not yet made
// (weakly_canonical alone stops at a dangling link and would miss that its target is
// another output's).
std::filesystem::path Resolved(std::filesystem::path path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Relative names are made absolute first: nothing of "./a" may exist yet, and
    // weakly_canonical would then leave it apart from "a".
    path = fs::absolute(path, ec);
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++hops) {
        const fs::path target = fs::read_symlink(path, ec);
        if (ec)
            break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    const fs::path resolved = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : resolved.lexically_normal();
}

// Two outputs on one file would leave only the last written, and an output on an input
// would write over what the run read: the same file by its device and inode when it
// exists, else the same path once resolved. A device (/dev/null) or a pipe may take any
// number of them; inputs may share a file among themselves.
bool CheckOneFileEach(const BatchOptions& opt, std::string& error)
{
    struct Named {
        std::string option, path;
        bool bInput;
        bool bExists;
        struct stat st;
        std::filesystem::path resolved;
    };
    std::vector<Named> all;
    const auto add = [&](const std::string& option, const std::string& path, bool bInput) {
        if (!path.empty() && !IsStandardOutput(path))
            all.push_back({option, path, bInput, false, {}, {}});
    };
    add("--potential", opt.common.potential, true);
    add("--field", opt.field.picture, true);
    add("--start", opt.evolve.start, true);
    for (const std::string& report : opt.merge.reports)
        add("--merge", report, true);
    for (const RunOutput& o : RunOutputsOf(opt.common.outputs))
        add(o.option, o.path, false);
    std::vector<const Named*> files;
    for (Named& n : all) {
        n.bExists = ::stat(n.path.c_str(), &n.st) == 0;
        if (n.bExists && !S_ISREG(n.st.st_mode))
            continue;
        n.resolved = Resolved(n.path);
        for (const Named* m : files) {
            if (n.bInput)
                break;
            const bool bSame = n.bExists && m->bExists ? n.st.st_dev == m->st.st_dev && n.st.st_ino == m->st.st_ino
                                                       : n.resolved == m->resolved;
            if (bSame) {
                error = m->option + " and " + n.option + " name one file ('" + m->path + "', '" + n.path +
                        "'): give each its own";
                return false;
            }
        }
        files.push_back(&n);
    }
    return true;
}

// Everything comes from the reports: only where to write goes with them, and with
// --verify the lattice to prove them on and the threads to do it with.
bool CheckMerge(const Given& g, const BatchOptions& opt, std::string& error)
{
    static const std::set<std::string, std::less<>> kAlone = {"--merge", "--json", "--vectors"};
    static const std::set<std::string, std::less<>> kVerify = {
        "--merge",     "--json",  "--vectors",   "--verify", "--side",  "--potential",
        "--field-expr", "--field", "--field-max", "--flux", "--tesla", "--length", "--flux-tube",
        "--threads",   "--timing"};
    for (const std::string& name : g.present)
        if (!(g.bVerify ? kVerify : kAlone).count(name)) {
            error = g.bVerify ? "--merge --verify takes only --json, --vectors, the lattice of the slices (--side, "
                                "--potential, --field-expr, --field, --field-max, --flux, --tesla, --length, "
                                "--flux-tube), --threads and --timing, not " +
                                    name
                              : "--merge takes only --json and --vectors beside the reports, not " + name +
                                    " (the lattice and --threads go with --verify)";
            return false;
        }
    // A report's name that is an option is an option the reports took for one of theirs.
    for (const std::string& report : g.merge)
        if (report.rfind("--", 0) == 0) {
            error = "--merge needs the reports to join before its options, not " + report;
            return false;
        }
    if (!g.bVerify)
        return true;
    if (!g.Has("--side")) {
        error = "--merge --verify needs --side, and the --potential and potentials the slices were solved with";
        return false;
    }
    if (opt.common.nSide < kMinExactSide || opt.common.nSide > kMaxExactSide) {
        error = RangeError("--side", g.side, "from 3 to 2048 with --verify");
        return false;
    }
    return CheckField(g, error);
}

// The iteration's lattice and the exact solve's question.
bool CheckStates(const Given& g, const BatchOptions& opt, std::string& error)
{
    const bool bPasses = g.Has("--passes"), bBelow = g.Has("--below"), bSlice = g.Has("--slice");
    const bool bRange = bBelow || bSlice;
    bool bEigen = g.Has("--eigen");
    if (bBelow && bSlice) {
        error = "--below and --slice ask for different ranges: give one";
        return false;
    }
    if (bRange && !g.bExact) {
        error = std::string(bBelow ? "--below" : "--slice") + " needs --exact";
        return false;
    }
    if (g.Has("--memory") && !g.bExact) {
        error = "--memory needs --exact";
        return false;
    }
    if (g.Has("--statistics") && (!g.bExact || bSlice)) {
        // The staircase counts from the lowest level on.
        error = g.bExact ? "--statistics needs the levels from the lowest on: --eigen or --below, not --slice"
                         : "--statistics needs --exact";
        return false;
    }
    if (bRange && !bPasses) {
        if (bEigen) {
            error = std::string("--eigen and ") + (bBelow ? "--below" : "--slice") +
                    " ask for different levels: give one";
            return false;
        }
        bEigen = true;
    }
    if (!g.Has("--side") || !bEigen || (!bPasses && !g.bExact)) {
        error = !g.Has("--side") ? "--side is required" : !bEigen ? "--eigen is required" : "--passes is required";
        return false;
    }
    // The iteration runs on the window's lattices only; the exact solver on any.
    const int n = opt.common.nSide;
    const char* withPasses = g.bExact ? " with --passes" : "";
    if (bPasses && !WindowSide(n)) {
        error = RangeError("--side", g.side, std::string("one of 30, 31, 50, 51, 70, 71") + withPasses);
        return false;
    }
    if (bPasses && !WindowEigen(opt.iteration.nEigen)) {
        error = RangeError("--eigen", g.eigen, std::string("one of 3, 5, 10") + withPasses);
        return false;
    }
    if (!g.bExact)
        return true;
    const int k = opt.exact.nStates;
    if (n < kMinExactSide || n > kMaxExactSide) {
        error = RangeError("--side", g.side, "from 3 to 2048 with --exact");
        return false;
    }
    if (!bRange && (k < 1 || k > kMaxExactEigen)) {
        error = RangeError("--eigen", g.eigen, "from 1 to 20000 with --exact");
        return false;
    }
    // The picture shows each state in a panel of its own.
    if (g.Has("--png") && (bRange || (!bPasses && k > kMaxPictureStates))) {
        error = "--png draws one panel a state, at most 64";
        error += bRange ? std::string(", and ") + (bBelow ? "--below" : "--slice") +
                              " finds any number: ask for --eigen K up to 64, or write them with --vectors"
                        : "; --vectors writes any number";
        return false;
    }
    if (k > n * n) {
        error = "--eigen must not exceed the " + std::to_string(n * n) + " cells of the lattice";
        return false;
    }
    return true;
}

} // namespace

bool CheckOptions(const Given& g, const BatchOptions& opt, std::string& error)
{
    if (!CheckStandardOutput(opt.common.outputs, error) || !CheckOneFileEach(opt, error))
        return false;
    if (!g.merge.empty())
        return CheckMerge(g, opt, error);
    if (g.bVerify) {
        error = "--verify needs --merge, the reports it proves";
        return false;
    }
    if (!CheckMagnetic(g, error))
        return false;
    if (!CheckField(g, error))
        return false;
    if (g.Has("--butterfly"))
        return CheckButterfly(g, opt, error);
    if (g.bEvolve)
        return CheckEvolve(g, opt, error);
    for (const char* name : {"--packet", "--start", "--time", "--frames", "--movie", "--frames-npy"})
        if (g.Has(name)) {
            error = std::string(name) + " needs --evolve";
            return false;
        }
    return CheckStates(g, opt, error);
}
