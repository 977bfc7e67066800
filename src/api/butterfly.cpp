// SPDX-License-Identifier: GPL-3.0-or-later
#include "veltrim/butterfly.h"

#include <atomic>
#include <string>

#include "api/magnetic_of.h"
#include "exact/detail/one_thread.h"
#include "lattice/energy_unit.h"
#include "parallel/pool.h"
#include "parallel/stop.h"
#include "spectrum/butterfly.h"
#include "veltrim/error.h"

namespace veltrim {

using namespace detail;

// Computes a region's levels at evenly spaced values of the flux alpha from 0 to 1. After the
// limits are checked, the walls, onsite terms and tubes are prepared once and shared read-only by
// the pool's tasks, each of which solves one flux and fills its own slot. A stop or a failed flux
// ends in an Error, never in a partial result.
Butterfly ComputeButterfly(const Region& region, const ButterflyOptions& options)
{
    const int side = region.Side();
    if (side > kMaxButterflySide)
        throw Error(Cause::BadQuestion,
                    "the butterfly takes sides up to " + std::to_string(kMaxButterflySide) + ", not " +
                        std::to_string(side),
                    {}, side);
    if (options.steps < 1 || options.steps > kMaxButterflySteps)
        throw Error(Cause::BadQuestion,
                    "the butterfly takes 1 to " + std::to_string(kMaxButterflySteps) + " steps of the flux, not " +
                        std::to_string(options.steps),
                    {}, options.steps);
    if (region.FreeCells() == 0)
        throw Error(Cause::NoFreeCell, {});
    const LatticeWalls walls{side, region.Walls()};
    const std::vector<double> onsite = detail::OnsiteOfField(region.Field(), side);
    // The sweep sets the uniform part; the tubes are the region's.
    MagneticLattice base = MagneticOf(region);
    base.alpha = 0.0;
    // Each flux is one LAPACK call on one thread: the pool shares the fluxes, LAPACK
    // opens no threads of its own.
    OneThread();
    // Both ends are included: 4 steps give 5 fluxes, 0, 0.25, 0.5, 0.75 and 1.
    const int count = options.steps + 1;
    Butterfly out;
    // Sized before the loop, so tasks write separate elements without a lock and the order follows
    // i, not who finishes first.
    out.alpha.resize(std::size_t(count));
    out.energies.resize(std::size_t(count));
    std::atomic<int> done{0};
    std::atomic<bool> bFailed{false};
    try {
        ParallelFor(count, Workers().Threads(), [&](int, int i) {
            // Looked at once per flux; a flux already being solved runs to its end.
            if (options.stop && options.stop->load(std::memory_order_relaxed))
                throw StopRequest();
            MagneticLattice field = base;
            field.alpha = double(i) / double(options.steps);
            std::vector<double> lambda;
            // A failure only sets the flag; the error is thrown after the loop.
            if (!PeierlsLevels(walls, onsite, field, HermitianSolver::Band, lambda)) {
                bFailed = true;
                return;
            }
            for (double& e : lambda)
                e = detail::EnergyOfLambda(e, side);
            out.alpha[std::size_t(i)] = field.alpha;
            out.energies[std::size_t(i)] = std::move(lambda);
            // Each task gets a distinct number, but calls from different threads may overlap or
            // arrive out of order.
            const int finished = done.fetch_add(1) + 1;
            if (options.progress)
                options.progress(finished, count);
        });
    } catch (const StopRequest&) {
        throw Error(Cause::Stopped, {});
    }
    if (bFailed)
        throw Error(Cause::NotConverged, {});
    return out;
}

} // namespace veltrim
