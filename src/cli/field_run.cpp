// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/field_run.h"

#include <QJsonValue>

#include <cstdio>

#include "cli/exact_run.h"
#include "io/json_numbers.h"
#include "io/lattice_field.h"
#include "io/npy_writer.h"
#include "io/output_files.h"
#include "lattice/physical_units.h"

using namespace veltrim::detail;

// The field is cleared before anything else, so an empty vector stands for a run without a
// potential, which FieldReport tests for. A failure's message and status both come from
// LatticeFieldOf; the line is printed here, and the caller has only to return the status.
int PrepareField(const BatchOptions& opt, const LatticeWalls& walls, std::vector<double>& field)
{
    field.clear();
    if (!opt.Field())
        return 0;
    FieldSource source;
    source.expression = opt.fieldExpr;
    source.picture = opt.fieldPicture;
    source.vMax = opt.fieldMax;
    FieldFailure failure;
    if (!LatticeFieldOf(source, walls, field, failure)) {
        std::fprintf(stderr, "veltrim-batch: %s\n", failure.message.c_str());
        return failure.status;
    }
    return 0;
}

bool WritePotentialNpy(const std::string& path, const LatticeWalls& walls, const std::vector<double>& field,
                       std::string& error)
{
    // Both axes are walls.side long, so the header fits the data only when field holds side * side
    // values.
    const std::string header = NpyHeader({walls.side, walls.side});
    return WriteBatchFile(path, {header, NpyData(field.data(), field.size())}, error);
}

QJsonObject FieldReport(const BatchOptions& opt, const LatticeWalls& walls, const std::vector<double>& field)
{
    QJsonObject o;
    if (field.empty())
        return o;
    // JSON null tells an expression that was not given from one that was.
    o["expression"] = opt.fieldExpr.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromStdString(opt.fieldExpr));
    o["picture"] = JsonPath(opt.fieldPicture);
    // The option's maximum is reported only along with a picture; for an expression alone it is
    // null, whatever opt.fieldMax holds.
    o["v_max"] = opt.fieldPicture.empty() ? QJsonValue(QJsonValue::Null) : JsonNumber(opt.fieldMax);
    double least = 0.0, most = 0.0;
    FieldRange(field, walls, least, most);
    o["min"] = JsonNumber(least);
    o["max"] = JsonNumber(most);
    o["hash"] = QString::fromStdString(FieldHash(field));
    return o;
}

// Converts into a new vector, so the caller's energies keep their own unit.
void PrintExactMilliElectronVolts(const std::vector<double>& energy, double unitMeV)
{
    const std::vector<double> mev = InMilliElectronVolts(energy, unitMeV);
    PrintEnergies("exact-meV", mev.data(), mev.size());
}
