// SPDX-License-Identifier: GPL-3.0-or-later
// What is asked of the exact engine, apart from how it is answered: the K lowest levels,
// every level below an energy, or every level in [from, below). The ends are eigenvalues
// of H (lattice/energy_unit.h converts). Which engine answers, and with what factor, is
// chosen from the question (exact/engine_choice.h); the question does not name one.
#pragma once
#include <cmath>
#include <limits>

namespace veltrim::detail {

struct Question {
    int states = 0; // the K lowest; 0 (or less) for a range
    // A range's ends; from = -inf is the bottom of the spectrum. Unused for the K lowest.
    double from = -std::numeric_limits<double>::infinity();
    double below = std::numeric_limits<double>::infinity();

    static Question Lowest(int k)
    {
        Question q;
        q.states = k;
        return q;
    }
    static Question Below(double below) { return Between(-std::numeric_limits<double>::infinity(), below); }
    static Question Between(double from, double below)
    {
        Question q;
        q.from = from;
        q.below = below;
        return q;
    }

    bool IsRange() const { return states <= 0; }
    // A range whose lower end the user gave, and whose count there is part of the answer.
    bool HasLowerEnd() const { return IsRange() && std::isfinite(from); }
};

} // namespace veltrim::detail
