// SPDX-License-Identifier: GPL-3.0-or-later
// The region a particle lives in: an N x N lattice of cells over the unit square, some of
// them walls, with an optional potential on the free cells.
//
// Coordinates: cell (row r, column c), row 0 at the top, has its centre at
// x = (c+1)/(N+1) from the left and y = 1 - (r+1)/(N+1) from the bottom; the wave
// function vanishes on the square's border and in walls. Energies are in the unit
// (N+1)^2 lambda / pi^2 for an eigenvalue lambda of the lattice Hamiltonian (diagonal 4,
// -1 between free neighbours): pi^2 hbar^2 / (2 m L^2) for a square of side L, so the
// empty square's levels are about m^2 + n^2. A potential V in that unit adds
// V pi^2 / (N+1)^2 to a free cell's diagonal.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace veltrim {

constexpr int kMinSide = 3;
constexpr int kMaxSide = 2048;

class Region {
public:
    // An empty square of side cells a side (kMinSide ... kMaxSide).
    explicit Region(int side);
    // walls: side * side cells row by row from the top, non-zero for a wall.
    Region(int side, std::vector<std::uint8_t> walls);
    // A 24-bit BMP sampled onto the lattice as veltrim-batch --potential samples it.
    static Region FromBmp(const std::string& path, int side);

    int Side() const { return m_side; }
    const std::vector<std::uint8_t>& Walls() const { return m_walls; }
    bool IsWall(int row, int column) const { return m_walls[Cell(row, column)] != 0; }
    void SetWall(int row, int column, bool wall) { m_walls[Cell(row, column)] = wall ? 1 : 0; }
    int FreeCells() const;

    // The potential, side * side values in the energy unit (walls' values unused); empty:
    // none. Each call adds to what is there; a failed call changes nothing.
    const std::vector<double>& Field() const { return m_field; }
    void AddField(const std::vector<double>& values);
    // V(x, y) in muparser's language, evaluated at each free cell's centre.
    void AddFieldFormula(const std::string& formula);
    // V = vMax (1 - luminance) from a picture in any format Qt reads, white 0, black vMax.
    void AddFieldPicture(const std::string& path, double vMax);
    void ClearField() { m_field.clear(); }
    // The field's least and largest value on the free cells (NaN without a field or a
    // free cell).
    double FieldLeast() const;
    double FieldLargest() const;

    // 16 hexadecimal digits that tell lattices (side and walls) and potentials apart, as
    // the JSON report's walls_hash and field.hash.
    std::string WallsHash() const;
    std::string FieldHash() const;

private:
    std::size_t Cell(int row, int column) const;
    int m_side;
    std::vector<std::uint8_t> m_walls;
    std::vector<double> m_field;
};

// Empty when AddFieldFormula can read the formula; else the reader's words (as
// Cause::BadFormula's detail), so that a formula can be judged before any region exists.
std::string FieldFormulaError(const std::string& formula);

// The centre of cell (row, column) in the unit square's coordinates.
double CellX(int column, int side);
double CellY(int row, int side);

// The energy unit and the lattice's eigenvalues.
double EnergyOfLambda(double lambda, int side);
double LambdaOfEnergy(double energy, int side);

// The energy unit in meV for a square of side `metres` and a particle of `electrons`
// electron masses (CODATA 2018).
double UnitInMilliElectronVolts(double metres, double electrons);
// "20nm", "0.5um", "35Å", "2e-8m" in metres; false when it is not a positive length.
bool ParseLength(const std::string& text, double& metres);

} // namespace veltrim
