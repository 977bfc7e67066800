// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim.Result, its certificate, range and JSON report, and the level statistics of it.
#include <cmath>
#include <mutex>
#include <string>

#include "types.h"

namespace pyveltrim {
namespace {

// Turns a finished PyResult into what Python reads: small dicts, the JSON report as text, and the
// level statistics. The dicts are built anew from res.spectrum on each access, so a script that
// edits one changes nothing in the result. The report text and the statistics both start from
// ReportOf, which keeps their fields in step; the statistics are then computed under g_computing
// and read back out of the written report. AddResult and AddStatistics bind all this to the
// module.
py::dict CertificateOf(const PyResult& res)
{
    const veltrim::Certificate& c = res.spectrum.certificate;
    py::dict d;
    d["shift"] = c.shift;
    d["count_below"] = c.countBelow;
    d["levels_below"] = c.levelsBelow;
    d["holds"] = c.holds;
    d["margin"] = c.margin;
    d["level_copies"] = c.levelCopies;
    d["copies_beyond"] = c.copiesBeyond;
    return d;
}

// The keys of the JSON report's "timing" (veltrim-batch --timing).
py::dict TimingOf(const PyResult& res)
{
    const veltrim::Timing& t = res.spectrum.timing;
    // Gives a count and its seconds one nested shape, shared by the factorisations and the solves.
    auto timed = [](int count, double seconds) {
        py::dict d;
        d["count"] = count;
        d["seconds"] = seconds;
        return d;
    };
    py::dict d;
    d["analysis"] = t.analysis;
    d["factorisations"] = timed(t.factorisations, t.factorisationSeconds);
    d["solves"] = timed(t.solves, t.solveSeconds);
    d["orthogonalisation"] = t.orthogonalisation;
    d["certificate"] = t.certificate;
    d["write"] = t.write;
    d["slices"] = t.slices;
    d["peak"] = t.peak;
    return d;
}

py::dict RangeOf(const PyResult& res)
{
    const veltrim::Range& g = res.spectrum.range;
    py::dict d;
    // Only minus infinity, a range open at the bottom, becomes None; a finite end such as 2.5
    // stays a float. Both branches are wrapped in py::object because the conditional operator
    // needs one common type.
    d["from"] = std::isinf(g.from) && g.from < 0 ? py::object(py::none()) : py::object(py::float_(g.from));
    d["below"] = g.below;
    d["count_from"] = g.countFrom;
    d["count_below"] = g.countBelow;
    d["complete"] = g.complete;
    return d;
}

// Copies the result into a report that the caller owns, so filling in more of it leaves res as it
// was. The statistics are not set here; StatisticsOfResult adds them to its own copy.
veltrim::Report ReportOf(const PyResult& res)
{
    veltrim::Report report;
    report.side = res.spectrum.side;
    report.eigen = res.eigen;
    report.potential = res.potential;
    report.field = res.field;
    report.magnetic = res.magnetic;
    report.exact = res.spectrum;
    report.wallsHash = res.spectrum.wallsHash;
    return report;
}

std::string JsonOf(const PyResult& res)
{
    return veltrim::ReportJson(ReportOf(res));
}

// The level statistics of a result, as the "statistics" object of its report: the report
// writes them, so the dict has the keys and the digits of veltrim-batch --statistics.
py::object StatisticsOfResult(const PyResult& res, const PyRegion& r)
{
    // Walls are compared by hash, so a region built separately from the same walls is accepted.
    // The test comes before the lock, so a wrong pair is refused without waiting for a running
    // solve.
    if (r.region.WallsHash() != res.spectrum.wallsHash)
        Refuse(veltrim::Cause::BadQuestion, "the result is of other walls than the region's");
    veltrim::Report report = ReportOf(res);
    {
        // The GIL must go before the mutex is awaited: a solve that holds its turn may need the
        // GIL for a progress call, and waiting here with it would block both. On leaving the block
        // the mutex is released first, then the GIL is taken back. Inside it only C++ data is
        // touched.
        py::gil_scoped_release free;
        std::lock_guard<std::mutex> turn(g_computing);
        report.statistics = veltrim::LevelStatisticsOf(res.spectrum, r.region);
    }
    // Needs the GIL again, hence outside the block. The whole report is written and parsed, and
    // its "statistics" member alone is returned.
    return py::module_::import("json").attr("loads")(veltrim::ReportJson(report))["statistics"];
}

} // namespace

void AddResult(py::module_& m)
{
    // No constructor is bound here, so calling the class from Python does not make a Result. The
    // array properties hand out the stored arrays themselves, unlike the dict properties.
    py::class_<PyResult>(m, "Result", R"(A certified answer of lowest, below or between.

energies: float64 (n,), ascending, in the energy unit.
states: float64 (n, N, N), [state][row][column], 0 in walls, unit norm with the largest-magnitude
    component positive; in a magnetic field complex128, each state's phase turned so that its
    largest-modulus component is real and positive; None when asked without vectors.
residuals: float64 (n,), |H v - lambda v| of each state.
certificate, range: dicts with the keys of the JSON report's.
timing: a dict with the keys of the report's "timing": where the solve's time went.
to_json(): the JSON report veltrim-batch would write for the same run.)")
        .def_property_readonly(
            "energies", [](const PyResult& r) { return r.energies; }, "float64 (n,), ascending, in the energy unit.")
        .def_property_readonly(
            "states", [](const PyResult& r) { return r.states; },
            "float64 (n, N, N) [state][row][column] (complex128 in a magnetic field), or None without vectors.")
        .def_property_readonly(
            "residuals", [](const PyResult& r) { return r.residuals; }, "float64 (n,): |H v - lambda v|.")
        .def_property_readonly("certificate", &CertificateOf,
                               "dict: shift, count_below, levels_below, holds, margin, level_copies, copies_beyond.")
        .def_property_readonly("timing", &TimingOf,
                               "dict: where the solve's time went, as the JSON report's \"timing\" (veltrim-batch "
                               "--timing): analysis, factorisations and solves ({count, seconds}), "
                               "orthogonalisation, certificate, write (seconds), slices, peak (GiB).")
        .def_property_readonly("range", &RangeOf,
                               "dict: from (None for the bottom of the spectrum), below, count_from, count_below, "
                               "complete.")
        .def("to_json", &JsonOf, R"(The JSON report veltrim-batch --exact --json would write for the same run, as a str:
without the window's iteration, units or statistics, and "vectors" null; "potential" is null for walls given as an array (walls_hash
identifies them).)")
        .def("__len__", [](const PyResult& r) { return r.spectrum.energies.size(); })
        .def("__repr__", [](const PyResult& r) {
            // Twelve levels solved with vectors read "<veltrim.Result 12 levels with states>".
            return "<veltrim.Result " + std::to_string(r.spectrum.energies.size()) + " levels" +
                   (r.states.is_none() ? "" : " with states") + ">";
        });
}

void AddStatistics(py::module_& m)
{
    m.def("statistics", &StatisticsOfResult, py::arg("result"), py::arg("region"),
          R"(What the levels of a result say about the region's shape: a dict equal to the "statistics"
object of the JSON report veltrim-batch --exact --statistics writes for the same run
(levels, levels_given, brody, brody_error, brody_spacings, brody_at_bound, zero_spacings,
spacing_ratio, spacing_ratio_error, spacing_ratios, spacing_ratio_reference: poisson, goe, gue,
weyl: area, perimeter, cut, cut_eigenvalue, residual_mean, residual_spread and their units,
histogram: edges, density, beyond); a number that is not finite (no fit) is None, as JSON's null.
result must start at the bottom of the spectrum (lowest, or below) and be of region's walls.
Raises ValueError for a region with a potential (Weyl's law speaks of the walls alone), a
result of a range [E0, E1) above the lowest level, or a result of other walls.)");
}

} // namespace pyveltrim
