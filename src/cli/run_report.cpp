// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/run_report.h"

#include <limits>

#include "cli/exact_run.h"
#include "cli/potential_field.h"
#include "cli/iterate_run.h"
#include "io/output_files.h"

using namespace veltrim::detail;

RunReport ReportOfRun(const BatchOptions& opt, const IterationResult& iteration, const ExactRunResult* exact)
{
    RunReport report;
    report.side = opt.common.nSide;
    report.eigen = opt.iteration.nEigen;
    report.passes = opt.iteration.nPasses;
    report.bGray = opt.common.bGray;
    report.potential = opt.common.potential;
    report.passEnergies = iteration.passEnergies;
    report.length = opt.field.length;
    report.mass = opt.field.mass;
    if (!exact)
        return report;
    report.exact = &exact->states;
    report.statistics = exact->statistics;
    report.field = FieldReport(opt.field, exact->walls, exact->field);
    report.wallsHash = WallsHash(exact->walls);
    // A range's K is what the counts found; its ends are as asked for.
    if (opt.exact.Range()) {
        report.eigen = exact->states.states;
        report.from = opt.exact.question == ExactQuestion::Slice ? opt.exact.from
                                                                 : std::numeric_limits<double>::quiet_NaN();
        report.below = opt.exact.below;
    }
    return report;
}

bool WriteRunReport(const std::string& path, const RunReport& report, std::string& error)
{
    return WriteBatchFile(path, {JsonReportText(report)}, error);
}
