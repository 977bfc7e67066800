// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/merge_run.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cli/energy_lines.h"
#include "cli/exit_status.h"
#include "cli/run_outputs.h"
#include "cli/run_report.h"
#include "veltrim/error.h"
#include "veltrim/formats.h"
#include "veltrim/report.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A slice's report as the merge needs it; its levels and proof in report.exact.
struct Part {
    std::string path;
    veltrim::Report report;
    double from = kNaN; // NaN: the bottom of the spectrum
    double below = 0.0;
    std::string vectors; // the .npy the report names, as seen from here; empty: none

    const veltrim::Spectrum& Exact() const { return *report.exact; }
    int CountFrom() const { return Exact().range.countFrom; }
    int CountBelow() const { return Exact().range.countBelow; }
};

std::string Text(double energy)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", energy);
    return text;
}

std::string Where(const Part& p)
{
    return p.path + " [" + (std::isnan(p.from) ? std::string("bottom") : Text(p.from)) + ", " + Text(p.below) + ")";
}

bool Finite(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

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
    if (!x.certificate.holds) {
        error = path + " holds no certified answer";
        return false;
    }
    if (!x.range.complete) {
        error = path + " holds the K lowest levels, not every level of a range: run it with --slice or --below";
        return false;
    }
    part.from = std::isfinite(x.range.from) ? x.range.from : kNaN;
    part.below = x.range.below;
    if (!part.report.vectorsPath.empty())
        part.vectors = veltrim::PathBeside(path, part.report.vectorsPath);
    const std::size_t levels = std::size_t(part.CountBelow() - part.CountFrom());
    if (part.report.side < 1 || x.energies.size() != levels || x.eigenvalues.size() != levels ||
        x.residuals.size() != levels || !Finite(x.energies) || !Finite(x.eigenvalues) || !Finite(x.residuals)) {
        error = path + " is not a whole report: its levels do not match its counts";
        return false;
    }
    return true;
}

// The parts' states one after another into the .npy at path.
bool JoinVectors(const std::vector<Part>& parts, int total, const std::string& path, std::string& error)
{
    const int side = parts.front().report.side;
    veltrim::NpyStream out;
    std::vector<double> buffer(std::size_t(1) << 20);
    try {
        out.OpenStates(path, total, side);
        for (const Part& p : parts) {
            if (p.vectors.empty()) {
                error = p.path + " names no .npy of its states (run it with --vectors)";
                return false;
            }
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> fp(std::fopen(p.vectors.c_str(), "rb"), std::fclose);
            if (!fp) {
                error = "cannot read " + p.vectors + ": " + std::strerror(errno);
                return false;
            }
            std::vector<long long> shape;
            try {
                shape = veltrim::ReadNpyShape(fp.get(), p.vectors);
            } catch (const veltrim::Error& e) {
                error = veltrim::Describe(e);
                return false;
            }
            const long long levels = p.CountBelow() - p.CountFrom();
            if (shape.size() != 3 || shape[0] != levels || shape[1] != side || shape[2] != side) {
                error = p.vectors + " does not hold the " + std::to_string(levels) + " states of " + p.path;
                return false;
            }
            std::size_t left = std::size_t(levels) * std::size_t(side) * std::size_t(side);
            while (left > 0) {
                const std::size_t n = std::min(left, buffer.size());
                if (std::fread(buffer.data(), sizeof(double), n, fp.get()) != n) {
                    error = "cannot read " + p.vectors + ": cut off";
                    return false;
                }
                out.Append(buffer.data(), n);
                left -= n;
            }
        }
        out.Commit();
    } catch (const veltrim::Error& e) {
        error = veltrim::Describe(e);
        return false;
    }
    return true;
}

// The line for parts that do not join, i the first of the two at fault.
std::string JoinFailure(const veltrim::Error& e, const std::vector<Part>& parts)
{
    const std::size_t i = std::size_t(e.Value());
    if (i + 1 >= parts.size())
        return veltrim::Describe(e);
    const Part& a = parts[i];
    const Part& b = parts[i + 1];
    switch (e.WhatCause()) {
    case veltrim::Cause::SlicesOverlap:
        return "the slices overlap: " + Where(a) + " and " + Where(b);
    case veltrim::Cause::SlicesApart:
        return "a gap between the slices: nothing covers [" + Text(a.below) + ", " + Text(b.from) + ") between " +
               a.path + " and " + b.path;
    case veltrim::Cause::CountsDiffer:
        return "the counts at " + Text(a.below) + " differ: " + std::to_string(a.CountBelow()) + " levels below it in " +
               a.path + ", " + std::to_string(b.CountFrom()) + " in " + b.path;
    default:
        return veltrim::Describe(e);
    }
}

} // namespace

int RunMerge(const MergeOptions& merge, RunOutputs& outputs)
{
    std::vector<Part> parts(merge.reports.size());
    std::string error;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!ReadPart(merge.reports[i], parts[i], error))
            return Fail(error);
    for (const Part& p : parts) {
        const veltrim::Report& a = p.report;
        const veltrim::Report& b = parts.front().report;
        const bool bSameField =
            a.field.has_value() == b.field.has_value() && (!a.field || a.field->hash == b.field->hash);
        if (a.side != b.side || a.wallsHash != b.wallsHash || !bSameField)
            return Fail(p.path + " and " + parts.front().path + " are slices of different lattices");
        const bool bSameUnits = (a.length > 0.0) == (b.length > 0.0) &&
                                (a.length <= 0.0 || (a.length == b.length && a.mass == b.mass));
        if (!bSameUnits)
            return Fail(p.path + " and " + parts.front().path +
                        " give their energies in different units (--length, --mass)");
    }
    // In order of their lower ends, the bottom of the spectrum first.
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
        return std::isnan(a.from) ? !std::isnan(b.from) : !std::isnan(b.from) && a.from < b.from;
    });
    std::vector<veltrim::Spectrum> slices;
    for (const Part& p : parts)
        slices.push_back(p.Exact());
    veltrim::Spectrum merged;
    try {
        merged = veltrim::Join(slices);
    } catch (const veltrim::Error& e) {
        return Fail(JoinFailure(e, parts));
    }

    const veltrim::Report& first = parts.front().report;
    const int states = int(merged.energies.size());
    PrintExact(merged.energies);
    if (first.length > 0.0)
        PrintExactMilliElectronVolts(merged.energies, veltrim::UnitInMilliElectronVolts(first.length, first.mass));
    std::fflush(stdout);
    outputs.SetWriter("--vectors", [&](const std::string& path, std::string& why) {
        return JoinVectors(parts, states, path, why);
    });
    outputs.SetWriter("--json", [&](const std::string& path, std::string& why) {
        veltrim::Report report;
        report.side = merged.side;
        report.eigen = states;
        report.potential = first.potential;
        report.exact = merged;
        report.wallsHash = first.wallsHash;
        report.field = first.field;
        report.length = first.length;
        report.mass = first.mass;
        report.vectorsPath = outputs.NamedFrom(path, "--vectors");
        return WriteRunReport(path, report, why);
    });
    return outputs.WriteAll();
}
