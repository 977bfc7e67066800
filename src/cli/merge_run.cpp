// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/merge_run.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "exact/lowest_states.h"
#include "cli/exact_run.h"
#include "cli/field_run.h"
#include "io/json_report.h"
#include "io/npy_reader.h"
#include "io/npy_slices.h"
#include "io/output_files.h"
#include "lattice/physical_units.h"
#include "io/report_paths.h"
#include "cli/run_outputs.h"

using namespace veltrim::detail;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Part {
    std::string path;
    int side = 0;
    int freeCells = 0;
    std::string walls;
    QJsonValue potential;
    QJsonObject field; // empty: none
    QJsonObject units; // empty: none
    double from = kNaN; // NaN: the bottom of the spectrum
    double below = 0.0;
    int countFrom = 0, countBelow = 0;
    double margin = 0.0;
    std::vector<double> energy, lambda, residual;
    std::vector<SliceProof> slices;
    std::string vectors; // as named by the report; empty: none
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

std::vector<double> Numbers(const QJsonValue& v, bool& ok)
{
    std::vector<double> out;
    if (!v.isArray()) {
        ok = false;
        return out;
    }
    for (const QJsonValue& x : v.toArray()) {
        ok = ok && x.isDouble();
        out.push_back(x.toDouble());
    }
    return out;
}

bool ReadPart(const std::string& path, Part& part, std::string& error)
{
    part.path = path;
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly)) {
        error = "cannot read " + path + ": " + file.errorString().toStdString();
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (doc.isNull() || !doc.isObject()) {
        error = path + " is not a report: " + parse.errorString().toStdString();
        return false;
    }
    const QJsonObject root = doc.object();
    const QJsonObject exact = root["exact"].toObject();
    const QJsonObject range = exact["range"].toObject();
    const QJsonObject cert = exact["certificate"].toObject();
    if (exact.isEmpty() || range.isEmpty() || cert.isEmpty()) {
        error = path + " is not the report of an exact run";
        return false;
    }
    if (!cert["holds"].toBool()) {
        error = path + " holds no certified answer";
        return false;
    }
    if (!range["complete"].toBool()) {
        error = path + " holds the K lowest levels, not every level of a range: run it with --slice or --below";
        return false;
    }
    bool ok = true;
    part.side = root["side"].toInt();
    part.freeCells = exact["free_cells"].toInt();
    part.walls = exact["walls_hash"].toString().toStdString();
    part.potential = root["potential"];
    part.field = root["field"].toObject();
    part.units = root["units"].toObject();
    part.from = range["from"].isNull() ? kNaN : range["from"].toDouble();
    part.below = range["below"].toDouble();
    part.countFrom = range["count_from"].toInt();
    part.countBelow = range["count_below"].toInt();
    part.margin = cert["margin"].toDouble();
    part.energy = Numbers(exact["energies"], ok);
    part.lambda = Numbers(exact["eigenvalues"], ok);
    part.residual = Numbers(exact["residuals"], ok);
    for (const QJsonValue& v : exact["slices"].toArray()) {
        const QJsonObject s = v.toObject();
        SliceProof p;
        p.from = LambdaOfEnergy(s["from"].toDouble(), part.side);
        p.below = LambdaOfEnergy(s["below"].toDouble(), part.side);
        p.countFrom = s["count_from"].toInt();
        p.countBelow = s["count_below"].toInt();
        p.levels = s["levels"].toInt();
        p.margin = LambdaOfEnergy(s["margin"].toDouble(), part.side);
        p.clearance = LambdaOfEnergy(s["clearance"].toDouble(), part.side);
        p.bHolds = s["holds"].toBool();
        part.slices.push_back(p);
    }
    if (exact["vectors"].isString())
        part.vectors = PathBeside(path, QFile::encodeName(exact["vectors"].toString()).toStdString());
    const std::size_t levels = std::size_t(part.countBelow - part.countFrom);
    if (!ok || part.side < 1 || part.energy.size() != levels || part.lambda.size() != levels ||
        part.residual.size() != levels) {
        error = path + " is not a whole report: its levels do not match its counts";
        return false;
    }
    return true;
}

// The parts' states one after another into the .npy at path.
bool JoinVectors(const std::vector<Part>& parts, int total, const std::string& path, std::string& error)
{
    const int side = parts.front().side;
    NpySliceFile out;
    if (!out.Open(path, total, side, error))
        return false;
    std::vector<double> buffer(std::size_t(1) << 20);
    for (const Part& p : parts) {
        if (p.vectors.empty()) {
            error = p.path + " names no .npy of its states (run it with --vectors)";
            return false;
        }
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> fp(std::fopen(p.vectors.c_str(), "rb"), std::fclose);
        std::vector<long long> shape;
        std::string why;
        if (!fp || !ReadNpyHeader(fp.get(), shape, why)) {
            error = "cannot read " + p.vectors + ": " + (fp ? why : std::string(std::strerror(errno)));
            return false;
        }
        const long long levels = p.countBelow - p.countFrom;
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
            if (!out.Append(buffer.data(), n, error))
                return false;
            left -= n;
        }
    }
    return out.Commit(error);
}

int Fail(const std::string& text)
{
    std::fprintf(stderr, "veltrim-batch: %s\n", text.c_str());
    return 1;
}

} // namespace

int RunMerge(const BatchOptions& opt, RunOutputs& outputs)
{
    std::vector<Part> parts(opt.merge.size());
    std::string error;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!ReadPart(opt.merge[i], parts[i], error))
            return Fail(error);
    for (const Part& p : parts) {
        if (p.side != parts.front().side || p.walls != parts.front().walls ||
            p.field.value("hash") != parts.front().field.value("hash"))
            return Fail(p.path + " and " + parts.front().path + " are slices of different lattices");
        if (p.units != parts.front().units)
            return Fail(p.path + " and " + parts.front().path + " give their energies in different units (--length, --mass)");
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
        if (a.countBelow != b.countFrom)
            return Fail("the counts at " + Text(a.below) + " differ: " + std::to_string(a.countBelow) + " levels below it in " +
                        a.path + ", " + std::to_string(b.countFrom) + " in " + b.path);
    }

    const Part& first = parts.front();
    const Part& last = parts.back();
    const int side = first.side;
    ExactStates merged;
    merged.side = side;
    merged.freeCells = first.freeCells;
    merged.countFrom = first.countFrom;
    merged.from = std::isnan(first.from) ? -std::numeric_limits<double>::infinity() : LambdaOfEnergy(first.from, side);
    Certificate& cert = merged.certificate;
    cert.shift = LambdaOfEnergy(last.below, side);
    cert.countBelow = last.countBelow;
    cert.levelsBelow = first.countFrom;
    cert.bHolds = true;
    cert.margin = std::numeric_limits<double>::infinity();
    for (const Part& p : parts) {
        merged.energy.insert(merged.energy.end(), p.energy.begin(), p.energy.end());
        merged.lambda.insert(merged.lambda.end(), p.lambda.begin(), p.lambda.end());
        merged.residual.insert(merged.residual.end(), p.residual.begin(), p.residual.end());
        merged.slices.insert(merged.slices.end(), p.slices.begin(), p.slices.end());
        cert.levelsBelow += int(p.energy.size());
        cert.margin = std::min(cert.margin, LambdaOfEnergy(p.margin, side));
    }
    merged.states = int(merged.energy.size());

    const double length = first.units.value("length_m").toDouble();
    const double mass = first.units.value("mass_electron").toDouble(1.0);
    PrintExact(merged.energy);
    if (length > 0.0)
        PrintExactMilliElectronVolts(merged.energy, UnitInMilliElectronVolts(length, mass));
    std::fflush(stdout);
    outputs.SetWriter("--vectors", [&](const std::string& path, std::string& why) {
        return JoinVectors(parts, merged.states, path, why);
    });
    outputs.SetWriter("--json", [&](const std::string& path, std::string& why) {
        RunReport report;
        report.side = side;
        report.eigen = merged.states;
        report.potential = first.potential.isString() ? QFile::encodeName(first.potential.toString()).toStdString() : "";
        report.exact = &merged;
        report.from = first.from;
        report.below = last.below;
        report.wallsHash = first.walls;
        report.field = first.field;
        report.length = length;
        report.mass = mass;
        if (outputs.Written("--vectors") && !IsStandardOutput(opt.vectors))
            report.vectorsPath = PathFrom(path, opt.vectors);
        return WriteBatchFile(path, {JsonReportText(report)}, why);
    });
    return outputs.WriteAll();
}
