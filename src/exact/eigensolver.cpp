// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/eigensolver.h"

#include "exact/detail/dense_levels.h"

namespace veltrim::detail {

namespace {

// Puts the dense and the block Lanczos eigenvalue routines behind one interface, for real and
// complex matrices alike. Each override passes its arguments on unchanged, and their types pick
// the overload. The class adds no data members of its own, so results travel only through the
// caller's output arguments.
class Standard final : public Eigensolver {
public:
    bool AllLevels(const LowerMatrix& h, Eigen::VectorXd& lambda, Eigen::MatrixXd& vectors) override
    {
        return DenseLevels(h, lambda, vectors);
    }
    void Lanczos(ShiftSolver& op, int n, const BlockLanczosParams& params, const Eigen::MatrixXd& deflate,
                 const std::function<void(int)>& progress, BlockLanczosResult& out) override
    {
        BlockLanczos(op, n, params, deflate, progress, out);
    }
    bool AllLevels(const ComplexLowerMatrix& h, Eigen::VectorXd& lambda, Eigen::MatrixXcd& vectors) override
    {
        return DenseLevels(h, lambda, vectors);
    }
    void Lanczos(ComplexShiftSolver& op, int n, const BlockLanczosParams& params, const Eigen::MatrixXcd& deflate,
                 const std::function<void(int)>& progress, ComplexLanczosResult& out) override
    {
        BlockLanczos(op, n, params, deflate, progress, out);
    }
};

} // namespace

// Built on the first call, which C++ makes thread-safe; later calls return the same object, which
// callers must not delete.
Eigensolver& StandardEigensolver()
{
    static Standard standard;
    return standard;
}

} // namespace veltrim::detail
