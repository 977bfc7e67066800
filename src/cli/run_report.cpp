// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/run_report.h"

#include "cli/batch_file.h"
#include "cli/magnetic_field.h"
#include "cli/potential_field.h"

namespace {

// The spectrum without its states, which the report does not hold.
veltrim::Spectrum Numbers(const veltrim::Spectrum& s)
{
    // Copied field by field, so a field added to Spectrum stays out of the report until it is
    // given a line here; the states are not even copied on the way.
    veltrim::Spectrum out;
    out.side = s.side;
    out.freeCells = s.freeCells;
    out.energies = s.energies;
    out.eigenvalues = s.eigenvalues;
    out.residuals = s.residuals;
    out.certificate = s.certificate;
    out.range = s.range;
    out.slices = s.slices;
    out.solves = s.solves;
    out.factorisations = s.factorisations;
    out.wallsHash = s.wallsHash;
    out.fieldHash = s.fieldHash;
    out.magneticHash = s.magneticHash;
    return out;
}

} // namespace

veltrim::Report ReportOfRun(const BatchOptions& opt, const IterationResult& iteration, const ExactRunResult* exact)
{
    veltrim::Report report;
    report.side = opt.common.nSide;
    report.eigen = opt.iteration.nEigen;
    report.passes = opt.iteration.nPasses;
    report.gray = opt.common.bGray;
    report.potential = opt.common.potential;
    report.passEnergies = iteration.passEnergies;
    report.length = opt.field.length;
    report.mass = opt.field.mass;
    // The rest needs the exact solve. A report of the iteration alone keeps the defaults of exact,
    // statistics, field, magnetic and wallsHash, while length and mass are already set from the
    // options.
    if (!exact)
        return report;
    report.exact = Numbers(exact->spectrum);
    report.statistics = exact->statistics;
    // The field, the magnetic part and the walls hash are all taken with the region the solve ran
    // on, so they describe the same lattice as the spectrum.
    report.field = FieldReport(opt.field, exact->region);
    report.magnetic = MagneticReport(opt.magnetic, exact->region);
    report.wallsHash = exact->region.WallsHash();
    // A range's K is what the counts found.
    if (opt.exact.Range())
        report.eigen = int(exact->spectrum.energies.size());
    return report;
}

bool WriteRunReport(const std::string& path, const veltrim::Report& report, std::string& error)
{
    return WriteBatchFile(path, {veltrim::ReportJson(report)}, error);
}
