// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/options.h"

#include "io/output_files.h"
#include "cli/run_outputs.h"
#include "io/field_expression.h"
#include "lattice/physical_units.h"
#include "parallel/pool.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <set>
#include <tuple>
#include <string_view>

using namespace veltrim::detail;

namespace {

// A finite decimal number, nothing before or after it (in any locale).
bool ParseReal(std::string_view text, double& value)
{
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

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

// A number at all, so that a value out of range is told apart from one that is no number.
bool IsNumber(std::string_view text)
{
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    return !text.empty() && ptr == end && (ec == std::errc() || ec == std::errc::result_out_of_range);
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
constexpr int kMaxExactEigen = 20000;
constexpr int kMaxPictureStates = 64;

// The motion's range: steps of any length (a long one is cut into substeps), as many
// frames as a run can write, fewer for an animation, which keeps its frames in memory.
constexpr double kMaxTime = 1e6;
constexpr int kMaxFrames = 1000000;
constexpr int kMaxMovieFrames = 10000;

// The window's sides and numbers of states, which the iteration is limited to.
bool WindowSide(int n) { return OneOf(n, {30, 31, 50, 51, 70, 71}); }
bool WindowEigen(int k) { return OneOf(k, {3, 5, 10}); }

// The values as given; each is judged once the whole line is read, as some ranges
// depend on other options (--exact widens the side's).
struct Given {
    std::string side, eigen, passes, potential, color, png, client, threads, json, vectors, below, statistics;
    std::string packet, start, time, frames, movie, framesNpy;
    std::string fieldExpr, field, fieldMax, potentialOut, length, mass;
    std::vector<std::string> slice, merge;
    bool bHelp = false, bVersion = false, bTiming = false, bExact = false, bEvolve = false;
};

// Every option with the value it takes (its name in the messages).
void Declare(CLI::App& app, Given& g)
{
    for (const auto& [name, on] : {std::pair{"-h,--help", &g.bHelp}, {"--version", &g.bVersion},
                                   {"--timing", &g.bTiming}, {"--exact", &g.bExact},
                                   {"--evolve", &g.bEvolve}})
        app.add_flag(name, *on);
    const std::pair<const char*, std::string*> one[] = {
        {"--side", &g.side},         {"--eigen", &g.eigen},   {"--passes", &g.passes},
        {"--potential", &g.potential}, {"--color", &g.color}, {"--png", &g.png},
        {"--client", &g.client},     {"--threads", &g.threads}, {"--json", &g.json},
        {"--vectors", &g.vectors},   {"--below", &g.below},   {"--statistics", &g.statistics},
        {"--packet", &g.packet},     {"--start", &g.start},   {"--time", &g.time},
        {"--frames", &g.frames},     {"--movie", &g.movie},   {"--frames-npy", &g.framesNpy},
        {"--field-expr", &g.fieldExpr}, {"--field", &g.field}, {"--field-max", &g.fieldMax},
        {"--potential-out", &g.potentialOut}, {"--length", &g.length}, {"--mass", &g.mass},
    };
    for (const auto& [name, value] : one)
        app.add_option(name, *value)->type_name("VALUE");
    app.add_option("--slice", g.slice)->expected(2)->type_name("E0 E1");
    app.add_option("--merge", g.merge)->expected(1, -1)->type_name("REPORT");
}

// An option's name as it stands on the line: "--side" of "--side=30"; empty for a value.
std::string_view OptionName(std::string_view arg)
{
    if (arg.size() < 2 || arg[0] != '-' || IsNumber(arg))
        return {};
    return arg.substr(0, arg.find('='));
}

// The line read in order up to --help or --version: an unknown or repeated option before
// them is still an error, anything after them is not looked at.
enum class Scan { Parse, Help, Version, Error };
Scan ScanLine(const CLI::App& app, int argc, char** argv, std::string& error)
{
    std::set<std::string_view> seen;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = OptionName(argv[i]);
        if (name.empty())
            continue;
        const CLI::Option* option = app.get_option_no_throw(std::string(name));
        if (!option) {
            error = "unknown option '" + std::string(name) + "'";
            return Scan::Error;
        }
        if (option->get_expected_max() == 0 && name.size() < std::string_view(argv[i]).size()) {
            error = std::string(name) + " takes no value";
            return Scan::Error;
        }
        if (name == "--help" || name == "-h")
            return Scan::Help;
        if (name == "--version")
            return Scan::Version;
        if (!seen.insert(name).second) {
            error = std::string(name) + " is given twice";
            return Scan::Error;
        }
        // A single value is the next argument whatever it starts with (a formula may
        // start with a minus), as the library takes it.
        if (option->get_expected_max() == 1 && name.size() == std::string_view(argv[i]).size())
            ++i;
    }
    return Scan::Parse;
}

// The library's complaint in the program's words where they say more.
std::string ParseErrorText(const CLI::ParseError& e, const CLI::App& app)
{
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        const std::vector<std::string> rest = app.remaining();
        return rest.empty() ? e.what() : "unexpected argument '" + rest.front() + "'";
    }
    std::string text = e.what();
    // "--slice: 1 required E0 E1 missing" and the like: which option lacks what.
    const std::size_t colon = text.find(": ");
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && colon != std::string::npos && text.rfind("--", 0) == 0) {
        const std::string name = text.substr(0, colon);
        if (name == "--slice")
            return "--slice needs two energies E0 E1";
        if (name == "--merge")
            return "--merge needs the reports to join";
        return name + " needs a value";
    }
    return text;
}

// A file name the run is to read or write.
bool FileName(const char* name, const std::string& value, std::string& into, std::string& error)
{
    if (value.empty()) {
        error = std::string(name) + " needs a file name";
        return false;
    }
    into = value;
    return true;
}

// "--passes must be ..." with what was given when it is no number at all.
std::string Range(const char* name, const std::string& value, const std::string& range)
{
    if (!IsNumber(value))
        return std::string(name) + " needs a number, not '" + value + "'";
    return std::string(name) + " must be " + range + ", not " + value;
}

// --packet x0,y0,kx,ky,sigma: five numbers, the centre inside the unit square, sigma
// positive (whether the centre is free is known once the walls are read).
bool Packet(const std::string& text, BatchOptions& opt, std::string& error)
{
    std::string_view rest = text;
    for (int i = 0; i < 5; ++i) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = i < 4 ? rest.substr(0, comma) : rest;
        if ((i < 4 && comma == std::string_view::npos) || !ParseReal(item, opt.packet[i])) {
            error = "--packet needs five numbers x0,y0,kx,ky,sigma, not '" + text + "'";
            return false;
        }
        if (i < 4)
            rest = rest.substr(comma + 1);
    }
    const double x0 = opt.packet[0], y0 = opt.packet[1], sigma = opt.packet[4];
    if (!(x0 > 0.0 && x0 < 1.0 && y0 > 0.0 && y0 < 1.0)) {
        error = "--packet's centre must lie inside the unit square (0 < x0 < 1 and 0 < y0 < 1), not " + text;
        return false;
    }
    if (!(sigma > 0.0)) {
        error = "--packet's sigma must be positive, not " + text;
        return false;
    }
    opt.bPacket = true;
    return true;
}

// The values one by one, into opt.
bool Convert(const CLI::App& app, const Given& g, BatchOptions& opt, std::string& error)
{
    opt.bTiming = g.bTiming;
    opt.bExact = g.bExact;
    opt.bEvolve = g.bEvolve;
    opt.merge = g.merge;
    if (app.count("--side") && !ParseInt(g.side, 0, INT_MAX, opt.nSide)) {
        if (!IsNumber(g.side)) {
            error = Range("--side", g.side, "");
            return false;
        }
        opt.nSide = -1; // out of every range: judged below
    }
    if (app.count("--eigen") && !ParseInt(g.eigen, 0, INT_MAX, opt.nEigen)) {
        if (!IsNumber(g.eigen)) {
            error = Range("--eigen", g.eigen, "");
            return false;
        }
        opt.nEigen = -1;
    }
    if (app.count("--passes") && !ParseInt(g.passes, 1, INT_MAX, opt.nPasses)) {
        error = Range("--passes", g.passes, "a whole number from 1 to 2147483647");
        return false;
    }
    for (const auto& [name, value, into] : {std::tuple{"--potential", &g.potential, &opt.potential},
                                            {"--png", &g.png, &opt.png},
                                            {"--json", &g.json, &opt.json},
                                            {"--vectors", &g.vectors, &opt.vectors},
                                            {"--statistics", &g.statistics, &opt.statistics},
                                            {"--start", &g.start, &opt.start},
                                            {"--movie", &g.movie, &opt.movie},
                                            {"--frames-npy", &g.framesNpy, &opt.framesNpy},
                                            {"--field", &g.field, &opt.fieldPicture},
                                            {"--potential-out", &g.potentialOut, &opt.potentialOut}})
        if (app.count(name) && !FileName(name, *value, *into, error))
            return false;
    if (app.count("--color")) {
        if (g.color == "redblue")
            opt.bGray = false;
        else if (g.color == "gray")
            opt.bGray = true;
        else {
            error = "--color must be redblue or gray, not '" + g.color + "'";
            return false;
        }
    }
    if (app.count("--threads") && !ParseInt(g.threads, 1, MAX_THREADS, opt.nThreads)) {
        error = Range("--threads", g.threads, "a whole number from 1 to " + std::to_string(MAX_THREADS));
        return false;
    }
    if (app.count("--client")) {
        const std::string_view value = g.client;
        const std::size_t x = value.find('x');
        if (x == std::string_view::npos || !ParseInt(value.substr(0, x), 1, kMaxClient, opt.cxClient) ||
            !ParseInt(value.substr(x + 1), 1, kMaxClient, opt.cyClient)) {
            error = "--client must be WxH with W and H from 1 to " + std::to_string(kMaxClient) + ", not '" +
                    g.client + "'";
            return false;
        }
    }
    if (app.count("--below")) {
        if (!ParseReal(g.below, opt.below)) {
            error = "--below needs an energy, not '" + g.below + "'";
            return false;
        }
        opt.bBelow = true;
    }
    opt.fieldExpr = g.fieldExpr;
    if (app.count("--field-max") && !(ParseReal(g.fieldMax, opt.fieldMax) && opt.fieldMax >= 0.0)) {
        error = Range("--field-max", g.fieldMax, "0 or more (the potential at black, in the energy unit)");
        return false;
    }
    if (app.count("--length") && !ParseLength(g.length, opt.length)) {
        error = "--length needs a positive length with its unit (nm, um, A or m), such as 20nm, not '" +
                g.length + "'";
        return false;
    }
    if (app.count("--mass") && !(ParseReal(g.mass, opt.mass) && opt.mass > 0.0)) {
        error = Range("--mass", g.mass, "a positive number of electron masses");
        return false;
    }
    if (app.count("--slice")) {
        if (!ParseReal(g.slice[0], opt.sliceFrom) || !ParseReal(g.slice[1], opt.below)) {
            error = "--slice needs two energies E0 E1, not '" + g.slice[0] + " " + g.slice[1] + "'";
            return false;
        }
        if (!(opt.sliceFrom < opt.below)) {
            error = "--slice E0 E1 needs E0 below E1";
            return false;
        }
        opt.bSlice = true;
    }
    if (app.count("--packet") && !Packet(g.packet, opt, error))
        return false;
    if (app.count("--time")) {
        if (!ParseReal(g.time, opt.time) || opt.time == 0.0 || std::fabs(opt.time) > kMaxTime) {
            error = IsNumber(g.time) ? "--time must be from -1e6 to 1e6 and not 0, not " + g.time
                                     : "--time needs a number, not '" + g.time + "'";
            return false;
        }
    }
    if (app.count("--frames") && !ParseInt(g.frames, 1, kMaxFrames, opt.nFrames)) {
        error = Range("--frames", g.frames, "a whole number from 1 to " + std::to_string(kMaxFrames));
        return false;
    }
    return true;
}

// A motion: the lattice, where it starts, how long, and where its frames go.
bool CheckEvolve(const CLI::App& app, const Given& g, const BatchOptions& opt, std::string& error)
{
    for (const char* name : {"--eigen", "--passes", "--exact", "--below", "--slice", "--statistics", "--png",
                             "--vectors", "--color", "--client"})
        if (app.count(name)) {
            error = std::string(name) + " does not go with --evolve";
            return false;
        }
    if (!app.count("--side")) {
        error = "--side is required";
        return false;
    }
    if (opt.nSide < kMinExactSide || opt.nSide > kMaxExactSide) {
        error = Range("--side", g.side, "from 3 to 2048 with --evolve");
        return false;
    }
    if (opt.bPacket == !opt.start.empty()) {
        error = opt.bPacket ? "--packet and --start are two starts: give one"
                            : "--evolve needs where to start: --packet x0,y0,kx,ky,sigma or --start FILE.npy";
        return false;
    }
    if (!app.count("--time") || !app.count("--frames")) {
        error = !app.count("--time") ? "--time is required with --evolve" : "--frames is required with --evolve";
        return false;
    }
    if (!opt.movie.empty() && opt.nFrames > kMaxMovieFrames) {
        error = "--movie draws at most " + std::to_string(kMaxMovieFrames + 1) + " frames (--frames up to " +
                std::to_string(kMaxMovieFrames) + "); --frames-npy and --json take any number";
        return false;
    }
    if (!opt.movie.empty() && !IsStandardOutput(opt.movie)) {
        const std::size_t dot = opt.movie.rfind('.');
        std::string suffix = dot == std::string::npos ? std::string() : opt.movie.substr(dot);
        for (char& ch : suffix)
            ch = char(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        if (suffix != ".gif") {
            error = "--movie writes an animated GIF: its name must end in .gif, not '" + opt.movie + "'";
            return false;
        }
    }
    return true;
}

// What a potential and physical units ask for: the exact states, its parts together.
bool CheckField(const CLI::App& app, const Given& g, const BatchOptions& opt, bool bPasses, std::string& error)
{
    const bool bExpr = app.count("--field-expr") > 0, bPicture = app.count("--field") > 0;
    if (app.count("--field-max") && !bPicture) {
        error = "--field-max needs --field, the picture it scales";
        return false;
    }
    if (bPicture && !app.count("--field-max")) {
        error = "--field needs --field-max V, the potential at black";
        return false;
    }
    const char* name = bExpr ? "--field-expr" : "--field";
    if ((bExpr || bPicture) && !opt.bExact && !opt.bEvolve) {
        error = std::string(name) + " needs --exact or --evolve";
        return false;
    }
    if ((bExpr || bPicture) && bPasses) {
        error = std::string(name) + " is for the exact states alone: the window's iteration (--passes) has walls only";
        return false;
    }
    if (app.count("--potential-out") && !bExpr && !bPicture) {
        error = "--potential-out needs --field-expr or --field";
        return false;
    }
    if ((bExpr || bPicture) && !opt.statistics.empty()) {
        // Weyl's law of a region's area and perimeter holds for walls alone.
        error = std::string("--statistics compares the levels with Weyl's law of the walls: not with ") + name;
        return false;
    }
    if (bExpr) {
        const std::string why = FieldExpressionError(g.fieldExpr);
        if (!why.empty()) {
            error = "--field-expr '" + g.fieldExpr + "' is not a formula: " + why;
            return false;
        }
    }
    if (app.count("--length") && !opt.bExact) {
        error = "--length needs --exact";
        return false;
    }
    if (app.count("--mass") && !app.count("--length")) {
        error = "--mass needs --length, the side of the square";
        return false;
    }
    return true;
}

// What the options ask for together.
bool Check(const CLI::App& app, const Given& g, BatchOptions& opt, std::string& error)
{
    bool bSide = app.count("--side") > 0, bEigen = app.count("--eigen") > 0;
    const bool bPasses = app.count("--passes") > 0;
    // Standard output carries one file whole or it carries nothing readable.
    std::string taken;
    for (const RunOutput& o : RunOutputsOf(opt))
        if (IsStandardOutput(o.path)) {
            if (!taken.empty()) {
                error = taken + " and " + o.option + " both name standard output ('-'): give one of them a file";
                return false;
            }
            taken = o.option;
        }
    if (!opt.merge.empty()) {
        // Everything comes from the reports: only where to write goes with them.
        const bool bField = app.count("--field-expr") || app.count("--field") || app.count("--field-max") ||
                            app.count("--potential-out") || app.count("--length") || app.count("--mass");
        if (bSide || bEigen || bPasses || opt.bExact || opt.bEvolve || opt.Range() || !opt.potential.empty() ||
            !opt.png.empty() || !opt.statistics.empty() || bField) {
            error = "--merge takes only --json, --vectors and --threads beside the reports";
            return false;
        }
        return true;
    }
    if (!CheckField(app, g, opt, bPasses, error))
        return false;
    if (opt.bEvolve)
        return CheckEvolve(app, g, opt, error);
    for (const char* name : {"--packet", "--start", "--time", "--frames", "--movie", "--frames-npy"})
        if (app.count(name)) {
            error = std::string(name) + " needs --evolve";
            return false;
        }
    if (opt.bBelow && opt.bSlice) {
        error = "--below and --slice ask for different ranges: give one";
        return false;
    }
    if (opt.Range() && !opt.bExact) {
        error = std::string(opt.bBelow ? "--below" : "--slice") + " needs --exact";
        return false;
    }
    if (!opt.statistics.empty() && (!opt.bExact || opt.bSlice)) {
        // The staircase counts from the lowest level on.
        error = opt.bExact ? "--statistics needs the levels from the lowest on: --eigen or --below, not --slice"
                           : "--statistics needs --exact";
        return false;
    }
    if (opt.Range() && !bPasses) {
        if (bEigen) {
            error = std::string("--eigen and ") + (opt.bBelow ? "--below" : "--slice") +
                    " ask for different levels: give one";
            return false;
        }
        bEigen = true;
    }
    if (!bSide || !bEigen || (!bPasses && !opt.bExact)) {
        error = !bSide ? "--side is required" : !bEigen ? "--eigen is required" : "--passes is required";
        return false;
    }
    // The iteration runs on the window's lattices only; the exact solver on any.
    if (bPasses && !WindowSide(opt.nSide)) {
        error = Range("--side", g.side, std::string("one of 30, 31, 50, 51, 70, 71") + (opt.bExact ? " with --passes" : ""));
        return false;
    }
    if (bPasses && !WindowEigen(opt.nEigen)) {
        error = Range("--eigen", g.eigen, std::string("one of 3, 5, 10") + (opt.bExact ? " with --passes" : ""));
        return false;
    }
    if (opt.bExact) {
        if (opt.nSide < kMinExactSide || opt.nSide > kMaxExactSide) {
            error = Range("--side", g.side, "from 3 to 2048 with --exact");
            return false;
        }
        if (!opt.Range() && (opt.nEigen < 1 || opt.nEigen > kMaxExactEigen)) {
            error = Range("--eigen", g.eigen, "from 1 to 20000 with --exact");
            return false;
        }
        // The picture shows each state in a panel of its own.
        if (!opt.png.empty() && (opt.Range() || (!bPasses && opt.nEigen > kMaxPictureStates))) {
            error = "--png shows at most 64 exact states; --vectors writes any number";
            return false;
        }
        if (opt.nEigen > opt.nSide * opt.nSide) {
            error = "--eigen must not exceed the " + std::to_string(opt.nSide * opt.nSide) + " cells of the lattice";
            return false;
        }
    }
    return true;
}

} // namespace

bool ParseBatchOptions(int argc, char** argv, BatchOptions& opt, std::string& error)
{
    CLI::App app{"", "veltrim-batch"};
    app.set_help_flag(); // --help is ours: its text is kBatchHelp
    Given given;
    Declare(app, given);
    switch (ScanLine(app, argc, argv, error)) {
    case Scan::Help:
        opt.bHelp = true;
        return true;
    case Scan::Version:
        opt.bVersion = true;
        return true;
    case Scan::Error:
        return false;
    case Scan::Parse:
        break;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        error = ParseErrorText(e, app);
        return false;
    }
    return Convert(app, given, opt, error) && Check(app, given, opt, error);
}
