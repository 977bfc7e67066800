// SPDX-License-Identifier: GPL-3.0-or-later
// The solves (lowest, below, between) and merge, which joins the results of slices.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "computation.h"
#include "types.h"

namespace pyveltrim {
namespace {

// Answers the three kinds of solve and joins finished results. Lowest, Below and Between each
// check their own question and hand it to Run, which checks threads and memory, solves inside a
// Computation and turns the spectrum into a PyResult with NumPy arrays. Merge solves nothing: it
// sorts its parts by lower end, leaves the checking to the library's Join, and then lays the
// parts' states one after another in the same order.
constexpr int kMaxLowest = 20000;

// None: the library's own budget; else bytes as an int, or a size such as "4G".
std::size_t MemoryOf(const py::object& memory)
{
    // Zero stands for "no budget given", so a number 0 from the caller must not get through as
    // one; the v > 0 test below sends it to the refusal.
    if (memory.is_none())
        return 0;
    std::size_t bytes = 0;
    if (py::isinstance<py::str>(memory)) {
        if (!veltrim::ParseMemorySize(memory.cast<std::string>(), bytes))
            Refuse(veltrim::Cause::BadQuestion, "memory must be a size such as '4G' or '4096M' (a whole number with K, "
                                                "M, G or T) or a number of bytes, not " +
                                                    py::repr(memory).cast<std::string>());
        return bytes;
    }
    // Python's bool is a subclass of int, so without the second test memory=True would pass as a
    // budget of one byte.
    if (py::isinstance<py::int_>(memory) && !py::isinstance<py::bool_>(memory)) {
        const long long v = memory.cast<long long>();
        if (v > 0)
            return std::size_t(v);
    }
    // Reached by zero, negative numbers, bools, floats and other types. Refuse never returns, so
    // no value is needed after it.
    Refuse(veltrim::Cause::BadQuestion, "memory must be a positive number of bytes or a size such as '4G', not " +
                                            py::repr(memory).cast<std::string>());
}

// The common path of the three solves, entered with the GIL held. Python objects are read before
// Perform and made after it; the lambda given to Perform works on C++ data and reports through the
// computation.
PyResult Run(const PyRegion& r, const veltrim::Question& question, const std::optional<int>& threads, bool vectors,
             const py::object& progress, const py::object& memory)
{
    CheckThreads(threads);
    const std::size_t budget = MemoryOf(memory);
    Computation computation(progress, g_computing);
    const bool bLowest = question.kind == veltrim::Question::Kind::Lowest;
    veltrim::SolveOptions options;
    options.vectors = vectors;
    options.memoryBytes = budget;
    options.stop = computation.Stop();
    // (levels found, levels sought): k for the K lowest; for a range, known once the
    // counts at its ends give it.
    options.progress = [&](const veltrim::Progress& p) {
        // For the lowest levels the total is k, and the count is capped at it: with k = 10 and 12
        // converged, (10, 10) is told. For a range, states stays 0 until the total is known, and
        // nothing is told before then.
        const int total = bLowest ? question.count : p.states;
        if (bLowest || p.states > 0)
            computation.Tell(std::min(p.converged, total), total);
    };
    veltrim::Spectrum s;
    computation.Perform([&] {
        // Done inside Perform because UseThreads wants the pool idle, and this is where the
        // computation has its turn. The new count stays in force for later computations.
        if (threads)
            veltrim::UseThreads(*threads);
        s = veltrim::Solve(r.region, question, options);
        const int n = int(s.energies.size());
        // Makes sure the last call shows a finished solve. A range without levels never passes the
        // p.states > 0 test above, so its (0, 0) comes from here.
        computation.Tell(bLowest ? question.count : n, bLowest ? question.count : n);
    });
    PyResult out;
    const py::ssize_t n = py::ssize_t(s.energies.size()), side = s.side;
    // The states are moved into the array's owner, not copied, as n blocks of side by side values.
    // Real and complex states sit in separate vectors, and IsComplex picks the one to take.
    if (vectors && s.IsComplex())
        out.states = OwnedArray(std::move(s.complexStates), {n, side, side});
    else if (vectors)
        out.states = OwnedArray(std::move(s.states), {n, side, side});
    else
        out.states = py::none();
    // A moved-from vector has no guaranteed content, so both are emptied explicitly. The spectrum
    // kept in a PyResult must carry no states: ReportOf and Merge copy it whole.
    s.states.clear();
    s.complexStates.clear();
    // The energies and residuals are copied first because OwnedArray takes over the vector it is
    // given, while the spectrum still needs its own for the report, len() and Merge.
    out.energies = OwnedArray(std::vector<double>(s.energies), {n});
    out.residuals = OwnedArray(std::vector<double>(s.residuals), {n});
    // Records the k asked for, or for a range the number of levels found: 37 levels below E give
    // 37.
    out.eigen = question.kind == veltrim::Question::Kind::Lowest ? question.count : int(n);
    out.potential = r.potential;
    // The facts of the field, and of the magnetic field below, are set only when the region has
    // one; otherwise the optional stays empty and passes on to the report that way.
    if (!r.region.Field().empty()) {
        veltrim::FieldFacts f;
        f.expression = r.expression;
        f.least = r.region.FieldLeast();
        f.largest = r.region.FieldLargest();
        f.hash = r.region.FieldHash();
        out.field = f;
    }
    if (r.region.IsMagnetic()) {
        veltrim::MagneticFacts m;
        m.flux = r.region.Flux();
        m.tubes = r.region.Tubes();
        m.hash = r.region.MagneticHash();
        out.magnetic = m;
    }
    // Moved last, since the arrays above are still made from s.
    out.spectrum = std::move(s);
    return out;
}

// Both bounds are inclusive: 20000 passes and 20001 is refused. The number of free cells is not
// compared with k here.
PyResult Lowest(const PyRegion& r, int k, const std::optional<int>& threads, bool vectors, const py::object& progress,
              const py::object& memory)
{
    // The command line's bound, so that a script asks no more than veltrim-batch takes.
    if (k < 1 || k > kMaxLowest)
        Refuse(veltrim::Cause::BadQuestion,
               "k must be at least 1 and at most " + std::to_string(kMaxLowest) + ", not " + std::to_string(k));
    return Run(r, veltrim::Question::Lowest(k), threads, vectors, progress, memory);
}

PyResult Below(const PyRegion& r, double energy, const std::optional<int>& threads, bool vectors,
               const py::object& progress, const py::object& memory)
{
    // Refuses NaN and both infinities.
    if (!std::isfinite(energy))
        Refuse(veltrim::Cause::BadQuestion, "the energy must be a finite number");
    return Run(r, veltrim::Question::Below(energy), threads, vectors, progress, memory);
}

PyResult Between(const PyRegion& r, double from, double below, const std::optional<int>& threads, bool vectors,
                 const py::object& progress, const py::object& memory)
{
    if (!std::isfinite(from) || !std::isfinite(below))
        Refuse(veltrim::Cause::BadQuestion, "the range's ends must be finite numbers");
    // Equal ends are refused too, as [2.0, 2.0) can hold no level. NaN cannot reach this test,
    // having been stopped above.
    if (!(below > from))
        Refuse(veltrim::Cause::BadQuestion, "the range [" + py::repr(py::float_(from)).cast<std::string>() + ", " +
                                                py::repr(py::float_(below)).cast<std::string>() +
                                                ") is empty: E1 must be above E0");
    return Run(r, veltrim::Question::Between(from, below), threads, vectors, progress, memory);
}

// Results of between() (or below()) joined as --merge joins slices' reports: in order of
// their lower ends, whatever the order given, each held against itself first. The slice a
// fault names is its place in the list given.
PyResult Merge(const std::vector<const PyResult*>& parts)
{
    // Later code takes order.front(), which needs at least one part.
    if (parts.empty())
        Refuse(veltrim::Cause::BadQuestion, "merge needs at least one result to join");
    // Places are sorted rather than the parts themselves, so that a place in sorted order can be
    // turned back into the caller's.
    std::vector<std::size_t> order(parts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // A slice from the bottom has minus infinity as its lower end and so comes first. Parts
    // starting at 5, minus infinity and 2 give the order 1, 2, 0. Equal lower ends keep the order
    // given.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return parts[a]->spectrum.range.from < parts[b]->spectrum.range.from;
    });
    std::vector<veltrim::Spectrum> slices;
    // Copied, because the parts belong to the caller and must stay as they are; without states in
    // them the copies are small.
    for (const std::size_t i : order)
        slices.push_back(parts[i]->spectrum);
    PyResult out;
    try {
        out.spectrum = veltrim::Join(slices);
    } catch (const veltrim::Error& e) {
        // Join numbers the slices as sorted, and order leads back to the list given: with the
        // order 1, 2, 0, a fault in slice 0 is reported as part 1. A value at or past the number
        // of parts is passed on unchanged.
        const std::size_t at = std::size_t(e.Value());
        throw veltrim::Error(e.WhatCause(), e.Detail(), e.Subject(), at < order.size() ? double(order[at]) : e.Value());
    }
    // The part with the lowest lower end, not necessarily the first in the list. Its potential and
    // fields can stand for the whole once Join has accepted the parts as one region's.
    const PyResult& first = *parts[order.front()];
    const py::ssize_t n = py::ssize_t(out.spectrum.energies.size()), side = out.spectrum.side;
    // A single part without states leaves the joined result without them.
    const bool bStates = std::all_of(parts.begin(), parts.end(), [](const PyResult* p) { return !p->states.is_none(); });
    // Join has seen them all of one magnetic field: complex states all, or real.
    const auto joined = [&](auto zero) {
        using T = decltype(zero);
        // Sized from the joined spectrum, so the copies below fit only because the parts' level
        // counts add up to n. Parts of 3 and 4 levels at side 100 fill 70000 values, the second
        // starting at 30000.
        std::vector<T> states(std::size_t(n) * std::size_t(side) * std::size_t(side));
        T* to = states.data();
        for (const std::size_t i : order) {
            // Gives a contiguous row-major view for the flat copy. An array already of this type
            // and layout is shared, not duplicated.
            const py::array_t<T, py::array::c_style | py::array::forcecast> a(parts[i]->states);
            to = std::copy(a.data(), a.data() + a.size(), to);
        }
        return OwnedArray(std::move(states), {n, side, side});
    };
    if (bStates && out.spectrum.IsComplex()) {
        out.states = joined(std::complex<double>());
    } else if (bStates) {
        out.states = joined(0.0);
    } else {
        out.states = py::none();
    }
    out.energies = OwnedArray(std::vector<double>(out.spectrum.energies), {n});
    out.residuals = OwnedArray(std::vector<double>(out.spectrum.residuals), {n});
    // Counts the levels found, as Run does for a range.
    out.eigen = int(n);
    out.potential = first.potential;
    out.field = first.field;
    out.magnetic = first.magnetic;
    return out;
}

} // namespace

// The py::arg names match the C++ parameters by position, so the two lists must change together.
// The defaults differ: lowest returns states unless told not to, while below and between return
// them only on request.
void AddSolves(py::module_& m)
{
    m.def("lowest", &Lowest, py::arg("region"), py::arg("k"), py::arg("threads") = py::none(),
          py::arg("vectors") = true, py::arg("progress") = py::none(), py::arg("memory") = py::none(),
          R"(The k lowest levels of the region, certified, and their states unless vectors=False.
threads: worker threads for this and later computations (0: one per hardware thread);
    None leaves the pool as it is.
memory: the bytes that slices of many levels solved side by side may take, as an int or a
    size with its binary unit such as '4G' or '4096M' (veltrim-batch's --memory); None: 4 GiB.
    The answer is the same for any budget; one too small for a single slice raises
    MemoryError saying the least that would do, before anything is computed.
progress: None, or a callable progress(done, total) told how far the solve is: done levels
    converged of total = k, 0 while the first factorisation runs; done never goes back, and
    a solve that ends well last tells (k, k). It is called from the computing thread (not
    the caller's) with the GIL held for that call alone; an exception raised in it stops
    the computation, which then raises that exception.
The interpreter is free while it computes (the GIL is released); computations from several
threads take turns. Ctrl-C (KeyboardInterrupt) stops the computation within about a second
and raises KeyboardInterrupt; nothing of it is kept and the module works on as before.
Raises ValueError for k < 1, k above 20000 or above the free cells, NoCertificate when no
certified answer exists, TypeError for a progress that is not callable.)");
    m.def("below", &Below, py::arg("region"), py::arg("E"), py::arg("threads") = py::none(),
          py::arg("vectors") = false, py::arg("progress") = py::none(), py::arg("memory") = py::none(),
          R"(Every level below the energy E, certified; the states only with vectors=True.
progress: as for lowest, with total the levels below E, known by their count once the
    range's ends are factorised (no call before), and done the levels found as the spectrum's
    slices are done; a solve that ends well last tells (total, total), (0, 0) for none.
threads, memory, Ctrl-C as for lowest. Raises ValueError for an E that is not finite, NoCertificate
when no certified answer exists.)");
    m.def("between", &Between, py::arg("region"), py::arg("E0"), py::arg("E1"), py::arg("threads") = py::none(),
          py::arg("vectors") = false, py::arg("progress") = py::none(), py::arg("memory") = py::none(),
          R"(Every level in [E0, E1), certified; the states only with vectors=True.
progress as for below, with total the levels in [E0, E1).
threads, memory, Ctrl-C as for lowest. Raises ValueError unless E0 < E1 are finite, NoCertificate when
no certified answer exists.)");
    m.def("merge", &Merge, py::arg("parts"),
          R"(Results of between() (and below(), the bottom slice) of one region joined into one result over
the whole range, checked as veltrim-batch --merge checks slices' reports: each part is first
held against itself (its certificate holds, its levels ascend inside its range, as many as
its counts say, it is of the first part's region: walls, potential and magnetic field), then the parts, in
order of their lower ends whatever the order given, must meet end to end with the same
count of levels below each end they share. The states are joined too when every part has
them (vectors=True), else states is None. Raises ValueError with the cause for parts that
leave a gap, overlap, come from different regions or do not prove themselves (a part is
named by its place in the list given).)");
}

} // namespace pyveltrim
