// SPDX-License-Identifier: GPL-3.0-or-later
// The command line as given, between its reading (options.cpp) and the checks of what
// goes together (options_check.cpp): each value is judged once the whole line is read, as
// some ranges depend on other options (--exact widens the side's).
#pragma once
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

struct Given {
    std::string side, eigen, passes, potential, color, png, client, threads, json, vectors, below, statistics;
    std::string packet, start, time, frames, movie, framesNpy;
    std::string fieldExpr, field, fieldMax, potentialOut, length, mass, memory;
    std::string flux, tesla, butterfly, fluxSteps;
    std::vector<std::string> slice, merge;
    std::vector<std::string> fluxTubes; // --flux-tube, the one option that may be repeated
    bool bHelp = false, bVersion = false, bTiming = false, bExact = false, bEvolve = false, bVerify = false;
    // The options on the line, by their long names ("--side").
    std::set<std::string, std::less<>> present;
    bool Has(std::string_view name) const { return present.count(name) > 0; }
};

// A number at all, so that a value out of range is told apart from one that is no number.
bool IsNumber(std::string_view text);

// "--passes must be RANGE, not VALUE", or "--passes needs a number, not 'VALUE'" when it
// is no number at all.
std::string RangeError(const char* name, const std::string& value, const std::string& range);

// What the options ask for together, once each has its value in opt.
bool CheckOptions(const Given& g, const BatchOptions& opt, std::string& error);
