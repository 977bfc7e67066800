// SPDX-License-Identifier: GPL-3.0-or-later
// Bessel functions of the first kind of integer order, all orders at once: the weights of
// the Chebyshev expansion exp(-i z x) = sum_k (2 - [k = 0]) (-i)^k J_k(z) T_k(x) on [-1, 1].
#pragma once
#include <vector>

namespace veltrim::detail {

// J_0(z) ... J_{count-1}(z) for z >= 0: a power series for small z, else Miller's backward
// recurrence from an order far beyond both count and z (where the wanted solution
// dominates every other), scaled by J_0 + 2 (J_2 + J_4 + ...) = 1.
std::vector<double> BesselSeries(double z, int count);

// The orders an expansion needs: J_0(z) ... J_{K-1}(z) with 2 sum_{k >= K} |J_k(z)| below
// tol, the truncation error's bound on a unit vector (|T_k(x)| <= 1 on the interval).
std::vector<double> BesselTerms(double z, double tol);

} // namespace veltrim::detail
