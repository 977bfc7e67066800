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
                shape = veltrim::ReadNpyShape(fp.get());
            } catch (const veltrim::Error& e) {
                error = "cannot read " + p.vectors + ": " + e.Detail();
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

// An energy as the merged report gives it. The slices' reports hold energies, and the
// joined proof was first made in eigenvalues, then written as energies again: the round
// trip is kept so that a merged report stays what it has always been, to the last bit.
double RoundTrip(double energy, int side)
{
    return veltrim::EnergyOfLambda(veltrim::LambdaOfEnergy(energy, side), side);
}

// The parts, in order and checked to join, as one answer.
veltrim::Spectrum Joined(const std::vector<Part>& parts)
{
    const Part& first = parts.front();
    const Part& last = parts.back();
    const int side = first.report.side;
    veltrim::Spectrum merged;
    merged.side = side;
    merged.freeCells = first.Exact().freeCells;
    merged.range.from = std::isnan(first.from) ? -std::numeric_limits<double>::infinity() : first.from;
    merged.range.below = last.below;
    merged.range.countFrom = first.CountFrom();
    merged.range.countBelow = last.CountBelow();
    veltrim::Certificate& cert = merged.certificate;
    cert.shift = RoundTrip(last.below, side);
    cert.countBelow = last.CountBelow();
    cert.levelsBelow = first.CountFrom();
    cert.holds = true;
    // The nearest of the slices' margins, taken (as it always was) among eigenvalues.
    double margin = std::numeric_limits<double>::infinity();
    for (const Part& p : parts) {
        const veltrim::Spectrum& x = p.Exact();
        merged.energies.insert(merged.energies.end(), x.energies.begin(), x.energies.end());
        merged.eigenvalues.insert(merged.eigenvalues.end(), x.eigenvalues.begin(), x.eigenvalues.end());
        merged.residuals.insert(merged.residuals.end(), x.residuals.begin(), x.residuals.end());
        for (veltrim::Slice s : x.slices) {
            s.from = RoundTrip(s.from, side);
            s.below = RoundTrip(s.below, side);
            s.margin = RoundTrip(s.margin, side);
            s.clearance = RoundTrip(s.clearance, side);
            merged.slices.push_back(s);
        }
        cert.levelsBelow += int(x.energies.size());
        margin = std::min(margin, veltrim::LambdaOfEnergy(x.certificate.margin, side));
    }
    cert.margin = veltrim::EnergyOfLambda(margin, side);
    merged.range.complete = int(merged.energies.size()) == cert.countBelow - merged.range.countFrom;
    return merged;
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
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const Part& a = parts[i];
        const Part& b = parts[i + 1];
        if (std::isnan(b.from) || b.from < a.below)
            return Fail("the slices overlap: " + Where(a) + " and " + Where(b));
        if (b.from > a.below)
            return Fail("a gap between the slices: nothing covers [" + Text(a.below) + ", " + Text(b.from) +
                        ") between " + a.path + " and " + b.path);
        if (a.CountBelow() != b.CountFrom())
            return Fail("the counts at " + Text(a.below) + " differ: " + std::to_string(a.CountBelow()) +
                        " levels below it in " + a.path + ", " + std::to_string(b.CountFrom()) + " in " + b.path);
    }

    const veltrim::Report& first = parts.front().report;
    const veltrim::Spectrum merged = Joined(parts);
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
