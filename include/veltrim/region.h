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
//
// A magnetic field, perpendicular to the square, is given as flux quanta h/e: a uniform
// flux F through the unit square (alpha = F / (N+1)^2 through each lattice plaquette) and
// thin flux tubes, each through one plaquette. Positive flux points out of the screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace veltrim {

constexpr int kMinSide = 3;
constexpr int kMaxSide = 2048;

// A thin solenoid: `flux` quanta through the one plaquette whose centre is nearest (x, y),
// in the unit square's coordinates (x from the left, y from the bottom, 0 ... 1).
struct FluxTube {
    double x = 0.0;
    double y = 0.0;
    double flux = 0.0;
};

// A plaquette by its top-left cell: the square between cells (row, column),
// (row, column+1), (row+1, column) and (row+1, column+1), row and column 0 ... side-2. Its
// centre lies at x = (column+1.5)/(N+1), y = 1 - (row+1.5)/(N+1).
struct Plaquette {
    int row = 0;
    int column = 0;
    bool operator==(const Plaquette& o) const { return row == o.row && column == o.column; }
};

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

    // The magnetic field: the uniform flux through the unit square and the tubes, which
    // replace what was there. Throws Error (BadMagnetic: a flux that is not finite, a tube
    // outside the unit square) and then changes nothing. A tube may lie in a wall or in a
    // ring's hole, where it is most often wanted.
    void SetMagnetic(double flux, std::vector<FluxTube> tubes = {});
    void ClearMagnetic() { SetMagnetic(0.0); }
    double Flux() const { return m_flux; }
    // The flux through each lattice plaquette, Flux() / (N+1)^2.
    double Alpha() const;
    const std::vector<FluxTube>& Tubes() const { return m_tubes; }
    // A flux other than 0, or any tube.
    bool IsMagnetic() const { return m_flux != 0.0 || !m_tubes.empty(); }
    // 16 hexadecimal digits that tell magnetic fields apart: over the flux and each tube's
    // plaquette and flux (the same tubes in any order hash alike).
    std::string MagneticHash() const;

private:
    std::size_t Cell(int row, int column) const;
    int m_side;
    std::vector<std::uint8_t> m_walls;
    std::vector<double> m_field;
    double m_flux = 0.0;
    std::vector<FluxTube> m_tubes;
};

// The plaquette whose centre is nearest (x, y) on a lattice of `side` cells a side; a tie
// goes to the smaller column, then to the smaller row. Throws Error (BadMagnetic) for a
// point outside the unit square (0 <= x, y <= 1) or a side below 2.
Plaquette TubePlaquette(double x, double y, int side);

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
// The flux quanta h/e of a uniform field of `tesla` through a square of side `metres`:
// F = B L^2 e / h (CODATA 2018, e and h exact).
double FluxOfTesla(double tesla, double metres);
// "20nm", "0.5um", "35Å", "2e-8m" in metres; false when it is not a positive length.
bool ParseLength(const std::string& text, double& metres);

} // namespace veltrim
