// SPDX-License-Identifier: GPL-3.0-or-later
// How the exact engine is asked: the question (the K lowest, or a range), the engine, the
// potential, how sliced spectra share memory, and where the states and the progress go.
#pragma once
#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

#include "lattice/peierls.h"
#include "parallel/stop.h"

namespace veltrim::detail {

enum class ExactEngine {
    Auto,       // the fastest for the size
    Simplicial, // Eigen's simplicial LDL^T (minimum-degree order)
    Supernodal, // the supernodal factor on the nested-dissection numbering
};

struct ExactProgress {
    enum Stage { Factorising, Converging, Certifying } stage;
    int converged; // levels found so far (Converging)
    int states;    // levels sought
};

struct ExactOptions {
    int states = 1; // the K lowest; 0 with a range below
    // Instead of the K lowest: every level in [from, below) (eigenvalues of H; from = -inf
    // is the bottom of the spectrum), however many there are.
    double from = -std::numeric_limits<double>::infinity();
    double below = std::numeric_limits<double>::infinity();
    ExactEngine engine = ExactEngine::Auto;
    // A potential V in the energy unit (lattice/energy_unit.h), side * side values row by
    // row from the top, every one finite: each free cell's diagonal gets
    // LambdaOfEnergy(V), V pi^2 / (N+1)^2, the same in every engine and in the
    // certificate. Values in walls are not used. Empty: none, the region's walls alone.
    std::vector<double> field;
    // A magnetic field as Peierls phases on the bonds (lattice/peierls.h): with any, H is
    // complex Hermitian and the states complex, each as two doubles (real, imaginary) in
    // ExactStates::vectors and the sink. None: the real engine, as without.
    MagneticLattice magnetic;
    // Spectrum slicing even for few states (many states and a range always are sliced),
    // and the levels a slice aims at (0: chosen by size).
    bool bSlices = false;
    int sliceLevels = 0;
    // Bytes that slices computed side by side may take (0: a default of 4 GiB); fewer
    // run at once where each one needs more.
    std::size_t memoryBytes = 0;
    // Keep the states' vectors in ExactStates::vectors. Without, and without a sink,
    // each slice's vectors are dropped once its residuals are taken.
    bool bVectors = true;
    // Takes the vectors slice by slice instead, on this thread, in no set order: the
    // states first ... first + count - 1 of the answer, count x side x side values (twice
    // as many doubles in a magnetic field). false
    // stops the computation (ExactResult::Stopped).
    std::function<bool(int first, int count, const double* vectors)> sink;
    // With a sink: told the number of states once the counts give it, before any is
    // solved; false stops the computation as well.
    std::function<bool(int states)> start;
    // Called on this thread at the start of each stage, as states converge and as slices
    // are done.
    std::function<void(const ExactProgress&)> progress;
    // Once set (from any thread), the computation ends as soon as it looks, with
    // ExactResult::Stopped and nothing in the answer.
    StopFlag stop = nullptr;
};

// Tells opt.progress, where there is one.
inline void ReportProgress(const ExactOptions& opt, ExactProgress::Stage stage, int converged, int states)
{
    if (opt.progress)
        opt.progress({stage, converged, states});
}

} // namespace veltrim::detail
