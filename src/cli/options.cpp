// SPDX-License-Identifier: GPL-3.0-or-later
// The line read by CLI11 into the values as given, each value then read as a number, a
// file name or a word; what goes together is judged in options_check.cpp.
#include "cli/options.h"

#include "cli/options_given.h"
#include "veltrim/butterfly.h"
#include "veltrim/exact.h"
#include "veltrim/region.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <climits>
#include <cmath>
#include <set>
#include <string_view>
#include <tuple>


bool IsNumber(std::string_view text)
{
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    return !text.empty() && ptr == end && (ec == std::errc() || ec == std::errc::result_out_of_range);
}

std::string RangeError(const char* name, const std::string& value, const std::string& range)
{
    if (!IsNumber(value))
        return std::string(name) + " needs a number, not '" + value + "'";
    return std::string(name) + " must be " + range + ", not " + value;
}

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

// Digits, with a minus or not: "50", not "50.0" or "5e1" (numbers, but not counts).
bool IsWholeNumber(std::string_view text)
{
    if (!text.empty() && text[0] == '-')
        text.remove_prefix(1);
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A count's fault: no number at all, a number that is not whole, or one out of range.
std::string CountError(const char* name, const std::string& value, const std::string& range)
{
    if (IsNumber(value) && !IsWholeNumber(value))
        return std::string(name) + " needs a whole number, not '" + value + "'";
    return RangeError(name, value, range);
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

// The window sizes a batch run accepts; a larger client would only cost memory.
constexpr int kMaxClient = 8192;

// The motion's range: steps of any length (a long one is cut into substeps), as many
// frames as a run can write.
constexpr double kMaxTime = 1e6;
constexpr int kMaxFrames = 1000000;

// The butterfly's columns, as many as the library takes.
constexpr int kMaxFluxSteps = veltrim::kMaxButterflySteps;

// Every option with the value it takes (its name in the messages).
void Declare(CLI::App& app, Given& g)
{
    for (const auto& [name, on] : {std::pair{"-h,--help", &g.bHelp}, {"--version", &g.bVersion},
                                   {"--timing", &g.bTiming}, {"--exact", &g.bExact},
                                   {"--evolve", &g.bEvolve}, {"--verify", &g.bVerify}})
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
        {"--memory", &g.memory},     {"--flux", &g.flux},     {"--tesla", &g.tesla},
        {"--butterfly", &g.butterfly}, {"--flux-steps", &g.fluxSteps},
    };
    for (const auto& [name, value] : one)
        app.add_option(name, *value)->type_name("VALUE");
    app.add_option("--slice", g.slice)->expected(2)->type_name("E0 E1");
    app.add_option("--merge", g.merge)->expected(1, -1)->type_name("REPORT");
    app.add_option("--flux-tube", g.fluxTubes)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name("X,Y,F");
}

// The options that may stand on the line more than once, each time adding to the others.
bool Repeatable(std::string_view name)
{
    return name == "--flux-tube";
}

// Which options the parsed line gave, for the checks that know nothing of CLI11.
void NotePresent(const CLI::App& app, Given& g)
{
    for (const CLI::Option* option : app.get_options())
        if (option->count() > 0)
            for (const std::string& name : option->get_lnames())
                g.present.insert("--" + name);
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
        // "--json=" is a value given as nothing; CLI11 would take the next argument
        // for it instead, and "--json= --threads=2" would write a file "--threads=2".
        if (option->get_expected_max() != 0 && name.size() + 1 == std::string_view(argv[i]).size()) {
            error = std::string(name) + " needs a value";
            return Scan::Error;
        }
        if (name == "--help" || name == "-h")
            return Scan::Help;
        if (name == "--version")
            return Scan::Version;
        if (!seen.insert(name).second && !Repeatable(name)) {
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

// --packet x0,y0,kx,ky,sigma: five numbers, the centre inside the unit square, sigma
// positive (whether the centre is free is known once the walls are read).
bool Packet(const std::string& text, EvolveOptions& evolve, std::string& error)
{
    double value[5] = {};
    std::string_view rest = text;
    for (int i = 0; i < 5; ++i) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = i < 4 ? rest.substr(0, comma) : rest;
        if ((i < 4 && comma == std::string_view::npos) || !ParseReal(item, value[i])) {
            error = "--packet needs five numbers x0,y0,kx,ky,sigma, not '" + text + "'";
            return false;
        }
        if (i < 4)
            rest = rest.substr(comma + 1);
    }
    const double x0 = value[0], y0 = value[1], sigma = value[4];
    if (!(x0 > 0.0 && x0 < 1.0 && y0 > 0.0 && y0 < 1.0)) {
        error = "--packet's centre must lie inside the unit square (0 < x0 < 1 and 0 < y0 < 1), not " + text;
        return false;
    }
    if (!(sigma > 0.0)) {
        error = "--packet's sigma must be positive, not " + text;
        return false;
    }
    evolve.packet = {x0, y0, value[2], value[3], sigma};
    evolve.bPacket = true;
    return true;
}

// --flux-tube x,y,F: three numbers, the point inside the unit square or on its border
// (whether it lies in a wall does not matter: a ring's hole is where a tube goes).
bool FluxTube(const std::string& text, MagneticOptions& magnetic, std::string& error)
{
    double value[3] = {};
    std::string_view rest = text;
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = i < 2 ? rest.substr(0, comma) : rest;
        if ((i < 2 && comma == std::string_view::npos) || !ParseReal(item, value[i])) {
            error = "--flux-tube needs three numbers x,y,F, not '" + text + "'";
            return false;
        }
        if (i < 2)
            rest = rest.substr(comma + 1);
    }
    const double x = value[0], y = value[1];
    if (!(x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0)) {
        error = "--flux-tube must lie in the unit square (0 <= x <= 1 and 0 <= y <= 1), not " + text;
        return false;
    }
    magnetic.tubes.push_back({x, y, value[2]});
    return true;
}

// The uniform flux, given as flux quanta or in tesla (with the length of the square).
bool Magnetic(const Given& g, const FieldOptions& field, MagneticOptions& magnetic, std::string& error)
{
    if (g.Has("--flux") && g.Has("--tesla")) {
        error = "--flux and --tesla are two magnetic fields: give one";
        return false;
    }
    if (g.Has("--flux") && !ParseReal(g.flux, magnetic.flux)) {
        error = "--flux needs a number of flux quanta, not '" + g.flux + "'";
        return false;
    }
    if (g.Has("--tesla")) {
        if (!ParseReal(g.tesla, magnetic.tesla)) {
            error = "--tesla needs a number, not '" + g.tesla + "'";
            return false;
        }
        if (!g.Has("--length")) {
            error = "--tesla needs --length, the side of the square";
            return false;
        }
        magnetic.bTesla = true;
        magnetic.flux = veltrim::FluxOfTesla(magnetic.tesla, field.length);
        if (!std::isfinite(magnetic.flux)) {
            error = "--tesla " + g.tesla + " through a square of --length " + g.length + " is too many flux quanta";
            return false;
        }
    }
    for (const std::string& tube : g.fluxTubes)
        if (!FluxTube(tube, magnetic, error))
            return false;
    return true;
}

// A count that is a number but out of every range is kept as -1, to be judged by the
// checks with the range of its mode.
bool Count(const Given& g, const char* name, const std::string& value, int& into, std::string& error)
{
    if (!g.Has(name) || ParseInt(value, 0, INT_MAX, into))
        return true;
    if (!IsWholeNumber(value)) {
        error = CountError(name, value, "");
        return false;
    }
    into = -1;
    return true;
}

// The values one by one, into opt.
bool Convert(const Given& g, BatchOptions& opt, std::string& error)
{
    CommonOptions& common = opt.common;
    OutputPaths& out = common.outputs;
    common.bTiming = g.bTiming;
    opt.merge.reports = g.merge;
    opt.merge.bVerify = g.bVerify;
    if (!Count(g, "--side", g.side, common.nSide, error) || !Count(g, "--eigen", g.eigen, opt.iteration.nEigen, error))
        return false;
    // --eigen is the iteration's K and the exact solve's K lowest alike.
    opt.exact.nStates = opt.iteration.nEigen;
    if (g.Has("--passes") && !ParseInt(g.passes, 1, INT_MAX, opt.iteration.nPasses)) {
        error = CountError("--passes", g.passes, "a whole number from 1 to 2147483647");
        return false;
    }
    for (const auto& [name, value, into] : {std::tuple{"--potential", &g.potential, &common.potential},
                                            {"--png", &g.png, &out.png},
                                            {"--json", &g.json, &out.json},
                                            {"--vectors", &g.vectors, &out.vectors},
                                            {"--statistics", &g.statistics, &out.statistics},
                                            {"--start", &g.start, &opt.evolve.start},
                                            {"--movie", &g.movie, &out.movie},
                                            {"--frames-npy", &g.framesNpy, &out.framesNpy},
                                            {"--butterfly", &g.butterfly, &out.butterfly},
                                            {"--field", &g.field, &opt.field.picture},
                                            {"--potential-out", &g.potentialOut, &out.potentialOut}})
        if (g.Has(name) && !FileName(name, *value, *into, error))
            return false;
    if (g.Has("--color")) {
        if (g.color == "redblue")
            common.bGray = false;
        else if (g.color == "gray")
            common.bGray = true;
        else {
            error = "--color must be redblue or gray, not '" + g.color + "'";
            return false;
        }
    }
    if (g.Has("--threads") && !ParseInt(g.threads, 1, veltrim::kMaxThreads, common.nThreads)) {
        error = CountError("--threads", g.threads, "a whole number from 1 to " + std::to_string(veltrim::kMaxThreads));
        return false;
    }
    if (g.Has("--memory") && !veltrim::ParseMemorySize(g.memory, opt.exact.memoryBytes)) {
        error = "--memory needs a size such as 4G or 4096M (a whole number with K, M, G or T), not '" + g.memory + "'";
        return false;
    }
    if (g.Has("--client")) {
        const std::string_view value = g.client;
        const std::size_t x = value.find('x');
        if (x == std::string_view::npos || !ParseInt(value.substr(0, x), 1, kMaxClient, opt.iteration.cxClient) ||
            !ParseInt(value.substr(x + 1), 1, kMaxClient, opt.iteration.cyClient)) {
            error = "--client must be WxH with W and H from 1 to " + std::to_string(kMaxClient) + ", not '" +
                    g.client + "'";
            return false;
        }
    }
    if (g.Has("--below")) {
        if (!ParseReal(g.below, opt.exact.below)) {
            error = "--below needs an energy, not '" + g.below + "'";
            return false;
        }
        opt.exact.question = ExactQuestion::Below;
    }
    opt.field.expression = g.fieldExpr;
    if (g.Has("--field-max") && !(ParseReal(g.fieldMax, opt.field.vMax) && opt.field.vMax >= 0.0)) {
        error = RangeError("--field-max", g.fieldMax, "0 or more (the potential at black, in the energy unit)");
        return false;
    }
    if (g.Has("--length") && !veltrim::ParseLength(g.length, opt.field.length)) {
        error = "--length needs a positive length with its unit (nm, um, A or m), such as 20nm, not '" +
                g.length + "'";
        return false;
    }
    if (g.Has("--mass") && !(ParseReal(g.mass, opt.field.mass) && opt.field.mass > 0.0)) {
        error = RangeError("--mass", g.mass, "a positive number of electron masses");
        return false;
    }
    if (g.Has("--slice")) {
        if (!ParseReal(g.slice[0], opt.exact.from) || !ParseReal(g.slice[1], opt.exact.below)) {
            error = "--slice needs two energies E0 E1, not '" + g.slice[0] + " " + g.slice[1] + "'";
            return false;
        }
        if (!(opt.exact.from < opt.exact.below)) {
            error = "--slice E0 E1 needs E0 below E1";
            return false;
        }
        opt.exact.question = ExactQuestion::Slice;
    }
    if (g.Has("--packet") && !Packet(g.packet, opt.evolve, error))
        return false;
    if (g.Has("--time")) {
        if (!ParseReal(g.time, opt.evolve.time) || opt.evolve.time == 0.0 || std::fabs(opt.evolve.time) > kMaxTime) {
            error = IsNumber(g.time) ? "--time must be from -1e6 to 1e6 and not 0, not " + g.time
                                     : "--time needs a number, not '" + g.time + "'";
            return false;
        }
    }
    if (g.Has("--frames") && !ParseInt(g.frames, 1, kMaxFrames, opt.evolve.nFrames)) {
        error = CountError("--frames", g.frames, "a whole number from 1 to " + std::to_string(kMaxFrames));
        return false;
    }
    if (g.Has("--flux-steps") && !ParseInt(g.fluxSteps, 1, kMaxFluxSteps, opt.butterfly.steps)) {
        error = CountError("--flux-steps", g.fluxSteps, "a whole number from 1 to " + std::to_string(kMaxFluxSteps));
        return false;
    }
    return Magnetic(g, opt.field, opt.magnetic, error);
}

// The one thing the line asks for, once the checks have let only one through.
BatchMode ModeOf(const Given& g)
{
    if (!g.merge.empty())
        return BatchMode::Merge;
    if (g.bEvolve)
        return BatchMode::Evolve;
    if (g.Has("--butterfly"))
        return BatchMode::Butterfly;
    return g.bExact ? BatchMode::Exact : BatchMode::Iterate;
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
        opt.mode = BatchMode::Help;
        return true;
    case Scan::Version:
        opt.mode = BatchMode::Version;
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
    NotePresent(app, given);
    if (!Convert(given, opt, error) || !CheckOptions(given, opt, error))
        return false;
    opt.mode = ModeOf(given);
    return true;
}
