// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/recount.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "exact/certificate.h"
#include "exact/engine_choice.h"
#include "exact/state_vectors.h"

namespace veltrim::detail {

namespace {

// The factor a range's counts are taken with on a lattice of this size, as a solve
// would take them (the count is the same with either; the time is not).
bool Supernodal(const LatticeWalls& walls)
{
    const Question range = Question::Between(0.0, 1.0);
    return ChooseEngine(range, walls.side, FreeCells(walls), ExactEngine::Auto, false).bSupernodal;
}

} // namespace

Recount::Recount(const LatticeWalls& walls, const std::vector<double>& field, const MagneticLattice& magnetic)
    : m_problem(std::make_unique<PreparedProblem>(walls, field, Supernodal(walls), nullptr, nullptr, magnetic)),
      m_solver(m_problem->NewFactor()),
      m_scratch(std::size_t(kResidualRows) * walls.side * 2),
      m_limit(detail::ResidualLimit(m_problem->onsite))
{
}

bool Recount::CountBelow(double sigma, int& count, double& clearance)
{
    Certificate c;
    if (!CountNear(*m_solver, m_problem->Unknowns(), sigma, c))
        return false;
    count = c.countBelow;
    clearance = c.clearance;
    return true;
}

double Recount::Residual(const double* v, double lambda)
{
    if (m_problem->bComplex)
        return StateResidual(m_problem->walls, m_problem->hops, reinterpret_cast<const std::complex<double>*>(v),
                             lambda, reinterpret_cast<std::complex<double>*>(m_scratch.data()), m_problem->Onsite());
    return StateResidual(m_problem->walls, v, lambda, m_scratch.data(), m_problem->Onsite());
}

} // namespace veltrim::detail
