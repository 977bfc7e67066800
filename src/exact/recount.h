// SPDX-License-Identifier: GPL-3.0-or-later
// An answer taken again on its region, apart from the run that made it: the count of
// eigenvalues below a shift from a factorisation of its own (the same factorisations and
// inertia as the certificate's), and the residual of a state given on the lattice. What
// --merge --verify and veltrim::Verify rest on.
#pragma once
#include <memory>
#include <vector>

#include "exact/problem.h"

namespace veltrim::detail {

class Recount {
public:
    // field: in the energy unit, as PreparedProblem takes it, and the magnetic field. The
    // walls must outlive this.
    Recount(const LatticeWalls& walls, const std::vector<double>& field, const MagneticLattice& magnetic = {});

    // The eigenvalues of H below sigma (H's scale) by the inertia of H - sigma I, and the
    // factorisation's own error bound as a shift (Clearance). False when no
    // factorisation of a shift within a hair of sigma succeeds.
    bool CountBelow(double sigma, int& count, double& clearance);
    // |H v - lambda v| of a state on the lattice (side * side values, 0 in walls; complex
    // in a magnetic field, two doubles a value).
    double Residual(const double* v, double lambda);
    bool IsComplex() const { return m_problem->bComplex; }
    // The residual beyond which the solver would not have given a state.
    double ResidualLimit() const { return m_limit; }

private:
    std::unique_ptr<PreparedProblem> m_problem;
    std::unique_ptr<ShiftFactor> m_solver;
    std::vector<double> m_scratch; // complex: two doubles a value
    double m_limit;
};

} // namespace veltrim::detail
