// A factorisation of H - sigma I and solves with it: the one operation the shift-invert
// Lanczos needs. Two kinds, picked by size: Eigen's simplicial LDL^T with a minimum-degree
// order, and CHOLMOD's supernodal Cholesky on the nested-dissection numbering.
#pragma once
#include <cstddef>
#include <memory>

#include "exact/lattice_matrix.h"

class ShiftSolver {
public:
    virtual ~ShiftSolver() = default;
    // Factorises H - sigma I; false when it is not positive definite or memory ran out.
    virtual bool Factorize(double sigma) = 0;
    // y = (H - sigma I)^-1 x, in the matrix's numbering.
    virtual void Solve(const double* x, double* y) = 0;
    // The same for cols vectors stored one after the other (n values each). The factor is
    // read once for all of them, which is what makes a block method pay.
    virtual void SolveBlock(const double* x, double* y, int cols)
    {
        for (int k = 0; k < cols; ++k)
            Solve(x + std::size_t(k) * m_n, y + std::size_t(k) * m_n);
    }

protected:
    explicit ShiftSolver(int n) : m_n(n) {}
    int m_n;
};

// The matrix must outlive the solver.
std::unique_ptr<ShiftSolver> NewLdltSolver(const LowerMatrix& h);
std::unique_ptr<ShiftSolver> NewCholmodSolver(const LowerMatrix& h);
