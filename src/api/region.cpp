// SPDX-License-Identifier: GPL-3.0-or-later
#include "veltrim/region.h"

#include <cmath>
#include <limits>
#include <utility>

#include "exact/lowest_states.h"
#include "io/bmp_causes.h"
#include "io/field_expression.h"
#include "io/field_picture.h"
#include "io/json_report.h"
#include "io/lattice_field.h"
#include "lattice/bmp_reader.h"
#include "lattice/cell_centres.h"
#include "lattice/physical_units.h"
#include "api/number_text.h"
#include "veltrim/error.h"

namespace veltrim {

using namespace detail;

namespace {

int CheckedSide(int side)
{
    if (side < kMinSide || side > kMaxSide)
        throw Error(Cause::BadSide, {}, {}, side);
    return side;
}

LatticeWalls LatticeOf(const Region& region)
{
    return {region.Side(), region.Walls()};
}


} // namespace

Region::Region(int side) : m_side(CheckedSide(side)), m_walls(std::size_t(side) * side, 0) {}

Region::Region(int side, std::vector<std::uint8_t> walls) : m_side(CheckedSide(side)), m_walls(std::move(walls))
{
    if (m_walls.size() != std::size_t(side) * side)
        throw Error(Cause::BadWalls, std::to_string(m_walls.size()) + " cells for a side of " + std::to_string(side));
    for (std::uint8_t& w : m_walls)
        w = w ? 1 : 0;
}

Region Region::FromBmp(const std::string& path, int side)
{
    CheckedSide(side);
    std::vector<std::uint8_t> walls;
    BmpFacts facts;
    const BmpResult result = LoadBmpWallGrid(path, side, walls, &facts);
    if (result != BmpResult::Ok || facts.cause != BmpCause::None)
        throw Error(Cause::BmpRefused, facts.cause != BmpCause::None ? detail::BmpCauseWords(facts) : "it cannot be read",
                    path);
    return Region(side, std::move(walls));
}

std::size_t Region::Cell(int row, int column) const
{
    return std::size_t(row) * std::size_t(m_side) + std::size_t(column);
}

int Region::FreeCells() const
{
    return detail::FreeCells(LatticeOf(*this));
}

void Region::AddField(const std::vector<double>& values)
{
    const std::size_t cells = std::size_t(m_side) * m_side;
    if (values.size() != cells)
        throw Error(Cause::BadField, std::to_string(values.size()) + " values for " + std::to_string(cells) + " cells");
    std::vector<double> sum = m_field.empty() ? std::vector<double>(cells, 0.0) : m_field;
    for (std::size_t i = 0; i < cells; ++i) {
        if (m_walls[i])
            continue;
        sum[i] += values[i];
        if (!std::isfinite(sum[i]))
            throw Error(Cause::BadField, "not a finite number at row " + std::to_string(i / m_side) + ", column " +
                                             std::to_string(i % m_side));
    }
    m_field = std::move(sum);
}

void Region::AddFieldFormula(const std::string& formula)
{
    const LatticeWalls walls = LatticeOf(*this);
    std::vector<double> values(std::size_t(m_side) * m_side, 0.0);
    FieldCell bad;
    std::string error;
    if (!AddFieldExpression(formula, walls, values, bad, error)) {
        if (!error.empty())
            throw Error(Cause::BadFormula, error, formula);
        throw Error(Cause::FieldNotFinite,
                    AllDigits(bad.value) + ", not a finite number, at x = " + AllDigits(detail::CellX(bad.column, m_side)) +
                        ", y = " + AllDigits(detail::CellY(bad.row, m_side)) + " (column " + std::to_string(bad.column) +
                        ", row " + std::to_string(bad.row) + ")",
                    formula);
    }
    AddField(values);
}

void Region::AddFieldPicture(const std::string& path, double vMax)
{
    std::vector<double> values(std::size_t(m_side) * m_side, 0.0);
    std::string error;
    if (!detail::AddFieldPicture(path, vMax, LatticeOf(*this), values, error))
        throw Error(Cause::BadPicture, error, path);
    AddField(values);
}

double Region::FieldLeast() const
{
    if (m_field.empty())
        return std::numeric_limits<double>::quiet_NaN();
    double least = 0.0, most = 0.0;
    FieldRange(m_field, LatticeOf(*this), least, most);
    return least;
}

double Region::FieldLargest() const
{
    if (m_field.empty())
        return std::numeric_limits<double>::quiet_NaN();
    double least = 0.0, most = 0.0;
    FieldRange(m_field, LatticeOf(*this), least, most);
    return most;
}

std::string FieldFormulaError(const std::string& formula)
{
    return FieldExpressionError(formula);
}

std::string Region::WallsHash() const
{
    return detail::WallsHash(LatticeOf(*this));
}

std::string Region::FieldHash() const
{
    return detail::FieldHash(m_field);
}

double CellX(int column, int side)
{
    return detail::CellX(column, side);
}

double CellY(int row, int side)
{
    return detail::CellY(row, side);
}

double EnergyOfLambda(double lambda, int side)
{
    return detail::EnergyOfLambda(lambda, side);
}

double LambdaOfEnergy(double energy, int side)
{
    return detail::LambdaOfEnergy(energy, side);
}

double UnitInMilliElectronVolts(double metres, double electrons)
{
    return detail::UnitInMilliElectronVolts(metres, electrons);
}

bool ParseLength(const std::string& text, double& metres)
{
    return detail::ParseLength(text, metres);
}

} // namespace veltrim
