// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/lowest_states.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "exact/eigensolver.h"
#include "exact/engine_choice.h"
#include "exact/plain_solve.h"
#include "exact/problem.h"
#include "exact/question.h"
#include "exact/spectrum_slices.h"
#include "exact/timed_solver.h"

namespace veltrim::detail {

namespace {

// The options' question: a range's ends mean nothing for the K lowest.
Question QuestionOf(const ExactOptions& opt)
{
    return opt.states > 0 ? Question::Lowest(opt.states) : Question::Between(opt.from, opt.below);
}

bool FieldFits(const LatticeWalls& walls, const std::vector<double>& field)
{
    return field.empty() || (field.size() == walls.wall.size() &&
                             std::all_of(field.begin(), field.end(), [](double v) { return std::isfinite(v); }));
}

// A computation that did not end keeps nothing but the free cells' count.
ExactResult Abandon(ExactStates& out, ExactResult why)
{
    const int cells = out.freeCells;
    out = ExactStates();
    out.freeCells = cells;
    return why;
}

} // namespace

ExactResult ComputeLowestStates(const LatticeWalls& walls, const ExactOptions& opt, ExactStates& out)
{
    return ComputeLowestStates(walls, opt, StandardEigensolver(), out);
}

ExactResult ComputeLowestStates(const LatticeWalls& walls, const ExactOptions& opt, Eigensolver& eigensolver,
                                ExactStates& out)
{
    out = ExactStates();
    out.side = walls.side;
    out.states = opt.states;
    out.freeCells = FreeCells(walls);
    if (out.freeCells == 0)
        return ExactResult::NoFreeCell;
    const Question question = QuestionOf(opt);
    if (question.IsRange() ? !(question.from < question.below) : question.states > out.freeCells)
        return ExactResult::TooManyStates;
    if (!FieldFits(walls, opt.field))
        return ExactResult::BadField;
    try {
        CheckStop(opt.stop);
        const EngineChoice engine = ChooseEngine(question, walls.side, out.freeCells, opt.engine, opt.bSlices);
        PhaseClock clock;
        TimedEigensolver timed(eigensolver, clock);
        const auto analysis = PhaseClock::Clock::now();
        const PreparedProblem problem(walls, opt.field, engine.bSupernodal, opt.stop, &clock, opt.magnetic);
        clock.Add(PhaseClock::Analysis, analysis);
        // The ordering and the symbolic analysis take a second or two on the largest sides.
        CheckStop(opt.stop);
        // Only a certified answer reaches the states: on failure there are none to hand out.
        const ExactResult result = engine.bSliced
                                       ? SliceSpectrum(problem, question, engine.bDense, opt, timed, out)
                                       : SolvePlain(problem, question.states, engine.bDense, opt, timed, out);
        out.times = clock.Times();
        if (result != ExactResult::Ok)
            return result;
        // The plain solve's states go to the sink as one slice.
        if (!engine.bSliced && opt.sink) {
            if ((opt.start && !opt.start(out.states)) || !opt.sink(0, out.states, out.vectors.data()))
                return ExactResult::Stopped;
            if (!opt.bVectors)
                std::vector<double>().swap(out.vectors);
        }
    } catch (const std::bad_alloc&) {
        return Abandon(out, ExactResult::NoMemory);
    } catch (const StopRequest&) {
        return Abandon(out, ExactResult::Stopped);
    }
    return ExactResult::Ok;
}

} // namespace veltrim::detail
