// SPDX-License-Identifier: GPL-3.0-or-later
// A broken eigensolver for the certificate's tests: the standard one, except that the first
// `runs` of its runs that find anything each lose the first level they found, as a solver
// that misses a level would; real and complex runs alike. Safe on several threads at once,
// as a sliced solve uses it.
#pragma once
#include <Eigen/Core>
#include <atomic>

#include "exact/eigensolver.h"

class LosingEigensolver final : public veltrim::detail::Eigensolver {
public:
    explicit LosingEigensolver(int runs) : m_runs(runs) {}

    bool AllLevels(const veltrim::detail::LowerMatrix& h, Eigen::VectorXd& lambda, Eigen::MatrixXd& vectors) override
    {
        return Levels(h, lambda, vectors);
    }
    bool AllLevels(const veltrim::detail::ComplexLowerMatrix& h, Eigen::VectorXd& lambda,
                   Eigen::MatrixXcd& vectors) override
    {
        return Levels(h, lambda, vectors);
    }

    void Lanczos(veltrim::detail::ShiftSolver& op, int n, const veltrim::detail::BlockLanczosParams& params,
                 const Eigen::MatrixXd& deflate, const std::function<void(int)>& progress,
                 veltrim::detail::BlockLanczosResult& out) override
    {
        Run(op, n, params, deflate, progress, out);
    }
    void Lanczos(veltrim::detail::ComplexShiftSolver& op, int n, const veltrim::detail::BlockLanczosParams& params,
                 const Eigen::MatrixXcd& deflate, const std::function<void(int)>& progress,
                 veltrim::detail::ComplexLanczosResult& out) override
    {
        Run(op, n, params, deflate, progress, out);
    }

    // Levels lost so far: none would mean the engine never asked this eigensolver.
    int Lost() const { return m_lost.load(); }

private:
    template <class H, class Vectors>
    bool Levels(const H& h, Eigen::VectorXd& lambda, Vectors& vectors)
    {
        if (!veltrim::detail::StandardEigensolver().AllLevels(h, lambda, vectors))
            return false;
        if (lambda.size() > 0 && Lose()) {
            lambda = Eigen::VectorXd(lambda.tail(lambda.size() - 1));
            vectors = Vectors(vectors.rightCols(vectors.cols() - 1));
        }
        return true;
    }
    template <class Op, class Deflate, class Result>
    void Run(Op& op, int n, const veltrim::detail::BlockLanczosParams& params, const Deflate& deflate,
             const std::function<void(int)>& progress, Result& out)
    {
        veltrim::detail::StandardEigensolver().Lanczos(op, n, params, deflate, progress, out);
        if (out.theta.size() > 0 && Lose()) {
            out.theta = Eigen::VectorXd(out.theta.tail(out.theta.size() - 1));
            out.vectors = decltype(out.vectors)(out.vectors.rightCols(out.vectors.cols() - 1));
        }
    }
    bool Lose()
    {
        if (m_runs.fetch_sub(1) <= 0)
            return false;
        ++m_lost;
        return true;
    }
    std::atomic<int> m_runs;
    std::atomic<int> m_lost{0};
};
