#include "exact/lowest_states.h"

#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <Spectra/SymEigsShiftSolver.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "exact/block_lanczos.h"
#include "exact/dissection.h"
#include "exact/shift_solver.h"
#include "solver/pool.h"

namespace {

// From this side on the block method on CHOLMOD's supernodes beats Spectra's Lanczos on
// the simplicial factor (measured with bench/exact's engine lines: at 120 cells a side
// the simplicial one is faster, at 200 the block one).
constexpr int kCholmodSide = 160;

// Below this many cells a dense eigensolver is both faster and simpler.
constexpr int kDenseCells = 256;

// Relative accuracy of each Ritz value of the inverse; the eigenvalues come out far
// better than this (the error goes with its square), the vectors about this well.
constexpr double kTolerance = 1e-10;
constexpr int kMaxRestarts = 1000;

// Cells of the states' last touches (numbering, sign, residual) below which they stay on
// the calling thread.
constexpr long kCellsPerSlot = 1L << 16;

// The block method: vectors per solve and basis size. Four vectors a solve read the factor
// a quarter as often for about 1.6 times the solves of one-vector Lanczos; eight need
// still more solves and a larger basis, whose orthogonalisation then costs more than the
// solves save (measured at 300 and 1000 cells a side). From kLargeSide on a solve costs
// enough that a larger basis, which needs fewer of them (84 instead of 96 at 1000), pays.
constexpr int kBlock = 4;
constexpr int kBasis = 32;
constexpr int kLargeBasis = 40;
constexpr int kLargeSide = 600;

// What Spectra calls: the factor's solve, counted and reported as states converge.
class InverseOp {
public:
    using Scalar = double;

    InverseOp(ShiftSolver& solver, int n) : m_solver(solver), m_n(n) {}

    Eigen::Index rows() const { return m_n; }
    Eigen::Index cols() const { return m_n; }
    void set_shift(double sigma) { m_bFactored = m_solver.Factorize(sigma); }
    void perform_op(const double* x, double* y) const
    {
        m_solver.Solve(x, y);
        ++m_nSolves;
    }

    bool Factored() const { return m_bFactored; }
    int Solves() const { return m_nSolves; }

private:
    ShiftSolver& m_solver;
    int m_n;
    bool m_bFactored = false;
    mutable int m_nSolves = 0;
};

// Dense H for the smallest lattices.
Eigen::MatrixXd DenseMatrix(const LatticeWalls& walls)
{
    const int n = walls.side * walls.side;
    Eigen::MatrixXd h(n, n);
    Eigen::VectorXd e = Eigen::VectorXd::Zero(n);
    for (int k = 0; k < n; ++k) {
        e[k] = 1.0;
        ApplyLatticeMatrix(walls, e.data(), h.col(k).data());
        e[k] = 0.0;
    }
    return h;
}

void Finish(const LatticeWalls& walls, ExactStates& out)
{
    const int side = walls.side;
    const int n = side * side;
    out.energy.resize(out.states);
    out.residual.resize(out.states);
    // One state a task, H v taken a few lattice rows at a time into the slot's buffer.
    constexpr int kRows = 16;
    std::vector<double> hv(std::size_t(Workers().Threads()) * kRows * side);
    ParallelFor(out.states, SlotsFor(long(out.states) * n, kCellsPerSlot), [&](int slot, int s) {
        double* h = hv.data() + std::size_t(slot) * kRows * side;
        double* v = out.vectors.data() + std::size_t(s) * n;
        FixStateVector(v, std::size_t(n));
        double r2 = 0.0;
        for (int r0 = 0; r0 < side; r0 += kRows) {
            const int r1 = std::min(side, r0 + kRows);
            ApplyLatticeRows(walls, v, r0, r1, h);
            const double* vr = v + std::size_t(r0) * side;
            for (int k = 0; k < (r1 - r0) * side; ++k) {
                const double d = h[k] - out.lambda[s] * vr[k];
                r2 += d * d;
            }
        }
        out.residual[s] = std::sqrt(r2);
        out.energy[s] = EnergyOfLambda(out.lambda[s], side);
    });
}

ExactResult SolveDense(const LatticeWalls& walls, ExactStates& out)
{
    const int n = walls.side * walls.side;
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(DenseMatrix(walls));
    if (eig.info() != Eigen::Success)
        return ExactResult::NotConverged;
    out.lambda.assign(eig.eigenvalues().data(), eig.eigenvalues().data() + out.states);
    out.vectors.assign(eig.eigenvectors().data(), eig.eigenvectors().data() + std::size_t(out.states) * n);
    return ExactResult::Ok;
}

// The lowest eigenvalue of the empty lattice; walls only cut the lattice, so no state of
// a walled one lies lower (by more than the wall coupling's few 1e-8).
double EmptyLowest(int side)
{
    const double pi = 3.14159265358979323846;
    return 4.0 - 4.0 * std::cos(pi / (side + 1));
}

// Spectra's implicitly restarted Lanczos with a Krylov space of 2K + 1 vectors.
bool SpectraLanczos(ShiftSolver& solver, int n, double sigma, const ExactOptions& opt, Eigen::VectorXd& lambda,
                    Eigen::MatrixXd& vectors, int& solves)
{
    const int k = opt.states;
    const int ncv = std::min(n, 2 * k + 1);
    InverseOp op(solver, n);
    Spectra::SymEigsShiftSolver<InverseOp> eigs(op, k, ncv, sigma);
    if (!op.Factored())
        return false;
    if (opt.progress)
        opt.progress({ExactProgress::Converging, 0, k});
    eigs.init();
    const Eigen::Index nconv = eigs.compute(Spectra::SortRule::LargestMagn, kMaxRestarts, kTolerance,
                                            Spectra::SortRule::SmallestAlge);
    solves = op.Solves();
    if (eigs.info() != Spectra::CompInfo::Successful || nconv < k)
        return false;
    lambda = eigs.eigenvalues();
    vectors = eigs.eigenvectors();
    return true;
}

bool BlockLanczos(ShiftSolver& solver, int n, double sigma, const ExactOptions& opt, Eigen::VectorXd& lambda,
                  Eigen::MatrixXd& vectors, int& solves)
{
    const int k = opt.states;
    BlockLanczosParams params;
    params.wanted = k;
    params.block = kBlock;
    const int basis = int(std::sqrt(double(n))) >= kLargeSide ? kLargeBasis : kBasis;
    params.basis = std::max(basis, 3 * k);
    params.tolerance = kTolerance;
    params.maxRestarts = kMaxRestarts;
    // Too few cells for the block basis: Spectra's Lanczos, which factorises for itself.
    if (params.basis + params.block > n)
        return SpectraLanczos(solver, n, sigma, opt, lambda, vectors, solves);
    if (!solver.Factorize(sigma))
        return false;
    if (opt.progress)
        opt.progress({ExactProgress::Converging, 0, k});
    // The iteration alternates parallel solves and products with short serial steps.
    AwakeWorkers awake;
    BlockLanczosResult result;
    BlockLanczosLargest(solver, n, params,
                        [&](int converged) {
                            if (opt.progress)
                                opt.progress({ExactProgress::Converging, converged, k});
                        },
                        result);
    solves = result.solves;
    if (!result.bConverged)
        return false;
    // theta = 1 / (lambda - sigma), descending: lambda ascending.
    lambda = (1.0 / result.theta.array() + sigma).matrix();
    vectors = std::move(result.vectors);
    return true;
}

ExactResult SolveSparse(const LatticeWalls& walls, const ExactOptions& opt, ExactStates& out)
{
    const int side = walls.side;
    const int n = side * side;
    ExactEngine engine = opt.engine;
    if (engine == ExactEngine::Auto)
        engine = side >= kCholmodSide ? ExactEngine::CholmodBlock : ExactEngine::LdltLanczos;
    const bool bCholmod = engine != ExactEngine::LdltLanczos;
    const std::vector<int> order = bCholmod ? NestedDissectionOrder(side) : std::vector<int>();
    const LowerMatrix h = AssembleLatticeMatrix(walls, order);
    std::unique_ptr<ShiftSolver> solver = bCholmod ? NewCholmodSolver(h) : NewLdltSolver(h);

    const int k = opt.states;
    if (opt.progress)
        opt.progress({ExactProgress::Factorising, 0, k});
    // Half the lowest possible eigenvalue: H - sigma I stays positive definite for the
    // Cholesky factor, and the wanted states stand further apart in the inverse than
    // with no shift at all.
    const double sigma = 0.5 * EmptyLowest(side);
    Eigen::VectorXd lambda;
    Eigen::MatrixXd vectors;
    const bool ok = engine == ExactEngine::CholmodBlock
                        ? BlockLanczos(*solver, n, sigma, opt, lambda, vectors, out.solves)
                        : SpectraLanczos(*solver, n, sigma, opt, lambda, vectors, out.solves);
    if (!ok)
        return ExactResult::NotConverged;

    out.lambda.assign(lambda.data(), lambda.data() + k);
    out.vectors.assign(std::size_t(k) * n, 0.0);
    ParallelFor(k, SlotsFor(long(k) * n, kCellsPerSlot), [&](int, int s) {
        for (int p = 0; p < n; ++p)
            out.vectors[std::size_t(s) * n + (order.empty() ? p : order[p])] = vectors(p, s);
    });
    if (opt.progress)
        opt.progress({ExactProgress::Converging, k, k});
    return ExactResult::Ok;
}

} // namespace

void FixStateVector(double* v, std::size_t count)
{
    double norm2 = 0.0;
    std::size_t largest = 0;
    for (std::size_t k = 0; k < count; ++k) {
        norm2 += v[k] * v[k];
        if (std::fabs(v[k]) > std::fabs(v[largest]))
            largest = k;
    }
    const double scale = (v[largest] < 0 ? -1.0 : 1.0) / std::sqrt(norm2);
    for (std::size_t k = 0; k < count; ++k)
        v[k] *= scale;
}

double EnergyOfLambda(double lambda, int side)
{
    // The same expression as the iteration's estimate: (N+1)^2 lambda / pi^2.
    return double((side + 1) * (side + 1)) * lambda * 0.10132118364233778;
}

ExactResult ComputeLowestStates(const LatticeWalls& walls, const ExactOptions& opt, ExactStates& out)
{
    const int n = walls.side * walls.side;
    out = ExactStates();
    out.side = walls.side;
    out.states = opt.states;
    if (opt.states < 1 || opt.states > n)
        return ExactResult::TooManyStates;
    try {
        const ExactResult result = n <= kDenseCells ? SolveDense(walls, out) : SolveSparse(walls, opt, out);
        if (result != ExactResult::Ok)
            return result;
        Finish(walls, out);
    } catch (const std::bad_alloc&) {
        out = ExactStates();
        return ExactResult::NoMemory;
    }
    return ExactResult::Ok;
}
