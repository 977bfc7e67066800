// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/plain_certify.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace veltrim::detail {

namespace {

// Rounds of certifying and searching before the answer is given up.
constexpr int kMaxRounds = 16;

} // namespace

ExactResult CertifyLevels(ShiftFactor& solver, int n, int k, const FoundLevels& found, LevelSearch* search,
                          double sigma0, const ExactOptions& opt, ExactStates& out)
{
    Certificate& cert = out.certificate;
    double held = sigma0; // the shift of the factor the solver holds
    int idle = 0;
    int skip = 0; // gaps above the K-th level too narrow for their count to be trusted
    for (int round = 0; round < kMaxRounds; ++round) {
        const std::vector<double> levels = found.Levels();
        int j = GapAfter(levels, k);
        for (int g = 0; g < skip && j >= 0; ++g)
            j = GapAfter(levels, j + 1);
        // Every level of the region found: the shift goes above them all.
        const bool bAll = j < 0 && int(levels.size()) == n;
        if (j < 0 && !bAll) {
            // The K-th level's cluster runs past every level found: look further up.
            if (!search)
                return ExactResult::NotCertified;
            if (held != sigma0) {
                ReportProgress(opt, ExactProgress::Factorising, 0, k);
                if (!solver.Factorize(sigma0))
                    return ExactResult::NotConverged;
                ++out.factorisations;
                held = sigma0;
            }
            if (search->Run(sigma0, kMore, false, round) == 0 && ++idle >= 2)
                return ExactResult::NotCertified;
            continue;
        }
        // The count in the gap before levels[g] (above them all: g = n): at its middle,
        // unless that point sits so close to a level of a leading block that the pivots
        // grow past what the gap can stand (or one is zero); then at points beside it.
        // False when no factorisation succeeded.
        auto count = [&](int g) {
            const bool bTop = g == int(levels.size());
            const double at[] = {0.5, 0.3, 0.7};
            bool ok = false;
            for (const double f : at) {
                const double sigma = bTop ? levels.back() + 1.0 : levels[g - 1] + f * (levels[g] - levels[g - 1]);
                if (held == sigma && cert.shift == sigma)
                    return true;
                ReportProgress(opt, ExactProgress::Certifying, int(levels.size()), std::max(k, int(levels.size())));
                ++out.factorisations;
                const auto start = std::chrono::steady_clock::now();
                ok = CountBelow(solver, n, sigma, cert);
                out.certifySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                held = sigma;
                const double room = bTop ? 1.0 : std::min(sigma - levels[g - 1], levels[g] - sigma);
                if (bTop || (ok && cert.clearance < room))
                    break;
            }
            return ok;
        };
        if (bAll)
            j = int(levels.size());
        if (!count(j))
            return ExactResult::NotCertified;
        Judge(levels, cert);
        if (search && cert.countBelow - cert.levelsBelow > std::max(kMore, k / 4)) {
            // Many missing: the levels found are sparse copies of clusters, and the gap
            // above the K-th of them lies far up. The lowest gap whose count still reaches
            // K, found by bisection over the gaps, leaves the least to search for.
            std::vector<int> gaps;
            for (int g = 1; g < j; ++g)
                if (!SameLevel(levels[g - 1], levels[g]))
                    gaps.push_back(g);
            int lo = 0, hi = int(gaps.size()), best = j;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (!count(gaps[mid]))
                    return ExactResult::NotCertified;
                if (cert.countBelow >= k) {
                    best = gaps[mid];
                    hi = mid;
                } else {
                    lo = mid + 1;
                }
            }
            if (!count(best)) // the factor at the last point probed may be another gap's
                return ExactResult::NotCertified;
            Judge(levels, cert);
        }
        if (cert.bHolds) {
            CountCluster(std::vector<double>(levels.begin(), levels.begin() + cert.levelsBelow), k, cert);
            return ExactResult::Ok;
        }
        const int missing = cert.countBelow - cert.levelsBelow;
        if (missing == 0 && !(cert.margin > cert.clearance)) {
            // The count agrees, but a level lies closer to the shift than the
            // factorisation's error (a pair split by less than that error allows, just above
            // the K-th level): the next gap up, with the pair below it.
            ++skip;
            continue;
        }
        if (!search || missing <= 0)
            return ExactResult::NotCertified; // more found than there are, or too close to call
        // The factor at the shift is the operator now: the levels below it are its
        // negative eigenvalues. The count kept no factor, so it is made again.
        ReportProgress(opt, ExactProgress::Factorising, 0, k);
        if (!solver.Factorize(cert.shift))
            return ExactResult::NotConverged;
        ++out.factorisations;
        if (search->Run(cert.shift, missing, true, round + 1) == 0 && ++idle >= 2)
            return ExactResult::NotCertified;
    }
    return ExactResult::NotCertified;
}

} // namespace veltrim::detail
