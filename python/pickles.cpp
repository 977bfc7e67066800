// SPDX-License-Identifier: GPL-3.0-or-later
// Regions and results pickle, so that multiprocessing and Dask can ship them.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "types.h"

namespace pyveltrim {
namespace {

// Every number as its bytes, so that what is shipped comes back with the same
// bits; the states go as NumPy's own pickle.
py::bytes BytesOf(const std::vector<double>& v)
{
    // The memory is taken as it lies, in this machine's byte order, with no length in front:
    // DoublesOf finds the count from the number of bytes.
    return py::bytes(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double));
}

// Wrong counts and shapes end here as a ValueError; an item of the wrong type fails in its cast
// instead. As it never returns, code after a call to it may rely on what was tested.
[[noreturn]] void NotAPickle(const char* what)
{
    throw py::value_error(std::string("not a pickled veltrim.") + what);
}

// The reverse of BytesOf; what names the class for the error message.
std::vector<double> DoublesOf(const py::handle& h, const char* what)
{
    const std::string b = h.cast<py::bytes>();
    // 24 bytes make three numbers; 20 leave a remainder of 4 and are refused.
    if (b.size() % sizeof(double) != 0)
        NotAPickle(what);
    std::vector<double> v(b.size() / sizeof(double));
    // Copied rather than read through a cast pointer, as the string's bytes are not double objects
    // and need not be aligned like them.
    std::memcpy(v.data(), b.data(), b.size());
    return v;
}

// RegionOfState reads these items by position, so their order is the format: side, walls, field,
// potential, expression, magnetic field. The free cells are left out, since reading counts them
// again.
py::tuple RegionState(const PyRegion& r)
{
    const std::vector<std::uint8_t>& w = r.region.Walls();
    py::object field = py::none();
    if (!r.region.Field().empty())
        field = BytesOf(r.region.Field());
    // The magnetic field last, so that pickles made before it (five items) read alike.
    py::object magnetic = py::none();
    // None stands for no magnetic field. Otherwise the total flux and the tubes go as plain
    // numbers, which reading hands to SetMagnetic again.
    if (r.region.IsMagnetic()) {
        py::list tubes;
        for (const veltrim::FluxTube& t : r.region.Tubes())
            tubes.append(py::make_tuple(t.x, t.y, t.flux));
        magnetic = py::make_tuple(r.region.Flux(), tubes);
    }
    return py::make_tuple(r.region.Side(), py::bytes(reinterpret_cast<const char*>(w.data()), w.size()), field,
                          r.potential, r.expression, magnetic);
}

// Builds the region in the order of MakeRegion: walls, then the potential, then the magnetic
// field. The formula is only kept as text and not evaluated again, because its values are already
// in the stored field.
PyRegion RegionOfState(const py::tuple& t)
{
    if (t.size() != 5 && t.size() != 6)
        NotAPickle("Region");
    const int side = t[0].cast<int>();
    const std::string w = t[1].cast<py::bytes>();
    // The range is tested first, so the product is only formed from a side within the limits. A
    // side of 4 needs exactly 16 bytes of walls.
    if (side < veltrim::kMinSide || side > veltrim::kMaxSide || w.size() != std::size_t(side) * side)
        NotAPickle("Region");
    veltrim::Region region(side, std::vector<std::uint8_t>(w.begin(), w.end()));
    // The field was summed onto zeros when it was made: summed onto zeros again, it has its bits.
    if (!t[2].is_none())
        region.AddField(DoublesOf(t[2], "Region"));
    // The size is tested before t[5] is touched, as a pickle of five items has no such index.
    if (t.size() == 6 && !t[5].is_none()) {
        const py::tuple m = t[5];
        if (m.size() != 2)
            NotAPickle("Region");
        std::vector<veltrim::FluxTube> tubes;
        for (const py::handle h : m[1].cast<py::list>()) {
            const py::tuple x = py::reinterpret_borrow<py::tuple>(h);
            tubes.push_back({x[0].cast<double>(), x[1].cast<double>(), x[2].cast<double>()});
        }
        region.SetMagnetic(m[0].cast<double>(), std::move(tubes));
    }
    // The region is moved into r here, so the count starts at 0 and is taken from r.region on the
    // next line, not from the emptied local.
    PyRegion r{std::move(region), t[3].cast<std::string>(), t[4].cast<std::string>(), 0};
    r.freeCells = r.region.FreeCells();
    return r;
}

// Seven items: the spectrum as a tuple of 14, the states, eigen, the potential's name, the field
// facts, the walls' hash and the magnetic facts. The arrays res.energies and res.residuals are not
// written, since reading makes them anew from the spectrum's vectors.
py::tuple ResultState(const PyResult& res)
{
    const veltrim::Spectrum& s = res.spectrum;
    const veltrim::Certificate& c = s.certificate;
    const veltrim::Range& g = s.range;
    const veltrim::Timing& m = s.timing;
    // Each slice becomes eight values, in the order in which ResultOfState fills a veltrim::Slice
    // from them.
    py::list slices;
    for (const veltrim::Slice& x : s.slices)
        slices.append(py::make_tuple(x.from, x.below, x.countFrom, x.countBelow, x.levels, x.margin, x.clearance,
                                     x.holds));
    py::object field = py::none();
    if (res.field)
        field = py::make_tuple(res.field->expression, res.field->picture, res.field->vMax, res.field->least,
                               res.field->largest, res.field->hash);
    // The walls' hash once more, where results once kept a copy of their own: pickles made
    // before and after read alike. Reading takes the spectrum's. The magnetic field after
    // it, and its hash after the timing, so that older pickles read as of none.
    py::object magnetic = py::none();
    if (res.magnetic) {
        py::list tubes;
        for (const veltrim::FluxTube& t : res.magnetic->tubes)
            tubes.append(py::make_tuple(t.x, t.y, t.flux));
        magnetic = py::make_tuple(res.magnetic->flux, res.magnetic->tesla, tubes, res.magnetic->hash);
    }
    // New facts belong at the end of the inner or the outer tuple: the reader tells the forms
    // apart by their length alone, and an item put in between would shift the index of those after
    // it.
    return py::make_tuple(
        py::make_tuple(s.side, s.freeCells, BytesOf(s.energies), BytesOf(s.eigenvalues), BytesOf(s.residuals),
                       py::make_tuple(c.shift, c.countBelow, c.levelsBelow, c.holds, c.margin, c.levelCopies,
                                      c.copiesBeyond),
                       py::make_tuple(g.from, g.below, g.countFrom, g.countBelow, g.complete), slices, s.solves,
                       s.factorisations, s.wallsHash, s.fieldHash,
                       py::make_tuple(m.analysis, m.factorisations, m.factorisationSeconds, m.solves, m.solveSeconds,
                                      m.orthogonalisation, m.certificate, m.write, m.slices, m.peak),
                       s.magneticHash),
        res.states, res.eigen, res.potential, field, s.wallsHash, magnetic);
}

PyResult ResultOfState(const py::tuple& t)
{
    // Pickles made before the timing came have 12 numbers and facts, and no timing; those
    // made before magnetic fields 13, and no magnetic field.
    const std::size_t facts = py::len(t[0]);
    // Six or seven outer items and 12 to 14 inner ones are accepted, each count on its own. The
    // optional parts are tested for again where they are read.
    if ((t.size() != 6 && t.size() != 7) || facts < 12 || facts > 14)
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
    // The three lists run side by side, one entry a level, so unequal lengths are refused before n
    // is used for the states and the arrays.
    if (s.eigenvalues.size() != n || s.residuals.size() != n)
        NotAPickle("Result");
    // The braces below fill the structs by position. A field added to or moved within
    // veltrim::Certificate or veltrim::Range must be followed here and in ResultState, or values
    // of like type would change places without an error.
    const py::tuple c = st[5], g = st[6];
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
    // With 12 facts there is no st[12], and the timing keeps the values it was constructed with.
    if (st.size() >= 13) {
        const py::tuple m = st[12];
        if (m.size() != 10)
            NotAPickle("Result");
        s.timing = {m[0].cast<double>(), m[1].cast<int>(),    m[2].cast<double>(), m[3].cast<int>(),
                    m[4].cast<double>(), m[5].cast<double>(), m[6].cast<double>(), m[7].cast<double>(),
                    m[8].cast<int>(),    m[9].cast<double>()};
    }
    // Only the full form of 14 facts has the magnetic hash, at index 13.
    if (st.size() == 14)
        s.magneticHash = st[13].cast<std::string>();
    res.states = py::none();
    // The kind of number is asked of the spectrum, so this has to stay below the lines that fill
    // it in.
    if (!t[1].is_none()) {
        // Complex states in a magnetic field, real ones without.
        const py::array states = s.IsComplex() ? py::array(t[1].cast<Complexes>()) : py::array(t[1].cast<Doubles>());
        // One N x N state a level: three energies on a side of 64 need the shape (3, 64, 64).
        if (states.ndim() != 3 || std::size_t(states.shape(0)) != n || states.shape(1) != s.side ||
            states.shape(2) != s.side)
            NotAPickle("Result");
        res.states = states;
    }
    // The vector is copied first, so the array owns its numbers and the spectrum keeps its own.
    res.energies = OwnedArray(std::vector<double>(s.energies), {py::ssize_t(n)});
    res.residuals = OwnedArray(std::vector<double>(s.residuals), {py::ssize_t(n)});
    res.eigen = t[2].cast<int>();
    res.potential = t[3].cast<std::string>();
    if (!t[4].is_none()) {
        const py::tuple f = t[4];
        res.field = veltrim::FieldFacts{f[0].cast<std::string>(), f[1].cast<std::string>(), f[2].cast<double>(),
                                        f[3].cast<double>(),      f[4].cast<double>(),      f[5].cast<std::string>()};
    }
    // Index 5, the second copy of the walls' hash, is passed over. Six items, or None at index 6,
    // leave res.magnetic unset.
    if (t.size() == 7 && !t[6].is_none()) {
        const py::tuple g = t[6];
        if (g.size() != 4)
            NotAPickle("Result");
        veltrim::MagneticFacts m;
        m.flux = g[0].cast<double>();
        m.tesla = g[1].cast<double>();
        for (const py::handle h : g[2].cast<py::list>()) {
            const py::tuple x = py::reinterpret_borrow<py::tuple>(h);
            m.tubes.push_back({x[0].cast<double>(), x[1].cast<double>(), x[2].cast<double>()});
        }
        m.hash = g[3].cast<std::string>();
        res.magnetic = m;
    }
    return res;
}

} // namespace

// Both classes must already be on the module, so this runs after they are registered; otherwise
// m.attr raises AttributeError.
void AddPickles(py::module_& m)
{
    // Borrows the registered class to add the pickling methods to it; making a new py::class_
    // would try to register the type a second time.
    py::reinterpret_borrow<py::class_<PyRegion>>(m.attr("Region")).def(py::pickle(&RegionState, &RegionOfState));
    py::reinterpret_borrow<py::class_<PyResult>>(m.attr("Result")).def(py::pickle(&ResultState, &ResultOfState));
}

} // namespace pyveltrim
