// SPDX-License-Identifier: GPL-3.0-or-later
// Thick-restart block Lanczos for the extreme eigenvalues of a symmetric or Hermitian
// operator given by its solves: b vectors are applied at once, so a sparse factor is read
// once per b vectors instead of once per vector, and the orthogonalisation against the
// basis is done in matrix products instead of vector by vector. Converged vectors are
// locked (kept out of the Rayleigh-Ritz step), and everything stays orthogonal to vectors
// found before, so a later run searches only what an earlier one left.
#pragma once
#include <Eigen/Core>
#include <complex>
#include <cstdint>
#include <functional>

#include "exact/shift_solver.h"

namespace veltrim::detail {

struct BlockLanczosParams {
    int wanted = 1;           // eigenpairs to find
    int block = 8;            // b, vectors applied at once
    int basis = 48;           // most basis vectors before a restart (a multiple of b helps)
    double tolerance = 1e-10; // |A y - theta y| <= tolerance * |theta|
    int maxRestarts = 500;
    // false: the largest eigenvalues of a positive definite operator; true: the most
    // negative ones of an indefinite one, and only negative ones.
    bool bNegative = false;
    // Instead: the largest in magnitude, of either sign (with a shift inside the spectrum,
    // the levels nearest it).
    bool bMagnitude = false;
    std::uint64_t seed = 12345; // of the random start block
    // Once this many have converged (0: wanted), the rest get `patience` restarts more:
    // levels asked for only to show what lies beside the needed ones may be copies of a
    // cluster, which the basis resolves slowly or not at all.
    int needed = 0;
    int patience = 0;
};

// T: double for a real symmetric operator, std::complex<double> for a Hermitian one; the
// eigenvalues are real either way.
template <class T>
struct BlockLanczosResultOf {
    Eigen::VectorXd theta; // the eigenvalues found, in the order they converged
    // n x found, orthonormal and orthogonal to those deflated
    Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> vectors;
    int solves = 0;
    bool bConverged = false; // all wanted found (or, with patience, all needed and the rest given up)
};
using BlockLanczosResult = BlockLanczosResultOf<double>;
using ComplexLanczosResult = BlockLanczosResultOf<std::complex<double>>;

// A = op's solves; the columns of `deflate` (n x m, orthonormal, may be empty) are
// eigenvectors found before, and the search keeps out of their span. progress(k) is told
// how many have converged after each round. In negative mode the run ends early, with
// what it found, once the space it spans shows an eigenvalue of the other sign among the
// wanted ones: it has no more negative directions to offer, and only a new start can
// bring them in.
template <class T>
void BlockLanczos(ShiftSolverOf<T>& op, int n, const BlockLanczosParams& params,
                  const Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>& deflate,
                  const std::function<void(int)>& progress, BlockLanczosResultOf<T>& out);

} // namespace veltrim::detail
