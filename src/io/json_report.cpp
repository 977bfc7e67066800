// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/json_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cstdint>

#include "io/fnv_hash.h"
#include "io/json_numbers.h"
#include "io/report_keys.h"
#include "io/statistics_json.h"
#include "lattice/lattice_matrix.h"
#include "lattice/physical_units.h"

namespace veltrim::detail {

namespace {

// Builds the JSON document of a run's report, and the fingerprint of a wall map. JsonReportText
// fills the root and calls on FieldJson, ExactJson and TimingJson for the nested objects, each of
// which is returned by value and stored once filled. What a run did not have is shown in one of
// two ways: as null, for parts such as the field or the units, or by leaving the key out, for the
// statistics, the timing and the verification.
QJsonObject FieldJson(const FieldFacts& f)
{
    QJsonObject o;
    o[key::expression] =
        f.expression.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromStdString(f.expression));
    o[key::picture] = JsonPath(f.picture);
    // vMax scales a picture only, so a formula alone gives null here and not a figure that played
    // no part.
    o[key::vMax] = f.picture.empty() ? QJsonValue(QJsonValue::Null) : JsonNumber(f.vMax);
    o[key::least] = JsonNumber(f.least);
    o[key::largest] = JsonNumber(f.largest);
    o[key::hash] = QString::fromStdString(f.hash);
    return o;
}

// The caller must have checked report.exact, which is dereferenced at once. unitMeV is read only
// when bUnits is set; otherwise the energies in meV are left out altogether.
QJsonObject ExactJson(const Report& report, bool bUnits, double unitMeV)
{
    const veltrim::Spectrum& x = *report.exact;
    QJsonObject exact;
    exact[key::energies] = JsonNumbers(x.energies);
    if (bUnits)
        exact[key::energiesMeV] = JsonNumbers(InMilliElectronVolts(x.energies, unitMeV));
    exact[key::eigenvalues] = JsonNumbers(x.eigenvalues);
    exact[key::residuals] = JsonNumbers(x.residuals);
    exact[key::freeCells] = x.freeCells;
    const veltrim::Certificate& c = x.certificate;
    QJsonObject cert;
    cert[key::shift] = JsonNumber(c.shift);
    cert[key::countBelow] = c.countBelow;
    cert[key::levelsBelow] = c.levelsBelow;
    cert[key::holds] = c.holds;
    cert[key::margin] = JsonNumber(c.margin);
    cert[key::levelCopies] = c.levelCopies;
    cert[key::copiesBeyond] = c.copiesBeyond;
    exact[key::certificate] = cert;
    QJsonObject range;
    // The bottom of the spectrum (-inf) is null.
    range[key::from] = JsonNumber(x.range.from);
    range[key::below] = x.range.below;
    range[key::countFrom] = x.range.countFrom;
    // The count below comes from the certificate, and the number of levels expected is the
    // difference of the two counts: with countFrom 3 and countBelow 8, five energies make the
    // range complete and four do not.
    range[key::countBelow] = c.countBelow;
    // Every level of the range is listed (the K lowest may leave some below the shift).
    range[key::complete] = int(x.energies.size()) == c.countBelow - x.range.countFrom;
    exact[key::range] = range;
    QJsonArray slices;
    for (const veltrim::Slice& p : x.slices) {
        QJsonObject slice;
        slice[key::from] = JsonNumber(p.from);
        slice[key::below] = JsonNumber(p.below);
        slice[key::countFrom] = p.countFrom;
        slice[key::countBelow] = p.countBelow;
        slice[key::levels] = p.levels;
        slice[key::margin] = JsonNumber(p.margin);
        slice[key::clearance] = JsonNumber(p.clearance);
        slice[key::holds] = p.holds;
        slices.append(slice);
    }
    exact[key::slices] = slices;
    exact[key::wallsHash] = QString::fromStdString(report.wallsHash);
    exact[key::magneticHash] = x.magneticHash.empty() ? QJsonValue(QJsonValue::Null)
                                                      : QJsonValue(QString::fromStdString(x.magneticHash));
    exact[key::vectors] = JsonPath(report.vectorsPath);
    // The key is missing when there is no verification, so a reader can tell that from a
    // verification that left no level unverified, which gives an empty list.
    if (report.verification) {
        const veltrim::Verification& v = *report.verification;
        QJsonObject o;
        o[key::cuts] = v.cuts;
        o[key::levelsChecked] = v.levels;
        o[key::largestResidual] = JsonNumber(v.largestResidual);
        QJsonArray unverified;
        for (const int level : v.unverified)
            unverified.append(level);
        o[key::unverified] = unverified;
        exact[key::verification] = o;
    }
    return exact;
}

QJsonObject TimingJson(const veltrim::Timing& t)
{
    auto timed = [](int count, double seconds) {
        QJsonObject o;
        o[key::count] = count;
        o[key::seconds] = JsonNumber(seconds);
        return o;
    };
    QJsonObject o;
    o[key::analysis] = JsonNumber(t.analysis);
    o[key::factorisations] = timed(t.factorisations, t.factorisationSeconds);
    o[key::solves] = timed(t.solves, t.solveSeconds);
    o[key::orthogonalisation] = JsonNumber(t.orthogonalisation);
    o[key::certificate] = JsonNumber(t.certificate);
    o[key::write] = JsonNumber(t.write);
    o[key::slices] = t.slices;
    o[key::peak] = JsonNumber(t.peak);
    return o;
}

} // namespace

// Gives the other reports access to FieldJson, which the unnamed namespace keeps local.
QJsonObject FieldReportJson(const FieldFacts& f)
{
    return FieldJson(f);
}

std::string WallsHash(const LatticeWalls& walls)
{
    // Over the side and the cells.
    Fnv1a h;
    // The side goes in low byte first, by shifts and not from memory, so that its part of the hash
    // does not depend on the machine's byte order: a side of 300 gives 44, 1, 0, 0.
    for (int shift = 0; shift < 32; shift += 8)
        h.Mix(static_cast<unsigned char>((unsigned(walls.side) >> shift) & 0xff));
    // Any non-zero cell counts as 1, so two maps with the same walls agree whatever value marks
    // them.
    for (const std::uint8_t w : walls.wall)
        h.Mix(w ? 1 : 0);
    return h.Hex();
}

std::string JsonReportText(const Report& report)
{
    QJsonObject root;
    root[key::side] = report.side;
    root[key::eigen] = report.eigen;
    root[key::passes] = report.passes;
    root[key::color] = report.gray ? "gray" : "redblue";
    root[key::potential] = JsonPath(report.potential);
    QJsonArray passes;
    for (const std::vector<double>& energies : report.passEnergies)
        passes.append(JsonNumbers(energies));
    root[key::passEnergies] = passes;
    root[key::field] = report.field ? QJsonValue(FieldJson(*report.field)) : QJsonValue(QJsonValue::Null);
    root[key::magnetic] = MagneticReportJson(report.magnetic, report.side);
    // A length of 0 or less means no physical units: unitMeV is then 0 and goes unused, and the
    // units entry is null.
    const bool bUnits = report.length > 0.0;
    const double unitMeV = bUnits ? UnitInMilliElectronVolts(report.length, report.mass) : 0.0;
    if (bUnits) {
        QJsonObject units;
        units[key::length] = report.length;
        units[key::mass] = report.mass;
        units[key::unitMeV] = unitMeV;
        root[key::units] = units;
    } else {
        root[key::units] = QJsonValue(QJsonValue::Null);
    }
    root[key::exact] = report.exact ? QJsonValue(ExactJson(report, bUnits, unitMeV)) : QJsonValue(QJsonValue::Null);
    if (report.statistics)
        root[key::statistics] = StatisticsJson(*report.statistics);
    if (report.timing)
        root[key::timing] = TimingJson(*report.timing);
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

} // namespace veltrim::detail
