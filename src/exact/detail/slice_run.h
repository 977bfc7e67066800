// SPDX-License-Identifier: GPL-3.0-or-later
// What the steps of one sliced solve share (exact/spectrum_slices.h): the prepared problem
// and the question, how the slices are solved, and the answer's size and progress as far
// as they are known. The plan, the slices' solves and their proof each take it whole.
#pragma once
#include <Eigen/Core>
#include <cstddef>
#include <functional>
#include <vector>

#include "exact/eigensolver.h"
#include "exact/exact_options.h"
#include "exact/exact_states.h"
#include "exact/problem.h"
#include "exact/question.h"

namespace veltrim::detail {

// A shift whose count is known.
struct Point {
    double sigma = 0.0;
    int count = 0;
    double clearance = 0.0;
    bool bOk = false;
};

// One slice [from.sigma, below.sigma) as solved.
struct Slice {
    Point from, below;
    std::vector<double> lambda;   // the levels inside, ascending
    std::vector<double> residual; // of each
    std::vector<double> near;     // levels found outside the ends
    std::vector<double> vectors;  // lattice layout, when asked for (complex: two doubles a value)
    int solves = 0;
    int factorisations = 0;
    bool bOk = false;
    bool bInaccurate = false; // a state's residual is too large
    int Levels() const { return below.count - from.count; }
    void Reset()
    {
        const Point a = from, b = below;
        *this = Slice();
        from = a;
        below = b;
    }
};

struct SliceRun {
    SliceRun(const PreparedProblem& problem, const Question& question, bool bDense, const ExactOptions& opt,
             Eigensolver& eigensolver, ExactStates& out);

    void Report(ExactProgress::Stage stage, int converged, int states) const
    {
        ReportProgress(opt, stage, converged, states);
    }
    // The count at sigma into p, the shift moved aside by a little where it sits on a
    // level (a zero pivot); false when no factorisation succeeded. The caller adds it to
    // out.factorisations.
    bool Count(double sigma, Point& p) const;
    // Bytes of one factor with the work storage of its factorisation on `threads` threads.
    std::size_t FactorBytes(int threads) const;
    // Bytes of one Count on `threads` threads: its pivots and work storage, no factor.
    std::size_t CountBytes(int threads) const;
    // Bytes that the slices share: the problem and its analysis.
    std::size_t SharedBytes() const;
    // How many of `tasks` run side by side within the budget beside the shared bytes,
    // each taking each(threads of its team) bytes and leading a team of the pool's
    // threads (ParallelTeams); 1 means one after another, each on the whole pool.
    int Width(int tasks, const std::function<std::size_t(int team)>& each) const;

    const PreparedProblem& problem;
    const Question& question;
    const ExactOptions& opt;
    Eigensolver& eigensolver;
    ExactStates& out;
    const bool bDense; // every level from one dense solve; the slices pick theirs from it
    const bool bKeep;  // the slices' vectors are wanted (kept or sunk)
    const int aim;     // levels a slice aims at
    // |H v - lambda v| beyond which a state was not solved for well enough.
    const double residualLimit;
    std::vector<double> denseLambda; // the dense solve's, as it found them
    Eigen::MatrixXd denseVectors;    // of a real problem
    Eigen::MatrixXcd denseComplex;   // of a complex one
    Point lo;       // the lower end
    int wanted = 0; // states in the answer
    int done = 0;   // levels found so far, for the progress
};

} // namespace veltrim::detail
