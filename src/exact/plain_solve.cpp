// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/plain_solve.h"

#include <algorithm>
#include <complex>
#include <memory>
#include <type_traits>

#include "exact/detail/give_pages.h"
#include "exact/detail/plain_certify.h"
#include "exact/detail/plain_search.h"
#include "exact/state_vectors.h"
#include "lattice/energy_unit.h"
#include "parallel/pool.h"

namespace veltrim::detail {

namespace {

// Cells of the states' last touches (numbering, sign, residual) below which they stay on
// the calling thread.
constexpr long kCellsPerSlot = 1L << 16;

// Every level at once; complete by construction, so the count has nothing to search again
// with.
template <class T>
ExactResult DenseEngine(const PreparedProblem& problem, int k, ShiftSolverOf<T>& solver, const ExactOptions& opt,
                        Eigensolver& eigensolver, Found<T>& found, ExactStates& out)
{
    Eigen::VectorXd lambda;
    Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> vectors;
    if (!eigensolver.AllLevels(problem.Matrix<T>(), lambda, vectors))
        return ExactResult::NotConverged;
    found.Add(std::vector<double>(lambda.data(), lambda.data() + lambda.size()), std::move(vectors));
    return CertifyLevels(solver, problem.Unknowns(), k, found, nullptr, 0.0, opt, out);
}

// Lanczos on the factor below the spectrum: H - sigma I is positive definite there, and
// the wanted states stand further apart in the inverse than with no shift at all.
template <class T>
ExactResult SparseEngine(const PreparedProblem& problem, int k, ShiftSolverOf<T>& solver, const ExactOptions& opt,
                         Eigensolver& eigensolver, Found<T>& found, ExactStates& out)
{
    const int n = problem.Unknowns();
    const double sigma0 = problem.bottom;
    if (!solver.Factorize(sigma0) || solver.NegativePivots() != 0)
        return ExactResult::NotConverged;
    ++out.factorisations;
    // The Lanczos basis comes on top of the factor: what only factorisations need (the
    // plan's maps, the matrix) goes until the certificate's count, and with it what the
    // heap kept of the storage freed so far (at 2000 cells a side 0.1 GB).
    solver.Rest();
    problem.RestMatrix();
    GivePages();
    // The iteration alternates parallel solves and products with short serial steps.
    AwakeWorkers awake;
    PlainSearch<T> search(solver, n, problem.Side(), opt, eigensolver, found, out);
    search.Run(sigma0, std::min(n, k + kExtra), false, 0);
    problem.ReadyMatrix();
    return CertifyLevels(solver, n, k, found, &search, sigma0, opt, out);
}

// Vectors into the lattice's cells, and the last touches of every state.
template <class T>
void Finish(const PreparedProblem& problem, const Found<T>& found, ExactStates& out)
{
    const int side = problem.Side();
    const std::size_t values = problem.StateValues();
    const int k = out.states;
    const std::vector<int> ascending = found.Ascending();
    out.bComplex = problem.bComplex;
    out.lambda.resize(k);
    out.energy.resize(k);
    out.residual.resize(k);
    out.vectors.assign(std::size_t(k) * values, 0.0);
    for (int s = 0; s < k; ++s)
        out.lambda[s] = found.lambda[ascending[s]];
    // One state a task, H v taken a few lattice rows at a time into the slot's buffer.
    std::vector<T> hv(std::size_t(Workers().Threads()) * kResidualRows * side);
    ParallelFor(k, SlotsFor(long(k) * long(side) * side, kCellsPerSlot), [&](int slot, int s) {
        double* v = out.vectors.data() + std::size_t(s) * values;
        T* scratch = hv.data() + std::size_t(slot) * kResidualRows * side;
        const T* column = found.vectors.col(ascending[s]).data();
        if constexpr (std::is_same_v<T, double>)
            out.residual[s] = PlaceState(problem.walls, problem.region, column, out.lambda[s], v, scratch, nullptr,
                                         problem.Onsite());
        else
            out.residual[s] = PlaceState(problem.walls, problem.region, problem.hops, column, out.lambda[s],
                                         reinterpret_cast<std::complex<double>*>(v), scratch, nullptr,
                                         problem.Onsite());
        out.energy[s] = EnergyOfLambda(out.lambda[s], side);
    });
}

template <class T>
ExactResult Solve(const PreparedProblem& problem, int k, bool bDense, const ExactOptions& opt,
                  Eigensolver& eigensolver, ExactStates& out)
{
    // One factor serves the Lanczos method and the certificate: refactorised at its shift.
    std::unique_ptr<ShiftSolverOf<T>> solver = problem.NewSolver<T>();
    Found<T> found;
    ReportProgress(opt, ExactProgress::Factorising, 0, k);
    const ExactResult result = bDense ? DenseEngine(problem, k, *solver, opt, eigensolver, found, out)
                                      : SparseEngine(problem, k, *solver, opt, eigensolver, found, out);
    if (result != ExactResult::Ok)
        return result;
    Finish(problem, found, out);
    ReportProgress(opt, ExactProgress::Converging, k, k);
    return ExactResult::Ok;
}

} // namespace

ExactResult SolvePlain(const PreparedProblem& problem, int k, bool bDense, const ExactOptions& opt,
                       Eigensolver& eigensolver, ExactStates& out)
{
    if (problem.bComplex)
        return Solve<std::complex<double>>(problem, k, bDense, opt, eigensolver, out);
    return Solve<double>(problem, k, bDense, opt, eigensolver, out);
}

} // namespace veltrim::detail
