// SPDX-License-Identifier: GPL-3.0-or-later
// The report read back as JsonReportText wrote it: a number written as null (not finite)
// comes back as NaN (so does anything else that is not a number), a path in the
// system's spelling.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

#include "io/json_report.h"
#include "io/report_keys.h"
#include "veltrim/error.h"

namespace veltrim::detail {

namespace {

// Loads a JSON report of an exact run into a Report. ReadJsonReport first checks that the text
// parses, that it holds an object and that the exact parts are there, throwing an Error with the
// path otherwise; after that, wrong or missing values turn into defaults instead of errors. The
// helpers set those defaults: NaN for a number, an empty string for a path. The Spectrum is filled
// separately and moved into the report last.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Strict about the type: a number written as a string gives NaN too.
double NumberOrNaN(const QJsonValue& v)
{
    return v.isDouble() ? v.toDouble() : kNaN;
}

// Not an array: one NaN, which no whole list of levels holds.
std::vector<double> Numbers(const QJsonValue& v)
{
    if (!v.isArray())
        return {kNaN};
    std::vector<double> out;
    for (const QJsonValue& x : v.toArray())
        out.push_back(NumberOrNaN(x));
    return out;
}

std::string Path(const QJsonValue& v)
{
    // Encoded the way the system spells file names, which need not be UTF-8.
    return v.isString() ? QFile::encodeName(v.toString()).toStdString() : std::string();
}

FieldFacts FieldOf(const QJsonObject& o)
{
    FieldFacts f;
    f.expression = o[key::expression].toString().toStdString();
    f.picture = Path(o[key::picture]);
    f.vMax = NumberOrNaN(o[key::vMax]);
    f.least = NumberOrNaN(o[key::least]);
    f.largest = NumberOrNaN(o[key::largest]);
    f.hash = o[key::hash].toString().toStdString();
    return f;
}

// Leaves the hash alone, as that is kept in the exact object; ReadJsonReport adds it later. A
// tubes value that is null or missing gives no tubes.
MagneticFacts MagneticOf(const QJsonObject& o)
{
    MagneticFacts m;
    m.flux = NumberOrNaN(o[key::flux]);
    m.tesla = NumberOrNaN(o[key::tesla]);
    for (const QJsonValue& v : o[key::tubes].toArray()) {
        const QJsonObject t = v.toObject();
        m.tubes.push_back({NumberOrNaN(t[key::x]), NumberOrNaN(t[key::y]), NumberOrNaN(t[key::flux])});
    }
    return m;
}

} // namespace

Report ReadJsonReport(const std::string& path)
{
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(Cause::CannotRead, file.errorString().toStdString(), path);
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    // fromJson returns a null document when the text does not parse, and parse then holds the
    // reason.
    if (doc.isNull())
        throw Error(Cause::BadFile, "is not a report: " + parse.errorString().toStdString(), path);
    // Valid JSON, so the parser has nothing to say: what is wrong is what it holds.
    if (!doc.isObject())
        throw Error(Cause::BadFile, "is not a report: it holds a JSON array, not an object with an exact answer",
                    path);
    const QJsonObject root = doc.object();
    // toObject gives an empty object for a missing key or another type, so the lookups can be
    // chained and tested together below.
    const QJsonObject exact = root[key::exact].toObject();
    const QJsonObject range = exact[key::range].toObject();
    const QJsonObject cert = exact[key::certificate].toObject();
    if (exact.isEmpty() || range.isEmpty() || cert.isEmpty())
        throw Error(Cause::BadFile, "is not the report of an exact run", path);

    Report report;
    // toInt gives 0 when the key is missing or the value is not a whole number.
    report.side = root[key::side].toInt();
    report.eigen = root[key::eigen].toInt();
    report.passes = root[key::passes].toInt();
    // Any other text, or none, leaves gray false.
    report.gray = root[key::color].toString() == "gray";
    report.potential = Path(root[key::potential]);
    if (const QJsonObject field = root[key::field].toObject(); !field.isEmpty())
        report.field = FieldOf(field);
    // A report from before magnetic fields has none: null or missing alike.
    if (const QJsonObject magnetic = root[key::magnetic].toObject(); !magnetic.isEmpty())
        report.magnetic = MagneticOf(magnetic);
    if (const QJsonObject units = root[key::units].toObject(); !units.isEmpty()) {
        // A missing length becomes 0, while a missing mass becomes 1.
        report.length = units[key::length].toDouble();
        report.mass = units[key::mass].toDouble(1.0);
    }
    report.wallsHash = exact[key::wallsHash].toString().toStdString();
    report.vectorsPath = Path(exact[key::vectors]);

    Spectrum s;
    s.side = report.side;
    s.freeCells = exact[key::freeCells].toInt();
    // The three lists are read independently, and their lengths are not compared here.
    s.energies = Numbers(exact[key::energies]);
    s.eigenvalues = Numbers(exact[key::eigenvalues]);
    s.residuals = Numbers(exact[key::residuals]);
    Certificate& c = s.certificate;
    // NaN marks a shift that was not a number, whereas the margin below falls back to 0.
    c.shift = NumberOrNaN(cert[key::shift]);
    c.countBelow = cert[key::countBelow].toInt();
    c.levelsBelow = cert[key::levelsBelow].toInt();
    c.holds = cert[key::holds].toBool();
    c.margin = cert[key::margin].toDouble();
    c.levelCopies = cert[key::levelCopies].toInt();
    c.copiesBeyond = cert[key::copiesBeyond].toInt();
    // Minus infinity has no JSON number, so null stands for a range without a lower end.
    s.range.from = range[key::from].isNull() ? -std::numeric_limits<double>::infinity() : range[key::from].toDouble();
    s.range.below = range[key::below].toDouble();
    s.range.countFrom = range[key::countFrom].toInt();
    s.range.countBelow = range[key::countBelow].toInt();
    s.range.complete = range[key::complete].toBool();
    for (const QJsonValue& v : exact[key::slices].toArray()) {
        const QJsonObject o = v.toObject();
        // The values are matched to the members by position, so this order has to follow the slice
        // type's declaration.
        s.slices.push_back({o[key::from].toDouble(), o[key::below].toDouble(), o[key::countFrom].toInt(),
                            o[key::countBelow].toInt(), o[key::levels].toInt(), o[key::margin].toDouble(),
                            o[key::clearance].toDouble(), o[key::holds].toBool()});
    }
    // The spectrum carries its own copies of the side and the hashes, so it can be used apart from
    // the report.
    s.wallsHash = report.wallsHash;
    s.magneticHash = exact[key::magneticHash].toString().toStdString();
    // Possible only now: the magnetic facts were read from the top level, their hash from the
    // exact object.
    if (report.magnetic)
        report.magnetic->hash = s.magneticHash;
    if (report.field)
        s.fieldHash = report.field->hash;
    // s is moved from here, so everything copied out of it has to come before this line.
    report.exact = std::move(s);
    return report;
}

} // namespace veltrim::detail
