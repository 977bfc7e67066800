// Thick-restart block Lanczos for the largest eigenvalues of a symmetric positive definite
// operator given by its solves: b vectors are applied at once, so a sparse factor is read
// once per b vectors instead of once per vector, and the orthogonalisation against the
// basis is done in matrix products instead of vector by vector.
#pragma once
#include <Eigen/Core>
#include <functional>

#include "exact/shift_solver.h"

struct BlockLanczosParams {
    int wanted = 1;           // K
    int block = 8;            // b, vectors applied at once
    int basis = 48;           // most basis vectors before a restart (a multiple of b helps)
    double tolerance = 1e-10; // |A y - theta y| <= tolerance * theta
    int maxRestarts = 500;
};

struct BlockLanczosResult {
    Eigen::VectorXd theta;   // the K largest eigenvalues, descending
    Eigen::MatrixXd vectors; // n x K, orthonormal
    int solves = 0;
    bool bConverged = false;
};

// A = op's solves. progress(k) is told how many of the K have converged after each round.
void BlockLanczosLargest(ShiftSolver& op, int n, const BlockLanczosParams& params,
                         const std::function<void(int)>& progress, BlockLanczosResult& out);
