// SPDX-License-Identifier: GPL-3.0-or-later
#include "veltrim/exact.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "api/magnetic_of.h"
#include "exact/lowest_states.h"
#include "exact/state_vectors.h"
#include "parallel/pool.h"
#include "api/number_text.h"
#include "veltrim/error.h"

namespace veltrim {

using namespace detail;

namespace {

// f, each call's time added to seconds; empty where f is.
template <class... Args>
std::function<bool(Args...)> Timed(const std::function<bool(Args...)>& f, double& seconds)
{
    // A wrapper around an empty function would itself count as set and would throw
    // std::bad_function_call when called, so an empty one is returned instead.
    if (!f)
        return {};
    // The lambda keeps references to f and seconds, so both must outlive every call of it; in
    // Solve the options and the local write last until the engine has returned. A call that throws
    // adds no time.
    return [&f, &seconds](Args... args) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = f(args...);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return ok;
    };
}

// write: where the time in o's start and sink is added.
ExactOptions EngineOptions(const Region& region, const Question& q, const SolveOptions& o, double& write)
{
    // A malformed question is refused here, before the engine starts. The options returned refer
    // to o and write, so they must not outlive either.
    const int side = region.Side();
    ExactOptions eo;
    eo.field = region.Field();
    eo.magnetic = MagneticOf(region);
    switch (q.kind) {
    case Question::Kind::Lowest:
        if (q.count < 1)
            throw Error(Cause::BadQuestion, "the number of states must be 1 or more, not " + std::to_string(q.count));
        eo.states = q.count;
        break;
    case Question::Kind::Below:
    case Question::Kind::Between: {
        const bool bFrom = q.kind == Question::Kind::Between;
        // This test comes before the ordering one because an infinite end could pass that: minus
        // infinity lies below any finite number. For Below, q.from is not looked at.
        if (!std::isfinite(q.below) || (bFrom && !std::isfinite(q.from)))
            throw Error(Cause::BadQuestion, "the ends of the range must be finite numbers");
        if (bFrom && !(q.from < q.below))
            throw Error(Cause::BadQuestion, "the range's upper end must lie above its lower end");
        // No number of states is asked for; the ends, turned from energies into eigenvalues, bound
        // the answer. For Below, eo.from keeps its default.
        eo.states = 0;
        if (bFrom)
            eo.from = detail::LambdaOfEnergy(q.from, side);
        eo.below = detail::LambdaOfEnergy(q.below, side);
        break;
    }
    }
    eo.memoryBytes = o.memoryBytes;
    eo.bVectors = o.vectors;
    // The calls into the caller's files are its writing time.
    eo.sink = Timed(o.sink, write);
    eo.start = Timed(o.start, write);
    eo.stop = o.stop;
    if (o.progress)
        eo.progress = [&o](const ExactProgress& p) {
            Progress out;
            out.stage = p.stage == ExactProgress::Factorising  ? Progress::Stage::Factorising
                        : p.stage == ExactProgress::Converging ? Progress::Stage::Converging
                                                               : Progress::Stage::Certifying;
            out.converged = p.converged;
            out.states = p.states;
            o.progress(out);
        };
    return eo;
}

// Turns a failed result into the matching Error and never returns. It must be called only for a
// result other than Ok, because Ok shares the path of NotConverged and ends in the last throw.
[[noreturn]] void Refuse(ExactResult result, const ExactStates& s, const Question& q)
{
    switch (result) {
    case ExactResult::TooManyStates:
        if (q.kind != Question::Kind::Lowest)
            throw Error(Cause::BadQuestion, "the range's upper end must lie above its lower end");
        throw Error(Cause::TooManyStates, std::to_string(s.freeCells), {}, q.count);
    case ExactResult::NoFreeCell:
        throw Error(Cause::NoFreeCell, {});
    case ExactResult::NoMemory:
        throw Error(Cause::NoMemory, {});
    case ExactResult::OverBudget: {
        // Rounds up to whole MiB, so the figure is not too small: 3145729 bytes, one over 3 MiB,
        // give 4. The Error carries the same rounded amount in bytes, here 4194304.
        const std::size_t mib = std::size_t(1) << 20;
        const std::size_t least = (s.leastMemory + mib - 1) / mib;
        throw Error(Cause::NoMemory, "one slice with what all slices share needs " + std::to_string(least) + " MiB", {}, double(least * mib));
    }
    case ExactResult::NotCertified: {
        const detail::Certificate& c = s.certificate;
        // A finite doubtfulEnd names one end of the range as the cause, so it is tested before the
        // general count messages.
        if (std::isfinite(s.doubtfulEnd)) {
            const double end = detail::EnergyOfLambda(s.doubtfulEnd, s.side);
            throw Error(Cause::NoCertificate,
                        "a level lies too close to the end " + TenDigits(end) +
                            " of the range for its count to be trusted; move that end a little",
                        {}, end);
        }
        if (!s.slices.empty() || c.countBelow == 0)
            throw Error(Cause::NoCertificate, "the slices' counts were not matched by the levels found");
        throw Error(Cause::NoCertificate, std::to_string(c.countBelow) + " levels lie below the shift by inertia, " +
                                              "the solver found " + std::to_string(c.levelsBelow));
    }
    case ExactResult::Stopped:
        throw Error(Cause::Stopped, {});
    case ExactResult::BadField:
        throw Error(Cause::BadField, "not a finite number at every cell");
    case ExactResult::NotConverged:
    case ExactResult::Ok:
        break;
    }
    throw Error(Cause::NotConverged, {});
}

// The process's largest resident set so far.
double PeakGiB()
{
    // The zeroed struct makes the result 0 if getrusage fails.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / double(1 << 20); // ru_maxrss is in KiB
}

// The answer in the energy unit, with the certificate and range as the JSON report
// states them.
Spectrum Answer(ExactStates&& s, const Question& q)
{
    const int side = s.side;
    Spectrum out;
    out.side = side;
    out.freeCells = s.freeCells;
    out.energies = std::move(s.energy);
    out.eigenvalues = std::move(s.lambda);
    out.residuals = std::move(s.residual);
    if (s.bComplex) {
        // Two doubles a value, as std::complex<double> stores them.
        out.complexStates.resize(s.vectors.size() / 2);
        std::copy(s.vectors.begin(), s.vectors.end(), reinterpret_cast<double*>(out.complexStates.data()));
        // Swapping with an empty temporary gives the memory back at once; clear() would keep the
        // capacity, and the states would go on taking up room twice.
        std::vector<double>().swap(s.vectors);
    } else {
        out.states = std::move(s.vectors);
    }
    const detail::Certificate& c = s.certificate;
    out.certificate.shift = detail::EnergyOfLambda(c.shift, side);
    out.certificate.countBelow = c.countBelow;
    out.certificate.levelsBelow = c.levelsBelow;
    out.certificate.holds = c.bHolds;
    out.certificate.margin = detail::EnergyOfLambda(c.margin, side);
    out.certificate.levelCopies = c.clusterCopies;
    out.certificate.copiesBeyond = c.clusterBeyond;
    out.range.from = q.kind == Question::Kind::Between ? q.from : -std::numeric_limits<double>::infinity();
    // For Lowest the upper end is the certificate's shift, the point to which countBelow belongs;
    // for the others it is the caller's own number, not one converted there and back.
    out.range.below = q.kind == Question::Kind::Lowest ? detail::EnergyOfLambda(c.shift, side) : q.below;
    out.range.countFrom = s.countFrom;
    out.range.countBelow = c.countBelow;
    // Complete means that as many levels were found as the two counts leave between the ends: with
    // 12 below the upper end and 5 below the lower, 7 energies.
    out.range.complete = int(out.energies.size()) == c.countBelow - s.countFrom;
    // The values are matched to the slice's fields by position, so the two orders must stay the
    // same.
    for (const SliceProof& p : s.slices)
        out.slices.push_back({detail::EnergyOfLambda(p.from, side), detail::EnergyOfLambda(p.below, side), p.countFrom, p.countBelow,
                              p.levels, detail::EnergyOfLambda(p.margin, side), detail::EnergyOfLambda(p.clearance, side),
                              p.bHolds});
    out.solves = s.solves;
    out.factorisations = s.factorisations;
    const detail::PhaseTimes& t = s.times;
    out.timing.analysis = t.analysis;
    out.timing.factorisations = t.factorisations;
    out.timing.factorisationSeconds = t.factorisationSeconds;
    out.timing.solves = t.solves;
    out.timing.solveSeconds = t.solveSeconds;
    out.timing.orthogonalisation = t.orthogonalisation;
    out.timing.certificate = t.certificateSeconds;
    out.timing.slices = int(out.slices.size());
    out.timing.peak = PeakGiB();
    return out;
}

} // namespace

// The question becomes options, the engine fills states, and then Refuse throws or Answer moves
// the result out. The write time and the hashes are added last, as Answer is given neither that
// total nor the region.
Spectrum Solve(const Region& region, const Question& question, const SolveOptions& options)
{
    double write = 0.0;
    const ExactOptions eo = EngineOptions(region, question, options, write);
    const LatticeWalls walls{region.Side(), region.Walls()};
    ExactStates states;
    const ExactResult result = ComputeLowestStates(walls, eo, states);
    if (result != ExactResult::Ok)
        Refuse(result, states, question);
    Spectrum out = Answer(std::move(states), question);
    out.timing.write = write;
    out.wallsHash = region.WallsHash();
    // Without a potential the hash stays empty, and Verify counts on that: it compares with an
    // empty string when its region has none.
    if (!region.Field().empty())
        out.fieldHash = region.FieldHash();
    if (region.IsMagnetic())
        out.magneticHash = region.MagneticHash();
    return out;
}

void NormaliseState(double* values, std::size_t count)
{
    detail::FixStateVector(values, count);
}

void NormaliseState(std::complex<double>* values, std::size_t count)
{
    detail::FixStateVector(values, count);
}

void UseThreads(int threads)
{
    Workers().Start(threads > 0 ? threads : detail::HardwareThreads());
}

int Threads()
{
    return Workers().Threads();
}

// The public constant and the macro are two definitions of one limit; the build stops if they
// drift apart.
static_assert(kMaxThreads == MAX_THREADS);

int HardwareThreads()
{
    // The qualifier is needed: with using namespace detail the bare name would match this function
    // as well.
    return detail::HardwareThreads();
}

int ThreadsFromEnvironment()
{
    return detail::ThreadsFromEnvironment();
}

} // namespace veltrim
