// SPDX-License-Identifier: GPL-3.0-or-later
// The Python module veltrim._veltrim, on the library's public headers alone.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "computation.h"
#include "veltrim/veltrim.h"

namespace py = pybind11;

namespace {

// The worker pool is one for the process and UseThreads wants it idle, so computations
// from several Python threads take turns; the GIL is not held while one waits.
std::mutex g_computing;

// Null until the module's initialisation creates the type. It is a bare pointer at namespace scope
// because Translate is called from a translator that captures nothing and has no module at hand.
PyObject* g_noCertificate = nullptr;

// Inclusive: Lowest takes k = 20000 and refuses 20001.
constexpr int kMaxLowest = 20000;

// A NumPy array that owns the vector's memory: the vector is moved, never copied.
template <typename T>
py::array OwnedArray(std::vector<T>&& values, std::vector<py::ssize_t> shape)
{
    // The vector goes to the heap so that its buffer outlives this call. The capsule deletes it
    // when the capsule's last reference goes, and the array keeps the capsule as its base, so
    // slices and views taken in Python keep the memory alive too. The caller's shape must multiply
    // out to the vector's size.
    auto* owner = new std::vector<T>(std::move(values));
    py::capsule free(owner, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>(std::move(shape), owner->data(), free);
}

// Call it with errno still as the failed call left it, since a library call in between may
// overwrite it. The path becomes the exception's filename attribute.
void RaiseFromErrno(const std::string& path)
{
    // OSError picks its subclass (FileNotFoundError, PermissionError, ...) from errno.
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    // The C++ exception picks up the Python error just set and carries it through the C++ frames
    // back to pybind11, which restores it for the caller.
    throw py::error_already_set();
}

void Translate(const veltrim::Error& e)
{
    const std::string text = veltrim::Describe(e);
    // NotConverged and Stopped keep this type. A Stopped that follows Ctrl-C or a failing progress
    // callable does not get here, since Computation::Perform rethrows the Python exception first.
    PyObject* type = PyExc_RuntimeError;
    switch (e.WhatCause()) {
    case veltrim::Cause::BadSide:
    case veltrim::Cause::BadWalls:
    case veltrim::Cause::BadField:
    case veltrim::Cause::BadFormula:
    case veltrim::Cause::FieldNotFinite:
    case veltrim::Cause::BadPicture:
    case veltrim::Cause::BmpRefused:
    case veltrim::Cause::BadQuestion:
    case veltrim::Cause::TooManyStates:
    case veltrim::Cause::NoFreeCell:
    case veltrim::Cause::BadPacket:
    case veltrim::Cause::BadState:
    case veltrim::Cause::SlicesOverlap:
    case veltrim::Cause::SlicesApart:
    case veltrim::Cause::CountsDiffer:
    case veltrim::Cause::SliceNotHeld:
    case veltrim::Cause::SliceNotRange:
    case veltrim::Cause::LevelsUnsorted:
    case veltrim::Cause::LevelOutside:
    case veltrim::Cause::LevelsMiscounted:
    case veltrim::Cause::LevelsMismatched:
    case veltrim::Cause::ProofMismatched:
    case veltrim::Cause::OtherRegion:
    case veltrim::Cause::CountDisproved:
    case veltrim::Cause::LevelDisproved:
    case veltrim::Cause::BadFile:
    case veltrim::Cause::BadShape:
        type = PyExc_ValueError;
        break;
    // These carry Describe's text alone, without an errno, so Python does not pick a subclass as
    // it does for the errors RaiseFromErrno sets.
    case veltrim::Cause::CannotRead:
    case veltrim::Cause::CannotWrite:
        type = PyExc_OSError;
        break;
    case veltrim::Cause::NoMemory:
        type = PyExc_MemoryError;
        break;
    case veltrim::Cause::NoCertificate:
        type = g_noCertificate;
        break;
    case veltrim::Cause::NotConverged:
    case veltrim::Cause::Stopped:
        break;
    }
    PyErr_SetString(type, text.c_str());
}

// Throwing the library's own error type sends a refusal made here through Describe and Translate,
// so it gets its wording and its Python type the same way as an error raised by the engine.
[[noreturn]] void Refuse(veltrim::Cause cause, const std::string& detail, const std::string& subject = {},
                         double value = 0.0)
{
    throw veltrim::Error(cause, detail, subject, value);
}

// Used for arrays just found to have the wrong shape, so it works for any number of dimensions.
// The single dimension is a case of its own because Python writes (5,) for it, where (3, 4) has no
// trailing comma.
std::string ShapeText(const py::array& a)
{
    std::string s = "an array of shape (";
    for (py::ssize_t d = 0; d < a.ndim(); ++d) {
        if (d > 0)
            s.append(", ");
        s.append(std::to_string(a.shape(d)));
    }
    s.append(a.ndim() == 1 ? ",)" : ")");
    return s;
}

// A region as Python holds it: fixed once made, so that a running solve reads it
// without the GIL and a view of its walls or field never goes stale.
struct PyRegion {
    veltrim::Region region;
    std::string potential;  // the BMP the walls came from, as given; empty: an array
    std::string expression; // the formula of the field, if any
    int freeCells = 0;
};

using Walls = py::array_t<bool, py::array::c_style | py::array::forcecast>;
using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Complexes = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>;

// The common end of the three ways to make a region: base arrives with its walls, gains its field,
// and has its free cells counted once for later reading.
PyRegion MakeRegion(veltrim::Region base, std::string potential, const std::optional<Doubles>& field,
                    const std::optional<std::string>& expression)
{
    const int n = base.Side();
    // The shape is refused before the formula is evaluated and before data() is read as one run of
    // n * n doubles. Doubles is C-contiguous by its flags, so a transposed or strided array has
    // already been copied into row order.
    if (field) {
        if (field->ndim() != 2 || field->shape(0) != n || field->shape(1) != n)
            Refuse(veltrim::Cause::BadField, ShapeText(*field) + " for a side of " + std::to_string(n));
    }
    // The formula first and the array added to it, as the command line adds --field to
    // --field-expr, so that the sums have the same bits.
    if (expression)
        base.AddFieldFormula(*expression);
    if (field) {
        const double* v = field->data();
        base.AddField(std::vector<double>(v, v + std::size_t(n) * n));
    }
    // The count starts at 0 because base is being moved into the struct; it is then taken from
    // r.region, not from the emptied base.
    PyRegion r{std::move(base), std::move(potential), expression.value_or(""), 0};
    r.freeCells = r.region.FreeCells();
    return r;
}

PyRegion RegionOfWalls(const Walls& walls, const std::optional<Doubles>& field,
                       const std::optional<std::string>& expression)
{
    if (walls.ndim() != 2 || walls.shape(0) != walls.shape(1))
        Refuse(veltrim::Cause::BadWalls, ShapeText(walls) + ", not a square");
    const py::ssize_t n = walls.shape(0);
    // Checked while n is still a py::ssize_t, so that the narrowing to int and the product n * n
    // below stay in range: at the documented limit of 2048 the product is 4194304.
    if (n < veltrim::kMinSide || n > veltrim::kMaxSide)
        Refuse(veltrim::Cause::BadSide, {}, {}, double(n));
    // The conversion to bool has already turned a nonzero entry into true, so the bytes copied
    // from here are 0 or 1 whatever numbers the caller's array held.
    const bool* w = walls.data();
    std::vector<std::uint8_t> cells(w, w + n * n);
    return MakeRegion(veltrim::Region(int(n), std::move(cells)), {}, field, expression);
}

PyRegion EmptyRegion(int side, const std::optional<Doubles>& field, const std::optional<std::string>& expression)
{
    return MakeRegion(veltrim::Region(side), {}, field, expression);
}

PyRegion RegionOfBmp(const std::string& path, int side, const std::optional<Doubles>& field,
                     const std::optional<std::string>& expression)
{
    // The side is checked before the file is touched, so a bad side is what gets reported when the
    // path is wrong as well.
    if (side < veltrim::kMinSide || side > veltrim::kMaxSide)
        Refuse(veltrim::Cause::BadSide, {}, {}, side);
    // The reader says only that it cannot read; Python tells a missing file from the rest.
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        RaiseFromErrno(path);
    // A folder opens but does not read (EISDIR).
    errno = 0;
    // An empty file also gives EOF, but without ferror, so it passes this test and is left to the
    // BMP reader to judge; a failed read is what counts as unread.
    const bool unread = std::fgetc(fp) == EOF && std::ferror(fp);
    // Saved at once because fclose may change errno; it is put back before RaiseFromErrno reads
    // it.
    const int why = errno;
    std::fclose(fp);
    if (unread) {
        errno = why;
        RaiseFromErrno(path);
    }
    // The path serves twice: the reader opens the file again by it, and the region keeps it as
    // given for the report.
    return MakeRegion(veltrim::Region::FromBmp(path, side), path, field, expression);
}

// A read-only view of the region's memory that keeps the Python region alive.
template <typename T, typename S>
py::array View(const std::vector<S>& values, int side, py::handle owner)
{
    // The walls are stored as std::uint8_t and shown as NumPy bool. The cast below leaves the
    // memory as it is, so both types must have the same size for the elements to line up.
    static_assert(sizeof(T) == sizeof(S));
    // Empty strides mean C order, row by row. Passing owner as the base makes NumPy refer to this
    // memory and hold a reference to owner, instead of copying the data.
    py::array a(py::dtype::of<T>(), {py::ssize_t(side), py::ssize_t(side)}, {},
                reinterpret_cast<const T*>(values.data()), owner);
    // Without this a script could write through the view into the region, and move a wall after
    // the free cells have been counted.
    a.attr("flags").attr("writeable") = false;
    return a;
}

// The region is not used: the unit depends on the physical length of the side and on the mass
// alone. The parameter is there because this is bound as a method of Region.
double UnitMev(const PyRegion&, const py::object& length, double mass)
{
    double metres = 0.0;
    if (py::isinstance<py::str>(length)) {
        const std::string text = length.cast<std::string>();
        if (!veltrim::ParseLength(text, metres))
            throw py::value_error("'" + text + "' is not a positive length (such as 20nm, 0.5um, 35Å or 2e-8m)");
    } else {
        metres = length.cast<double>();
        // Written as !(metres > 0.0) so that NaN, for which the comparison is false, is refused
        // along with zero and negative numbers; isfinite then catches infinity.
        if (!(metres > 0.0) || !std::isfinite(metres))
            throw py::value_error("the length must be a positive number of metres");
    }
    if (!(mass > 0.0) || !std::isfinite(mass))
        throw py::value_error("the mass must be a positive number of electron masses");
    return veltrim::UnitInMilliElectronVolts(metres, mass);
}

// What a solve gives, with what its report needs of the region and the question.
struct PyResult {
    // Kept for ReportOf, Merge and pickling. The arrays below are separate copies of its energies
    // and residuals, so a script that writes into them does not change the report.
    veltrim::Spectrum spectrum; // without its states
    py::object states;          // float64 (n, N, N), or None
    py::array energies, residuals;
    // The k asked for by lowest; for a range or a merged result, the number of levels found.
    int eigen = 0;
    std::string potential;
    // Empty when the region has no field, so that the report can tell no potential from one that
    // is zero.
    std::optional<veltrim::FieldFacts> field;
    // The result keeps no reference to its region; StatisticsOfResult compares this hash with the
    // region it is given.
    std::string wallsHash;
};

// Checks the count and changes nothing. UseThreads is called later, inside the work that Perform
// runs, because the pool must be idle when it is resized. Refusing here spares the caller a wait
// for its turn before it learns of a bad count.
void SetThreads(const std::optional<int>& threads)
{
    if (!threads)
        return;
    if (*threads < 0 || *threads > veltrim::kMaxThreads)
        throw py::value_error("threads must be from 0 (one for each hardware thread) to " +
                              std::to_string(veltrim::kMaxThreads) + ", not " + std::to_string(*threads));
}

// The common path of lowest, below and between. The work runs on Computation's own thread and
// captures locals by reference, which holds because Perform joins that thread before it returns or
// throws. An exception leaves before the result is filled, so Python gets a whole result or none.
PyResult Run(const PyRegion& r, const veltrim::Question& question, const std::optional<int>& threads, bool vectors,
             const py::object& progress)
{
    SetThreads(threads);
    Computation computation(progress, g_computing);
    const bool bLowest = question.kind == veltrim::Question::Kind::Lowest;
    veltrim::SolveOptions options;
    options.vectors = vectors;
    // Points into computation, which must therefore outlive the solve. The flag is raised by
    // Ctrl-C or by an exception in the progress callable.
    options.stop = computation.Stop();
    // (levels found, levels sought): k for the K lowest; for a range, known once the
    // counts at its ends give it.
    options.progress = [&](const veltrim::Progress& p) {
        // The min below holds done to total: with k = 10 and 12 levels converged it tells (10,
        // 10), and the closing call after the solve, being the same pair, is not passed on again.
        // For a range nothing is told while p.states is still 0.
        const int total = bLowest ? question.count : p.states;
        if (bLowest || p.states > 0)
            computation.Tell(std::min(p.converged, total), total);
    };
    veltrim::Spectrum s;
    computation.Perform([&] {
        // Done inside the work, where the turn is already held and no other computation uses the
        // pool. Without a count the pool stays at the size the last call left it.
        if (threads)
            veltrim::UseThreads(*threads);
        s = veltrim::Solve(r.region, question, options);
        const int n = int(s.energies.size());
        // Closes the progress with (k, k), or (n, n) for a range, even if the solver's last report
        // fell short of it. A range without levels tells (0, 0), which gets through because Tell's
        // last pair starts as (-1, -1).
        computation.Tell(bLowest ? question.count : n, bLowest ? question.count : n);
    });
    PyResult out;
    // Both sizes are read before s is taken apart by the moves below.
    const py::ssize_t n = py::ssize_t(s.energies.size()), side = s.side;
    // Moved because the states can be large: 100 of them on a side of 512 take 100 * 262144 * 8
    // bytes, about 210 MB.
    if (vectors)
        out.states = OwnedArray(std::move(s.states), {n, side, side});
    else
        out.states = py::none();
    // A moved-from vector is valid but its content is unspecified; clearing it makes sure that the
    // stored spectrum carries no states.
    s.states.clear();
    out.energies = OwnedArray(std::vector<double>(s.energies), {n});
    out.residuals = OwnedArray(std::vector<double>(s.residuals), {n});
    out.eigen = question.kind == veltrim::Question::Kind::Lowest ? question.count : int(n);
    out.potential = r.potential;
    // These facts are copied out of the region, so the result can still write its report after the
    // region is gone.
    if (!r.region.Field().empty()) {
        veltrim::FieldFacts f;
        f.expression = r.expression;
        f.least = r.region.FieldLeast();
        f.largest = r.region.FieldLargest();
        f.hash = r.region.FieldHash();
        out.field = f;
    }
    out.wallsHash = r.region.WallsHash();
    out.spectrum = std::move(s);
    return out;
}

PyResult Lowest(const PyRegion& r, int k, const std::optional<int>& threads, bool vectors, const py::object& progress)
{
    // The command line's bound, so that a script asks no more than veltrim-batch takes.
    if (k < 1 || k > kMaxLowest)
        Refuse(veltrim::Cause::BadQuestion,
               "k must be at least 1 and at most " + std::to_string(kMaxLowest) + ", not " + std::to_string(k));
    return Run(r, veltrim::Question::Lowest(k), threads, vectors, progress);
}

PyResult Below(const PyRegion& r, double energy, const std::optional<int>& threads, bool vectors,
               const py::object& progress)
{
    if (!std::isfinite(energy))
        Refuse(veltrim::Cause::BadQuestion, "the energy must be a finite number");
    return Run(r, veltrim::Question::Below(energy), threads, vectors, progress);
}

PyResult Between(const PyRegion& r, double from, double below, const std::optional<int>& threads, bool vectors,
                 const py::object& progress)
{
    if (!std::isfinite(from) || !std::isfinite(below))
        Refuse(veltrim::Cause::BadQuestion, "the range's ends must be finite numbers");
    // The range is half-open, so equal ends hold no level: between(5, 5) is refused as [5.0, 5.0).
    // Python's repr writes the shortest digits that read back as the same number, where
    // std::to_string would cut the ends to six decimals and could show two different ones as
    // equal.
    if (!(below > from))
        Refuse(veltrim::Cause::BadQuestion, "the range [" + py::repr(py::float_(from)).cast<std::string>() + ", " +
                                                py::repr(py::float_(below)).cast<std::string>() +
                                                ") is empty: E1 must be above E0");
    return Run(r, veltrim::Question::Between(from, below), threads, vectors, progress);
}

// Results of between() (or below()) joined as --merge joins slices' reports: in order of
// their lower ends, whatever the order given, each held against itself first. The slice a
// fault names is its place in the list given.
PyResult Merge(const std::vector<const PyResult*>& parts)
{
    // Must come before order.front() below, which has no meaning for an empty list.
    if (parts.empty())
        Refuse(veltrim::Cause::BadQuestion, "merge needs at least one result to join");
    // Maps a sorted place to a place in the caller's list. Parts with lower ends 10, 0 and 4 give
    // {1, 2, 0}. The sort is stable, so parts with equal lower ends stay in the order given.
    std::vector<std::size_t> order(parts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return parts[a]->spectrum.range.from < parts[b]->spectrum.range.from;
    });
    // Join gets copies, since the parts belong to Python. They stay light because a result's
    // spectrum holds no states.
    std::vector<veltrim::Spectrum> slices;
    for (const std::size_t i : order)
        slices.push_back(parts[i]->spectrum);
    PyResult out;
    try {
        out.spectrum = veltrim::Join(slices);
    } catch (const veltrim::Error& e) {
        // Join counts in sorted order, so a fault's place is turned back into the caller's: with
        // order {1, 2, 0}, a fault at slice 2 is reported at 0. A value that is not a place in the
        // list is passed on as it came.
        const std::size_t at = std::size_t(e.Value());
        throw veltrim::Error(e.WhatCause(), e.Detail(), e.Subject(), at < order.size() ? double(order[at]) : e.Value());
    }
    // The part with the lowest lower end, which need not be the first one given. Its potential,
    // field and walls' hash stand for the joined result, as the parts have to be of one region.
    const PyResult& first = *parts[order.front()];
    const py::ssize_t n = py::ssize_t(out.spectrum.energies.size()), side = out.spectrum.side;
    // The joined array must hold one state for each level, so a single part without vectors is
    // enough to make states None.
    const bool bStates = std::all_of(parts.begin(), parts.end(), [](const PyResult* p) { return !p->states.is_none(); });
    if (bStates) {
        // Relies on Join having accepted the parts: their state arrays together must hold exactly
        // n * side * side numbers, or the copy below would not fit.
        std::vector<double> states(std::size_t(n) * std::size_t(side) * std::size_t(side));
        double* to = states.data();
        for (const std::size_t i : order) {
            // A flat copy needs contiguous data in C order, which this type guarantees. After each
            // part, to stands where the next one begins, so the states follow the same sorted
            // order as the energies.
            const py::array_t<double, py::array::c_style | py::array::forcecast> a(parts[i]->states);
            to = std::copy(a.data(), a.data() + a.size(), to);
        }
        out.states = OwnedArray(std::move(states), {n, side, side});
    } else {
        out.states = py::none();
    }
    out.energies = OwnedArray(std::vector<double>(out.spectrum.energies), {n});
    out.residuals = OwnedArray(std::vector<double>(out.spectrum.residuals), {n});
    out.eigen = int(n);
    out.potential = first.potential;
    out.field = first.field;
    out.wallsHash = first.wallsHash;
    return out;
}

// Builds a new dict at each reading, so a script that changes it does not change the result.
py::dict CertificateOf(const PyResult& res)
{
    const veltrim::Certificate& c = res.spectrum.certificate;
    py::dict d;
    d["shift"] = c.shift;
    d["count_below"] = c.countBelow;
    d["levels_below"] = c.levelsBelow;
    d["holds"] = c.holds;
    d["margin"] = c.margin;
    d["level_copies"] = c.levelCopies;
    d["copies_beyond"] = c.copiesBeyond;
    return d;
}

py::dict RangeOf(const PyResult& res)
{
    const veltrim::Range& g = res.spectrum.range;
    py::dict d;
    // A range open at the bottom starts at minus infinity and is shown as None; a finite end stays
    // a float. Both arms are made py::object because the conditional needs one common type.
    d["from"] = std::isinf(g.from) && g.from < 0 ? py::object(py::none()) : py::object(py::float_(g.from));
    d["below"] = g.below;
    d["count_from"] = g.countFrom;
    d["count_below"] = g.countBelow;
    d["complete"] = g.complete;
    return d;
}

// The common source of JsonOf and StatisticsOfResult. It copies the spectrum and leaves the
// statistics unset; StatisticsOfResult fills them in on the copy it receives, so the result itself
// stays as it was.
veltrim::Report ReportOf(const PyResult& res)
{
    veltrim::Report report;
    report.side = res.spectrum.side;
    report.eigen = res.eigen;
    report.potential = res.potential;
    report.field = res.field;
    report.exact = res.spectrum;
    report.wallsHash = res.wallsHash;
    return report;
}

std::string JsonOf(const PyResult& res)
{
    return veltrim::ReportJson(ReportOf(res));
}

py::array Packet(const PyRegion& r, double x0, double y0, double kx, double ky, double sigma)
{
    // The braces fill the packet's parameters by position: centre, wave numbers, then width. It
    // runs on the calling thread with the GIL held, without a Computation.
    veltrim::WaveFunction psi = veltrim::MakePacket(r.region, {x0, y0, kx, ky, sigma});
    const py::ssize_t n = r.region.Side();
    return OwnedArray(std::move(psi), {n, n});
}

// Times spaced by one step from 0 (as numpy.linspace(0, T, F + 1) gives them) are
// stepped by T / F, the step veltrim-batch --evolve takes, so that the frames have its
// bits; other times are reached one difference after the other.
bool EvenSteps(const std::vector<double>& times, double& step)
{
    // Wraps round for an empty list, but the size test that follows returns before f is used.
    const std::size_t f = times.size() - 1;
    if (times.size() < 2 || times[0] != 0.0)
        return false;
    step = times.back() / double(f);
    // The last time is 0 here, which would make the tolerance below 0 as well. EvolvePacket then
    // goes by differences, and takes no step for a time it already stands at.
    if (step == 0.0)
        return false;
    // Each time must lie on the grid to within 1e-12 of the last one, which leaves room for the
    // rounding of linspace. The times 0, 0.5, 1 have the step 0.5 and pass; 0, 0.4, 1 are off by
    // 0.1 in the middle and fail.
    for (std::size_t k = 1; k < times.size(); ++k)
        if (std::abs(times[k] - double(k) * step) > 1e-12 * std::abs(times.back()))
            return false;
    return true;
}

py::array EvolvePacket(const PyRegion& r, const Complexes& psi0, const Doubles& times,
                       const std::optional<int>& threads, const py::object& progress)
{
    const int n = r.region.Side();
    if (psi0.ndim() != 2 || psi0.shape(0) != n || psi0.shape(1) != n)
        Refuse(veltrim::Cause::BadState, ShapeText(psi0) + " for a side of " + std::to_string(n));
    if (times.ndim() != 1)
        throw py::value_error("times must be a 1-D sequence, not " + ShapeText(times));
    // The times, like psi0 below, are copied while the GIL is held. Once Perform releases it,
    // another Python thread could write into the caller's arrays during the motion.
    const std::vector<double> t(times.data(), times.data() + times.shape(0));
    for (const double v : t)
        if (!std::isfinite(v))
            throw py::value_error("every time must be a finite number");
    SetThreads(threads);
    const std::complex<double>* p = psi0.data();
    const veltrim::WaveFunction start(p, p + std::size_t(n) * n);
    const std::size_t cells = std::size_t(n) * n;
    // All frames are allocated before the motion starts, at 16 bytes a cell: 101 frames on a side
    // of 256 take about 106 MB. An empty list of times ends as an array of shape (0, n, n).
    std::vector<std::complex<double>> frames(t.size() * cells);
    Computation computation(progress, g_computing);
    computation.Perform([&] {
        if (threads)
            veltrim::UseThreads(*threads);
        // Built after UseThreads, on the computing thread. StopOn has to come before the first
        // Advance, or a stop could not reach that step.
        veltrim::Motion motion(r.region, start);
        motion.StopOn(computation.Stop());
        double step = 0.0;
        const bool even = EvenSteps(t, step);
        for (std::size_t k = 0; k < t.size(); ++k) {
            if (even) {
                // Frame 0 is the state at time 0, so the first step is taken for k = 1, and f
                // steps give f + 1 frames.
                if (k > 0)
                    motion.Advance(step);
            } else if (t[k] != motion.Time()) {
                // The difference is taken from the motion's own clock, which also serves the first
                // frame, where there is no t[k - 1]. It is negative for a time earlier than the
                // one before; a repeated time skips the step and gives the same state again.
                motion.Advance(t[k] - motion.Time());
            }
            const veltrim::WaveFunction psi = motion.State();
            // Frame k begins at k * n * n: on a side of 64, frame 3 begins at 12288. This matches
            // the (frame, row, column) shape given to the array at the end.
            std::copy(psi.begin(), psi.end(), frames.begin() + std::ptrdiff_t(k * cells));
            computation.Tell(int(k) + 1, int(t.size()));
        }
    });
    return OwnedArray(std::move(frames), {py::ssize_t(t.size()), n, n});
}

// The level statistics of a result, as the "statistics" object of its report: the report
// writes them, so the dict has the keys and the digits of veltrim-batch --statistics.
py::object StatisticsOfResult(const PyResult& res, const PyRegion& r)
{
    // The levels come from the result and the shape from the region, so the two must be of the
    // same walls for the statistics to mean anything.
    if (r.region.WallsHash() != res.wallsHash)
        Refuse(veltrim::Cause::BadQuestion, "the result is of other walls than the region's");
    veltrim::Report report = ReportOf(res);
    {
        // The GIL is given up before the turn is awaited: the computation that holds the turn may
        // need the GIL for its progress callable, and waiting with it held would block both for
        // good. Leaving the block undoes the two in reverse, the turn first, and only then takes
        // the GIL back.
        py::gil_scoped_release free;
        std::lock_guard<std::mutex> turn(g_computing);
        report.statistics = veltrim::LevelStatisticsOf(res.spectrum, r.region);
    }
    // Back under the GIL, which the Python calls here need.
    return py::module_::import("json").attr("loads")(veltrim::ReportJson(report))["statistics"];
}

// Pickles: every number as its bytes, so that what is shipped comes back with the same
// bits; the states go as NumPy's own pickle.
py::bytes BytesOf(const std::vector<double>& v)
{
    // Eight bytes for each number, so three levels make 24 bytes. No decimal text is formed, so
    // nothing is rounded; the bytes are in the machine's own order.
    return py::bytes(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double));
}

[[noreturn]] void NotAPickle(const char* what)
{
    throw py::value_error(std::string("not a pickled veltrim.") + what);
}

std::vector<double> DoublesOf(const py::handle& h, const char* what)
{
    const std::string b = h.cast<py::bytes>();
    // Twenty bytes, for instance, are no whole number of doubles: the division below would give 2,
    // and memcpy would then write 4 bytes past the vector.
    if (b.size() % sizeof(double) != 0)
        NotAPickle(what);
    std::vector<double> v(b.size() / sizeof(double));
    // Copied bytewise because the string's buffer need not be aligned for double.
    std::memcpy(v.data(), b.data(), b.size());
    return v;
}

py::tuple RegionState(const PyRegion& r)
{
    const std::vector<std::uint8_t>& w = r.region.Walls();
    py::object field = py::none();
    if (!r.region.Field().empty())
        field = BytesOf(r.region.Field());
    // RegionOfState reads these by position, so their order and number must match it. The count of
    // free cells is left out because it is taken again there.
    return py::make_tuple(r.region.Side(), py::bytes(reinterpret_cast<const char*>(w.data()), w.size()), field,
                          r.potential, r.expression);
}

PyRegion RegionOfState(const py::tuple& t)
{
    if (t.size() != 5)
        NotAPickle("Region");
    const int side = t[0].cast<int>();
    const std::string w = t[1].cast<py::bytes>();
    // The side's range is tested first, so the product is formed from a positive, bounded side.
    // The walls must then be exactly side * side bytes, 4096 for a side of 64.
    if (side < veltrim::kMinSide || side > veltrim::kMaxSide || w.size() != std::size_t(side) * side)
        NotAPickle("Region");
    veltrim::Region region(side, std::vector<std::uint8_t>(w.begin(), w.end()));
    // The field was summed onto zeros when it was made: summed onto zeros again, it has its bits.
    if (!t[2].is_none())
        region.AddField(DoublesOf(t[2], "Region"));
    // The formula comes back as text only. Its values are already part of the shipped field, so
    // evaluating it again would add them twice.
    PyRegion r{std::move(region), t[3].cast<std::string>(), t[4].cast<std::string>(), 0};
    r.freeCells = r.region.FreeCells();
    return r;
}

py::tuple ResultState(const PyResult& res)
{
    const veltrim::Spectrum& s = res.spectrum;
    const veltrim::Certificate& c = s.certificate;
    const veltrim::Range& g = s.range;
    py::list slices;
    for (const veltrim::Slice& x : s.slices)
        slices.append(py::make_tuple(x.from, x.below, x.countFrom, x.countBelow, x.levels, x.margin, x.clearance,
                                     x.holds));
    py::object field = py::none();
    if (res.field)
        field = py::make_tuple(res.field->expression, res.field->picture, res.field->vMax, res.field->least,
                               res.field->largest, res.field->hash);
    // Six items outside and twelve in the first of them, the counts ResultOfState tests: an item
    // added here must be added there and the count raised. The states go as the Python array,
    // beside a spectrum that holds none.
    return py::make_tuple(
        py::make_tuple(s.side, s.freeCells, BytesOf(s.energies), BytesOf(s.eigenvalues), BytesOf(s.residuals),
                       py::make_tuple(c.shift, c.countBelow, c.levelsBelow, c.holds, c.margin, c.levelCopies,
                                      c.copiesBeyond),
                       py::make_tuple(g.from, g.below, g.countFrom, g.countBelow, g.complete), slices, s.solves,
                       s.factorisations, s.wallsHash, s.fieldHash),
        res.states, res.eigen, res.potential, field, res.wallsHash);
}

PyResult ResultOfState(const py::tuple& t)
{
    // The outer size is tested first, so that t[0] exists when its length is taken.
    if (t.size() != 6 || py::len(t[0]) != 12)
        NotAPickle("Result");
    const py::tuple st = t[0];
    PyResult res;
    veltrim::Spectrum& s = res.spectrum;
    s.side = st[0].cast<int>();
    s.freeCells = st[1].cast<int>();
    s.energies = DoublesOf(st[2], "Result");
    s.eigenvalues = DoublesOf(st[3], "Result");
    s.residuals = DoublesOf(st[4], "Result");
    const std::size_t n = s.energies.size();
    // The three lists run in parallel, one entry for each level, and the arrays made below are
    // sized by n alone.
    if (s.eigenvalues.size() != n || s.residuals.size() != n)
        NotAPickle("Result");
    const py::tuple c = st[5], g = st[6];
    // These braces go by the order in which the library declares the members, as do those for the
    // range and the slices. A change of that order has to be followed here and in ResultState's
    // tuples.
    s.certificate = {c[0].cast<double>(), c[1].cast<int>(), c[2].cast<int>(), c[3].cast<bool>(),
                     c[4].cast<double>(), c[5].cast<int>(), c[6].cast<int>()};
    s.range = {g[0].cast<double>(), g[1].cast<double>(), g[2].cast<int>(), g[3].cast<int>(), g[4].cast<bool>()};
    for (const py::handle h : st[7].cast<py::list>()) {
        const py::tuple x = py::reinterpret_borrow<py::tuple>(h);
        s.slices.push_back({x[0].cast<double>(), x[1].cast<double>(), x[2].cast<int>(), x[3].cast<int>(),
                            x[4].cast<int>(), x[5].cast<double>(), x[6].cast<double>(), x[7].cast<bool>()});
    }
    s.solves = st[8].cast<int>();
    s.factorisations = st[9].cast<int>();
    s.wallsHash = st[10].cast<std::string>();
    s.fieldHash = st[11].cast<std::string>();
    res.states = py::none();
    if (!t[1].is_none()) {
        const Doubles states = t[1].cast<Doubles>();
        // The states must fit the level count and the side just read, since Merge sizes its joined
        // array from those and copies the states by their own size.
        if (states.ndim() != 3 || std::size_t(states.shape(0)) != n || states.shape(1) != s.side ||
            states.shape(2) != s.side)
            NotAPickle("Result");
        res.states = states;
    }
    // These two arrays are not in the pickle; they are made again from the spectrum, as separate
    // copies just as in Run.
    res.energies = OwnedArray(std::vector<double>(s.energies), {py::ssize_t(n)});
    res.residuals = OwnedArray(std::vector<double>(s.residuals), {py::ssize_t(n)});
    res.eigen = t[2].cast<int>();
    res.potential = t[3].cast<std::string>();
    if (!t[4].is_none()) {
        const py::tuple f = t[4];
        res.field = veltrim::FieldFacts{f[0].cast<std::string>(), f[1].cast<std::string>(), f[2].cast<double>(),
                                        f[3].cast<double>(),      f[4].cast<double>(),      f[5].cast<std::string>()};
    }
    res.wallsHash = t[5].cast<std::string>();
    return res;
}

// The pool veltrim-batch runs on: VELTRIM_THREADS, else one thread per hardware thread
// (a VELTRIM_THREADS that is no count is passed over, as an import cannot refuse it).
void StartPool()
{
    const int n = veltrim::ThreadsFromEnvironment();
    veltrim::UseThreads(n > 0 ? n : veltrim::HardwareThreads());
}

// A forked child has none of the pool's threads: fork waits for a computation to end,
// takes the pool down to the calling thread and starts it again on both sides.
int g_threadsAtFork = 1;

// Returns with g_computing still locked, so that no computation can start between here and
// AfterFork. The two must therefore be called as a pair around the fork, or later computations
// would wait for ever.
void BeforeFork()
{
    py::gil_scoped_release free; // a computation may want the GIL for its progress
    g_computing.lock();
    // Read under the lock and before the pool shrinks, or AfterFork would restore a pool of one.
    // The child has the value too, in its copy of the memory.
    g_threadsAtFork = veltrim::Threads();
    veltrim::UseThreads(1);
}

// Runs once in each process, on the thread that forked and so locked the mutex. The child's copy
// of the mutex is locked as well and needs this unlock of its own.
void AfterFork()
{
    // Comes before the unlock, so that a waiting computation finds the pool restored and cannot be
    // using it while it is resized.
    veltrim::UseThreads(g_threadsAtFork);
    g_computing.unlock();
}

// Regions and results pickle, so that multiprocessing and Dask can ship them.
void AddPickles(py::module_& m)
{
    // The classes are fetched from the module by name, so this has to run after both are defined
    // there. Each pair of functions gives its class the two halves of pickling, and the two must
    // agree on the tuple.
    py::reinterpret_borrow<py::class_<PyRegion>>(m.attr("Region")).def(py::pickle(&RegionState, &RegionOfState));
    py::reinterpret_borrow<py::class_<PyResult>>(m.attr("Result")).def(py::pickle(&ResultState, &ResultOfState));
}

} // namespace

PYBIND11_MODULE(_veltrim, m)
{
    m.doc() = "Certified stationary states and moving wave packets of a particle on an N x N lattice.";
    m.attr("__version__") = VELTRIM_VERSION_STRING;

    // The new reference is never released, so g_noCertificate stays valid for Translate even if a
    // script deletes the attribute set below. With RuntimeError as its base, the type is also
    // caught by an except clause for RuntimeError.
    g_noCertificate = PyErr_NewExceptionWithDoc(
        "veltrim.NoCertificate",
        "No certified answer exists: the count of eigenvalues below the proof's shift never matched the levels "
        "found.",
        PyExc_RuntimeError, nullptr);
    m.attr("NoCertificate") = py::handle(g_noCertificate);

    // The exception is rethrown to find its type. One that is not a veltrim::Error, such as
    // py::value_error, passes out of the lambda and pybind11 goes on to its other translators.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const veltrim::Error& e) {
            Translate(e);
        }
    });

    py::class_<PyRegion>(m, "Region", R"(An N x N lattice over the unit square, some cells walls, with an optional potential.

Region(walls, field=None, field_expr=None)

walls: an (N, N) array-like, nonzero for a wall, row 0 at the top; 3 <= N <= 2048.
field: an (N, N) array of the potential in the energy unit (values in walls are ignored), or None.
field_expr: a formula V(x, y) in veltrim-batch --field-expr's language, evaluated at each free
    cell's centre; with field as well, the array is added to the formula's values.

Everything given is copied once: later changes to the caller's arrays do not reach the region.
A region never changes; its walls and field are read-only views of its own memory.
Raises ValueError (with the command line's words) for a shape that is not (N, N), a side out
of range, a field that is not finite or a formula that cannot be read.)")
        .def(py::init([](const Walls& walls, const std::optional<Doubles>& field,
                         const std::optional<std::string>& expression) {
                 return RegionOfWalls(walls, field, expression);
             }),
             py::arg("walls"), py::arg("field") = py::none(), py::arg("field_expr") = py::none())
        .def_static("empty", &EmptyRegion, py::arg("N"), py::arg("field") = py::none(),
                    py::arg("field_expr") = py::none(),
                    R"(The empty N x N square (no walls), with an optional potential as Region takes it.)")
        .def_static("from_bmp", &RegionOfBmp, py::arg("path"), py::arg("side"), py::arg("field") = py::none(),
                    py::arg("field_expr") = py::none(),
                    R"(The walls of a 24-bit BMP sampled onto a side x side lattice exactly as veltrim-batch --potential
samples it (the pixel under each cell's bottom-left corner; dark is a wall).
Raises FileNotFoundError for a missing file, OSError for a file that cannot be opened, and
ValueError for a file that is not a usable BMP.)")
        .def_property_readonly(
            "side", [](const PyRegion& r) { return r.region.Side(); }, "N, the cells a side.")
        .def_property_readonly(
            "walls",
            [](py::object self) {
                // The getter takes self as a py::object, since View needs the Python object itself
                // as owner; a plain const PyRegion& would leave it nothing to keep alive.
                const PyRegion& r = self.cast<const PyRegion&>();
                return View<bool>(r.region.Walls(), r.region.Side(), self);
            },
            "bool (N, N), True for a wall, row 0 at the top (read-only).")
        .def_property_readonly(
            "field",
            [](py::object self) -> py::object {
                const PyRegion& r = self.cast<const PyRegion&>();
                // An empty vector stands for no field at all, which Python sees as None and not as
                // an array of zeros.
                if (r.region.Field().empty())
                    return py::none();
                return View<double>(r.region.Field(), r.region.Side(), self);
            },
            "float64 (N, N), the potential in the energy unit (0 in walls; read-only), or None.")
        .def_property_readonly(
            "free_cells", [](const PyRegion& r) { return r.freeCells; }, "The cells that are not walls.")
        .def("energy_unit_mev", &UnitMev, py::arg("length") = "20nm", py::arg("mass") = 0.067,
             R"(The energy unit pi^2 hbar^2 / (2 m L^2) in meV for a square of side `length` (a string such as
"20nm", "0.5um", "35Å", "2e-8m", or a number of metres) and a particle of `mass` electron
masses, as veltrim-batch --length/--mass take them.)")
        .def("__repr__", [](const PyRegion& r) {
            return "<veltrim.Region side=" + std::to_string(r.region.Side()) +
                   " free_cells=" + std::to_string(r.freeCells) + (r.region.Field().empty() ? "" : " with a field") +
                   ">";
        });

    // The array getters hand out the stored array objects, the same ones at each reading, so
    // reading states copies no data.
    py::class_<PyResult>(m, "Result", R"(A certified answer of lowest, below or between.

energies: float64 (n,), ascending, in the energy unit.
states: float64 (n, N, N), [state][row][column], 0 in walls, unit norm with the largest-magnitude
    component positive; None when asked without vectors.
residuals: float64 (n,), |H v - lambda v| of each state.
certificate, range: dicts with the keys of the JSON report's.
to_json(): the JSON report veltrim-batch would write for the same run.)")
        .def_property_readonly(
            "energies", [](const PyResult& r) { return r.energies; }, "float64 (n,), ascending, in the energy unit.")
        .def_property_readonly(
            "states", [](const PyResult& r) { return r.states; },
            "float64 (n, N, N) [state][row][column], or None without vectors.")
        .def_property_readonly(
            "residuals", [](const PyResult& r) { return r.residuals; }, "float64 (n,): |H v - lambda v|.")
        .def_property_readonly("certificate", &CertificateOf,
                               "dict: shift, count_below, levels_below, holds, margin, level_copies, copies_beyond.")
        .def_property_readonly("range", &RangeOf,
                               "dict: from (None for the bottom of the spectrum), below, count_from, count_below, "
                               "complete.")
        .def("to_json", &JsonOf, R"(The JSON report veltrim-batch --exact --json would write for the same run, as a str:
without the window's iteration, units or statistics, and "vectors" null; "potential" is null for walls given as an array (walls_hash
identifies them).)")
        .def("__len__", [](const PyResult& r) { return r.spectrum.energies.size(); })
        .def("__repr__", [](const PyResult& r) {
            return "<veltrim.Result " + std::to_string(r.spectrum.energies.size()) + " levels" +
                   (r.states.is_none() ? "" : " with states") + ">";
        });

    // The bindings do not ask pybind11 to release the GIL: the functions need it to check
    // arguments and make arrays, and Perform releases it for just the time the engine works.
    m.def("lowest", &Lowest, py::arg("region"), py::arg("k"), py::arg("threads") = py::none(),
          py::arg("vectors") = true, py::arg("progress") = py::none(),
          R"(The k lowest levels of the region, certified, and their states unless vectors=False.
threads: worker threads for this and later computations (0: one per hardware thread);
    None leaves the pool as it is.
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
          py::arg("vectors") = false, py::arg("progress") = py::none(),
          R"(Every level below the energy E, certified; the states only with vectors=True.
progress: as for lowest, with total the levels below E, known by their count once the
    range's ends are factorised (no call before), and done the levels found as the spectrum's
    slices are done; a solve that ends well last tells (total, total), (0, 0) for none.
threads, Ctrl-C as for lowest. Raises ValueError for an E that is not finite, NoCertificate
when no certified answer exists.)");
    m.def("between", &Between, py::arg("region"), py::arg("E0"), py::arg("E1"), py::arg("threads") = py::none(),
          py::arg("vectors") = false, py::arg("progress") = py::none(),
          R"(Every level in [E0, E1), certified; the states only with vectors=True.
progress as for below, with total the levels in [E0, E1).
threads, Ctrl-C as for lowest. Raises ValueError unless E0 < E1 are finite, NoCertificate when
no certified answer exists.)");
    m.def("merge", &Merge, py::arg("parts"),
          R"(Results of between() (and below(), the bottom slice) of one region joined into one result over
the whole range, checked as veltrim-batch --merge checks slices' reports: each part is first
held against itself (its certificate holds, its levels ascend inside its range, as many as
its counts say, it is of the first part's region: walls and potential), then the parts, in
order of their lower ends whatever the order given, must meet end to end with the same
count of levels below each end they share. The states are joined too when every part has
them (vectors=True), else states is None. Raises ValueError with the cause for parts that
leave a gap, overlap, come from different regions or do not prove themselves (a part is
named by its place in the list given).)");
    m.def("packet", &Packet, py::arg("region"), py::arg("x0"), py::arg("y0"), py::arg("kx"), py::arg("ky"),
          py::arg("sigma"),
          R"(A complex128 (N, N) array: the Gaussian packet of veltrim-batch --packet, |psi|^2 of
width sigma about (x0, y0) in the unit square's coordinates (y from the bottom), moving with
exp(i pi (kx x + ky y)), zero in walls, unit norm. Raises ValueError for a centre outside the square or in a wall, or sigma <= 0.)");
    m.def("evolve", &EvolvePacket, py::arg("region"), py::arg("psi0"), py::arg("times"),
          py::arg("threads") = py::none(), py::arg("progress") = py::none(),
          R"(A complex128 (len(times), N, N) array: exp(-i t H_E) psi0 for each t of times (in
units of hbar over the energy unit), H_E the region's Hamiltonian with its potential. psi0 is taken as --start takes it: its values in
walls dropped and the rest scaled to unit norm.
Times from 0 in equal steps (numpy.linspace(0, T, F + 1)) are stepped by T / F, as
veltrim-batch --evolve T --frames F steps, so the frames have the same bits as its
--frames-npy; any other times are reached one difference after the other.
progress: None, or a callable progress(done, total) told after each frame: done frames of
    total = len(times), as lowest calls it; an exception raised in it stops the motion and is raised.
threads, Ctrl-C as for lowest (a step is stopped within one product with H_E). Raises
ValueError for psi0 not (N, N), zero on every free cell, or a time that is not finite.)");
    m.def("statistics", &StatisticsOfResult, py::arg("result"), py::arg("region"),
          R"(What the levels of a result say about the region's shape: a dict equal to the "statistics"
object of the JSON report veltrim-batch --exact --statistics writes for the same run
(levels, levels_given, brody, brody_error, brody_spacings, brody_at_bound, zero_spacings,
weyl: area, perimeter, cut, cut_eigenvalue, residual_mean, residual_spread and their units,
histogram: edges, density, beyond); a number that is not finite (no fit) is None, as JSON's null.
result must start at the bottom of the spectrum (lowest, or below) and be of region's walls.
Raises ValueError for a region with a potential (Weyl's law speaks of the walls alone), a
result of a range [E0, E1) above the lowest level, or a result of other walls.)");
    AddPickles(m);
    m.def("_before_fork", &BeforeFork, "Called by os.fork before it forks (veltrim/__init__.py registers it).");
    m.def("_after_fork", &AfterFork, "Called by os.fork after it forked, in the parent and in the child.");
    // Comes at the end of the import, so that a first call with threads=None finds a pool already
    // started. A call that names a count changes the pool for the calls after it too.
    StartPool();
}
