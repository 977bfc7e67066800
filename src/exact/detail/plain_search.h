// SPDX-License-Identifier: GPL-3.0-or-later
// The plain solve's search for the K lowest levels: runs of shift-invert block Lanczos on
// one factor, each one kept orthogonal to the levels found before it, so that a later run
// (below a shift in a gap, for levels the count says are missing) finds only what the
// earlier ones left.
#pragma once
#include <Eigen/Core>
#include <vector>

#include "exact/eigensolver.h"
#include "exact/exact_options.h"
#include "exact/exact_states.h"

namespace veltrim::detail {

// Levels sought beyond K at first, so that the gap above the K-th level shows (a pair
// across K is common), and how many more when a cluster runs past all found.
constexpr int kExtra = 2;
constexpr int kMore = 4;

// The most basis vectors the first run for the K lowest takes.
int LargestFirstBasis(int states);

// The levels found so far, in the order found.
struct FoundLevels {
    std::vector<double> lambda;
    // Indices in ascending order of level (the order found among equals).
    std::vector<int> Ascending() const;
    std::vector<double> Levels() const; // ascending
};

// With their vectors in the solver's numbering, of the matrix's scalar T.
template <class T>
struct Found : FoundLevels {
    Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> vectors; // n x lambda.size()

    void Add(const std::vector<double>& lam, Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>&& vec);
};

// Runs of the eigensolver on a factor, whatever its scalar, for the certificate.
class LevelSearch {
public:
    virtual ~LevelSearch() = default;
    // want more levels with the factor at sigma (which the solver holds): the lowest ones
    // beyond those found (sigma below the spectrum), or, with bNegative, those below
    // sigma (sigma in a gap). The number found.
    virtual int Run(double sigma, int want, bool bNegative, int seed) = 0;
};

// One run of the eigensolver on the factor at sigma, its levels added to those found.
template <class T>
class PlainSearch final : public LevelSearch {
public:
    PlainSearch(ShiftSolverOf<T>& solver, int n, int side, const ExactOptions& opt, Eigensolver& eigensolver,
                Found<T>& found, ExactStates& out)
        : m_solver(solver), m_n(n), m_side(side), m_opt(opt), m_eigensolver(eigensolver), m_found(found), m_out(out)
    {
    }

    int Run(double sigma, int want, bool bNegative, int seed) override;

private:
    ShiftSolverOf<T>& m_solver;
    int m_n;
    int m_side;
    const ExactOptions& m_opt;
    Eigensolver& m_eigensolver;
    Found<T>& m_found;
    ExactStates& m_out;
};

} // namespace veltrim::detail
