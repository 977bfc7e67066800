// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/merge_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/energy_lines.h"
#include "cli/exit_status.h"
#include "cli/merge_parts.h"
#include "cli/merge_verify.h"
#include "cli/run_outputs.h"
#include "cli/run_report.h"
#include "veltrim/error.h"
#include "veltrim/formats.h"
#include "veltrim/report.h"

namespace {

// The parts' states one after another into the .npy at path.
bool JoinVectors(const std::vector<Part>& parts, int total, const std::string& path, std::string& error)
{
    // The first part's side serves for all of them; OpenPartStates refuses a file whose shape has
    // another.
    const int side = parts.front().report.side;
    veltrim::NpyStream out;
    // 2^20 doubles, or 8 MiB: the states pass through in pieces, so the memory needed does not
    // grow with their number.
    std::vector<double> buffer(std::size_t(1) << 20);
    try {
        // Join has seen every slice's magnetic field to be the first's.
        out.OpenStates(path, total, side, parts.front().Exact().IsComplex());
        for (const Part& p : parts) {
            if (p.vectors.empty()) {
                error = p.path + " names no .npy of its states (run it with --vectors)";
                return false;
            }
            const File fp = OpenPartStates(p, side, error);
            if (!fp)
                return false;
            // Counted in doubles, not in states or bytes: 15 complex levels on side 64 are 15 * 2
            // * 64 * 64 = 122880.
            std::size_t left = std::size_t(p.Levels()) * p.StateDoubles(side);
            while (left > 0) {
                // The last piece is cut to what is left: 2500000 doubles go as 1048576, 1048576
                // and 402848.
                const std::size_t n = std::min(left, buffer.size());
                if (std::fread(buffer.data(), sizeof(double), n, fp.get()) != n) {
                    error = "cannot read " + p.vectors + ": cut off";
                    return false;
                }
                out.Append(buffer.data(), n);
                left -= n;
            }
        }
        // Reached only when every part has been copied whole; each failure above returns without
        // committing.
        out.Commit();
    } catch (const veltrim::Error& e) {
        error = veltrim::Describe(e);
        return false;
    }
    return true;
}

// The energies' units are the reports' own: the library's slices know only the energy
// unit.
bool SameUnits(const veltrim::Report& a, const veltrim::Report& b)
{
    // Either both give a length or neither does, and the masses are compared only when there is
    // one. Lengths 0 and 0 agree whatever the masses; 10 and 0 do not.
    return (a.length > 0.0) == (b.length > 0.0) && (a.length <= 0.0 || (a.length == b.length && a.mass == b.mass));
}

} // namespace

int RunMerge(const BatchOptions& opt, RunOutputs& outputs)
{
    const MergeOptions& merge = opt.merge;
    std::vector<Part> parts(merge.reports.size());
    std::string error;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!ReadPart(merge.reports[i], parts[i], error))
            return Fail(error);
    // Checked here because Join is given only the spectra, which carry no length or mass.
    for (const Part& p : parts)
        if (!SameUnits(p.report, parts.front().report))
            return Fail(p.path + " and " + parts.front().path +
                        " give their energies in different units (--length, --mass)");
    // In order of their lower ends, the bottom of the spectrum first.
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
        // A plain < is false whenever NaN takes part, which would not give the sort a consistent
        // order. Here NaN comes before every number and two NaNs are equal: 2, NaN, 0.5 become
        // NaN, 0.5, 2.
        return std::isnan(a.from) ? !std::isnan(b.from) : !std::isnan(b.from) && a.from < b.from;
    });
    // Copied after the sort, so slice i is part i, which PartFailure relies on to name the right
    // file.
    std::vector<veltrim::Spectrum> slices;
    for (const Part& p : parts)
        slices.push_back(p.Exact());
    veltrim::Spectrum merged;
    try {
        merged = veltrim::Join(slices);
    } catch (const veltrim::Error& e) {
        return Fail(PartFailure(e, parts));
    }
    // Left empty unless verification was asked for, and handed to the report as it is.
    std::optional<veltrim::Verification> verification;
    if (merge.bVerify) {
        verification.emplace();
        // A failed verification returns before any energy is printed or any output is written.
        if (const int status = VerifyParts(opt, parts, *verification); status != 0)
            return status;
    }

    const veltrim::Report& first = parts.front().report;
    const int states = int(merged.energies.size());
    PrintExact(merged.energies);
    // SameUnits has held for every part, so the first one's length and mass convert all the
    // energies.
    if (first.length > 0.0)
        PrintExactMilliElectronVolts(merged.energies, veltrim::UnitInMilliElectronVolts(first.length, first.mass));
    // Sends the energies out before the states are copied, which can take long.
    std::fflush(stdout);
    // The writers refer to locals of this function and run inside WriteAll below, while those
    // still exist.
    outputs.SetWriter("--vectors", [&](const std::string& path, std::string& why) {
        return JoinVectors(parts, states, path, why);
    });
    outputs.SetWriter("--json", [&](const std::string& path, std::string& why) {
        veltrim::Report report;
        report.side = merged.side;
        report.eigen = states;
        // What describes the lattice and the units is taken from the first part in sorted order,
        // the one with the lowest range; the levels come from the joined spectrum.
        report.potential = first.potential;
        report.exact = merged;
        report.wallsHash = first.wallsHash;
        report.field = first.field;
        report.magnetic = first.magnetic;
        report.length = first.length;
        report.mass = first.mass;
        // Names the joined states' file, not those of the parts.
        report.vectorsPath = outputs.NamedFrom(path, "--vectors");
        report.verification = verification;
        return WriteRunReport(path, report, why);
    });
    return outputs.WriteAll();
}
