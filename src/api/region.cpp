// SPDX-License-Identifier: GPL-3.0-or-later
#include "veltrim/region.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

#include "exact/lowest_states.h"
#include "io/bmp_causes.h"
#include "io/field_expression.h"
#include "io/field_picture.h"
#include "io/fnv_hash.h"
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

// Holds a square lattice with its walls, potential and magnetic field, and checks each as it is
// set. Side and walls are fixed at construction; potentials add up, while SetMagnetic replaces the
// whole magnetic field. A formula or a picture is first turned into one value per cell and then
// goes through AddField, the one place where m_field is changed. The hashes stand for walls,
// potential and magnetic field when the answers of two regions are compared. The functions at the
// end hand units and coordinates to the lattice code.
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

// m_side has to be declared before m_walls, so that a refused side throws before the cells are
// allocated.
Region::Region(int side) : m_side(CheckedSide(side)), m_walls(std::size_t(side) * side, 0) {}

Region::Region(int side, std::vector<std::uint8_t> walls) : m_side(CheckedSide(side)), m_walls(std::move(walls))
{
    if (m_walls.size() != std::size_t(side) * side)
        throw Error(Cause::BadWalls, std::to_string(m_walls.size()) + " cells for a side of " + std::to_string(side));
    // Any byte other than 0 is a wall and is stored as 1, so walls marked with 1 and walls marked
    // with 255 give the same lattice and the same hash.
    for (std::uint8_t& w : m_walls)
        w = w ? 1 : 0;
}

Region Region::FromBmp(const std::string& path, int side)
{
    // Checked before the picture is opened, so a bad side is reported as such and not as a refused
    // picture.
    CheckedSide(side);
    std::vector<std::uint8_t> walls;
    BmpFacts facts;
    const BmpResult result = LoadBmpWallGrid(path, side, walls, &facts);
    // A recorded cause refuses the picture even when the result is Ok; a bad result without a
    // cause gets the general words.
    if (result != BmpResult::Ok || facts.cause != BmpCause::None)
        throw Error(Cause::BmpRefused, facts.cause != BmpCause::None ? detail::BmpCauseWords(facts) : "it cannot be read",
                    path);
    return Region(side, std::move(walls));
}

std::size_t Region::Cell(int row, int column) const
{
    // Cells are stored row by row: at side 10, row 2 and column 3 is cell 23. The arguments are
    // not checked, so both must lie from 0 to side - 1.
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
    // The sum is built in a copy and moved into place at the end, so a field refused halfway
    // leaves the earlier potential as it was.
    std::vector<double> sum = m_field.empty() ? std::vector<double>(cells, 0.0) : m_field;
    for (std::size_t i = 0; i < cells; ++i) {
        // Values given on walls are ignored, even ones that are not finite, and the potential
        // there stays 0.
        if (m_walls[i])
            continue;
        sum[i] += values[i];
        // The sum is tested and not the value alone: 1e308 added to 1e308 is infinite though both
        // are finite.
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
        // A filled error means the formula could not be used as written. An empty one means it
        // gave a value that is not finite, and bad says in which cell.
        if (!error.empty())
            throw Error(Cause::BadFormula, error, formula);
        throw Error(Cause::FieldNotFinite,
                    AllDigits(bad.value) + ", not a finite number, at x = " + AllDigits(detail::CellX(bad.column, m_side)) +
                        ", y = " + AllDigits(detail::CellY(bad.row, m_side)) + " (column " + std::to_string(bad.column) +
                        ", row " + std::to_string(bad.row) + ")",
                    formula);
    }
    // The values started from zero, so just this formula's share is added to the potential already
    // there.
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
    // NaN tells a region without a potential from one whose potential is 0 everywhere.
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

// All checks come before the first assignment, so a refused field leaves the old one whole.
void Region::SetMagnetic(double flux, std::vector<FluxTube> tubes)
{
    if (!std::isfinite(flux))
        throw Error(Cause::BadMagnetic, "needs a finite flux, not " + AllDigits(flux));
    for (const FluxTube& t : tubes) {
        if (!std::isfinite(t.flux))
            throw Error(Cause::BadMagnetic, "needs a finite flux through each tube, not " + AllDigits(t.flux));
        TubePlaquette(t.x, t.y, m_side); // refuses a tube outside the square
    }
    // -0 is 0: the hash sees the field, not how its number was written.
    m_flux = flux + 0.0;
    for (FluxTube& t : tubes)
        t.flux += 0.0;
    m_tubes = std::move(tubes);
}

double Region::Alpha() const
{
    // The flux through the whole square is shared among (side + 1)^2 plaquettes of equal size:
    // side 9 and flux 50 give 0.5 each.
    return m_flux / (double(m_side + 1) * double(m_side + 1));
}

// Hashes each tube's plaquette rather than its point, so tubes that act on the lattice alike hash
// alike, in whatever order they were given. Tubes sharing a plaquette are not added up: two of
// 0.25 hash differently from one of 0.5.
std::string Region::MagneticHash() const
{
    struct Key {
        Plaquette p;
        double flux;
    };
    std::vector<Key> keys;
    for (const FluxTube& t : m_tubes)
        keys.push_back({TubePlaquette(t.x, t.y, m_side), t.flux});
    // The flux is part of the order because std::sort leaves equal keys in no fixed order, and two
    // tubes at one plaquette would then make the hash depend on how they were listed.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return std::tie(a.p.row, a.p.column, a.flux) < std::tie(b.p.row, b.p.column, b.flux);
    });
    Fnv1a h;
    const auto mix = [&](const void* data, std::size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            h.Mix(bytes[i]);
    };
    mix(&m_flux, sizeof m_flux);
    for (const Key& k : keys) {
        // Row and column are copied to a plain array of fixed width, so no padding bytes of a
        // struct, whose content is not fixed, reach the hash.
        const std::int32_t rc[2] = {k.p.row, k.p.column};
        mix(rc, sizeof rc);
        mix(&k.flux, sizeof k.flux);
    }
    return h.Hex();
}

// Finds the plaquette whose centre lies nearest to a point of the unit square. A plaquette sits
// between two neighbouring rows and two neighbouring columns, so there are side - 1 of them each
// way, numbered from 0 to side - 2.
Plaquette TubePlaquette(double x, double y, int side)
{
    if (side < 2)
        throw Error(Cause::BadMagnetic, "needs a lattice of at least 2 cells a side for a flux tube", {}, side);
    // Written as the negation of "inside" so that a NaN coordinate, which fails every comparison,
    // is refused as well.
    if (!(x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0))
        throw Error(Cause::BadMagnetic, "has a flux tube outside the unit square, at x = " + AllDigits(x) +
                                            ", y = " + AllDigits(y));
    // The centres are (k + 1.5)/(N+1) apart in each coordinate, so the nearest centre is
    // the nearest in x and in y apart; the first of equals wins, as the rule says.
    const double scale = double(side + 1);
    // distanceOf is a function pointer, so the lambdas passed to it cannot capture anything and
    // receive the scale as an argument.
    const auto nearest = [&](double distanceOf(int, double, double), double v) {
        int best = 0;
        double bestDistance = distanceOf(0, v, scale);
        for (int k = 1; k <= side - 2; ++k) {
            const double d = distanceOf(k, v, scale);
            // Strictly less keeps the lower index on a tie: at side 3 the centres are 0.375 and
            // 0.625, and x = 0.5 is 0.125 from both, so column 0 is taken.
            if (d < bestDistance) {
                best = k;
                bestDistance = d;
            }
        }
        return best;
    };
    const int column = nearest([](int c, double v, double n) { return std::fabs(v - (c + 1.5) / n); }, x);
    // Rows are counted from the top while y grows upwards, hence the 1 - ...: at side 3, row 0 has
    // its centre at y = 0.625.
    const int row = nearest([](int r, double v, double n) { return std::fabs(v - (1.0 - (r + 1.5) / n)); }, y);
    return {row, column};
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
    // The detail:: is needed here and in the like functions around it: the using directive above
    // brings the inner function into view under the same name.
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

double FluxOfTesla(double tesla, double metres)
{
    return detail::FluxOfTesla(tesla, metres);
}

bool ParseLength(const std::string& text, double& metres)
{
    return detail::ParseLength(text, metres);
}

} // namespace veltrim
