// SPDX-License-Identifier: GPL-3.0-or-later
// The proof that goes with an exact answer. By Sylvester's law of inertia the pivots of an
// L D L^T factorisation of H - sigma I that are below zero count the eigenvalues of H
// below sigma. With sigma in a gap of the computed levels, that count must equal the
// number of levels found below it: then no level was missed and none invented.
#pragma once
#include <vector>

#include "exact/shift_solver.h"

namespace veltrim::detail {

struct Certificate {
    double shift = 0.0;   // sigma, an eigenvalue of H's scale
    int countBelow = 0;   // eigenvalues of H below sigma, by the inertia
    int levelsBelow = 0;  // levels found below sigma
    double margin = 0.0;  // from sigma to the nearest level found
    double growth = 0.0;  // of the factorisation (see ShiftSolver::Growth)
    double clearance = 0.0; // the margin needed: the factorisation's error bound
    bool bHolds = false;  // the count is the levels found, and sigma far enough from them
    int clusterCopies = 0; // copies of the K-th level among the levels below sigma
    int clusterBeyond = 0; // of them, those past the K lowest
};

// Two levels closer than this relative to their size are copies of one level: the
// eigensolver's accuracy is far better, and rounding makes exact copies differ by this
// much at most.
constexpr double kSameLevel = 1e-8;

bool SameLevel(double a, double b);

// The first j >= from with levels[j - 1] and levels[j] distinct (levels ascending, from
// at least 1): the gap in which a shift can lie above levels[0 ... j-1]. -1 when the
// levels end before one.
int GapAfter(const std::vector<double>& levels, int from);

// A bound of the backward error of the solver's last factorisation, as an eigenvalue
// shift: a shift closer than this to a level cannot be trusted to count it on its side.
double Clearance(const ShiftFactor& solver, int n);

// Factorises H - sigma I (n unknowns) for its count alone (ShiftSolver::Count: no solves
// with the solver until it factorises again): a new certificate with the shift, the
// count and the growth. False when the factorisation failed.
bool CountBelow(ShiftFactor& solver, int n, double sigma, Certificate& out);

// The same at sigma or, when a pivot there is zero (a shift on a level), a hair above it;
// out.shift is where it was taken.
bool CountNear(ShiftFactor& solver, int n, double sigma, Certificate& out);

// Compares the count with the levels found (ascending): it holds when they agree and the
// shift lies further from every level than the factorisation's own error could move one.
void Judge(const std::vector<double>& levels, Certificate& out);

// The copies of levels[k - 1] (levels ascending, certified), and how many lie past k.
void CountCluster(const std::vector<double>& levels, int k, Certificate& out);

} // namespace veltrim::detail
