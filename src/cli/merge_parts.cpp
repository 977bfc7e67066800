// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/merge_parts.h"

#include <cerrno>
#include <cstring>

#include "veltrim/formats.h"

namespace {

// 17 significant digits are enough for a double to read back as the same value, so two bounds that
// differ also differ in print.
std::string Text(double energy)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", energy);
    return text;
}

// Writes the range half open: a part from 0.5 to 2 gives "PATH [0.5, 2)", and a NaN lower end is
// written as "bottom".
std::string Where(const Part& p)
{
    return p.path + " [" + (std::isnan(p.from) ? std::string("bottom") : Text(p.from)) + ", " + Text(p.below) + ")";
}

} // namespace

bool ReadPart(const std::string& path, Part& part, std::string& error)
{
    part.path = path;
    try {
        part.report = veltrim::ReadReport(path);
    } catch (const veltrim::Error& e) {
        error = veltrim::Describe(e);
        return false;
    }
    const veltrim::Spectrum& x = part.Exact();
    // A lower end that is not finite becomes NaN, the one mark for the bottom of the spectrum that
    // Where and the merge's sort test for.
    part.from = std::isfinite(x.range.from) ? x.range.from : std::numeric_limits<double>::quiet_NaN();
    part.below = x.range.below;
    // Stays empty when the report names no states; that matters only once JoinVectors needs them.
    if (!part.report.vectorsPath.empty())
        part.vectors = veltrim::PathBeside(path, part.report.vectorsPath);
    return true;
}

File OpenPartStates(const Part& p, int side, std::string& error)
{
    // The handle closes the file on each early return below.
    File fp(std::fopen(p.vectors.c_str(), "rb"), std::fclose);
    if (!fp) {
        error = "cannot read " + p.vectors + ": " + std::strerror(errno);
        return File(nullptr, std::fclose);
    }
    std::vector<long long> shape;
    try {
        // Reading the shape also moves the file past its header, so the caller can read the states
        // straight on.
        shape = veltrim::ReadNpyShape(fp.get(), p.vectors, p.Exact().IsComplex());
    } catch (const veltrim::Error& e) {
        error = veltrim::Describe(e);
        return File(nullptr, std::fclose);
    }
    // The size is tested first, so the three indices exist. A part with countFrom 10 and
    // countBelow 25 on side 64 must have the shape (15, 64, 64).
    if (shape.size() != 3 || shape[0] != p.Levels() || shape[1] != side || shape[2] != side) {
        error = p.vectors + " does not hold the " + std::to_string(p.Levels()) + " states of " + p.path;
        return File(nullptr, std::fclose);
    }
    return fp;
}

std::string PartFailure(const veltrim::Error& e, const std::vector<Part>& parts)
{
    using veltrim::Cause;
    // The error's value is used as an index into parts, so parts must be in the order in which
    // their slices were given to the library. An index past the end falls back to the library's
    // own words.
    const std::size_t i = std::size_t(e.Value());
    if (i >= parts.size())
        return veltrim::Describe(e);
    const Part& a = parts[i];
    // Overlaps, gaps and differing counts concern a part and the one after it. The last part has
    // no neighbour, and such a cause then ends in the general words at the bottom.
    const Part* b = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    switch (e.WhatCause()) {
    case Cause::SlicesOverlap:
        if (b)
            return "the slices overlap: " + Where(a) + " and " + Where(*b);
        break;
    case Cause::SlicesApart:
        // Parts [0, 2) and [3, 5) are reported as a gap over [2, 3).
        if (b)
            return "a gap between the slices: nothing covers [" + Text(a.below) + ", " + Text(b->from) +
                   ") between " + a.path + " and " + b->path;
        break;
    case Cause::CountsDiffer:
        if (b)
            return "the counts at " + Text(a.below) + " differ: " + std::to_string(a.Exact().range.countBelow) +
                   " levels below it in " + a.path + ", " + std::to_string(b->Exact().range.countFrom) + " in " +
                   b->path;
        break;
    case Cause::SliceNotHeld:
        return a.path + " holds no certified answer: " + e.Detail();
    case Cause::SliceNotRange:
        return a.path + " holds the K lowest levels, not every level of a range: run it with --slice or --below";
    case Cause::OtherRegion:
        // The first part cannot differ from itself, so for i = 0 the mismatch is with the lattice
        // given on the command line.
        if (i > 0)
            return a.path + " and " + parts.front().path + " are slices of different lattices: " + e.Detail();
        return a.path + " is not of the lattice of --side, --potential and the potentials given: " + e.Detail();
    case Cause::CountDisproved:
    case Cause::LevelDisproved:
        return a.path + " does not hold up on its lattice: " + e.Detail();
    case Cause::LevelsUnsorted:
    case Cause::LevelOutside:
    case Cause::LevelsMiscounted:
    case Cause::LevelsMismatched:
    case Cause::ProofMismatched:
        return a.path + " does not prove itself: " + e.Detail();
    default:
        break;
    }
    // Reached by the causes not listed above and by a pair's cause without a second part.
    return veltrim::Describe(e);
}
