// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim.Region: a region made from an array of walls, the empty square or a BMP, with
// an optional potential, and its read-only views.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "types.h"

namespace pyveltrim {
namespace {

// Makes the Python class Region and its read-only properties. The three ways in, from an array of
// walls, from a side alone and from a BMP, all meet in MakeRegion, which adds the potential and
// then the magnetic field and counts the free cells last. The walls and field properties show the
// region's own memory without a copy, so they rely on the region staying unchanged and on the
// Python object staying alive. RaiseFromErrno must be called while errno still holds the failure,
// which is why RegionOfBmp saves and restores it.
void RaiseFromErrno(const std::string& path)
{
    // OSError picks its subclass (FileNotFoundError, PermissionError, ...) from errno.
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
}

// tubes: None, or a sequence of (x, y, flux) in the unit square's coordinates.
std::vector<veltrim::FluxTube> TubesOf(const py::object& tubes)
{
    // Stays empty for None, which MakeRegion passes on as no tubes.
    std::vector<veltrim::FluxTube> out;
    if (tubes.is_none())
        return out;
    // A Python string is a sequence too, so it is ruled out by name; otherwise it would be walked
    // letter by letter. An iterator such as a generator is no sequence and is refused as well.
    if (py::isinstance<py::str>(tubes) || !py::isinstance<py::sequence>(tubes))
        throw py::value_error("tubes must be a sequence of (x, y, flux), not " + py::repr(tubes).cast<std::string>());
    for (const py::handle t : tubes) {
        // The order matters: the length is asked only of a sequence, since len() of a plain number
        // would raise a TypeError in place of the message below.
        bool ok = py::isinstance<py::sequence>(t) && !py::isinstance<py::str>(t) && py::len(t) == 3;
        veltrim::FluxTube tube;
        // (0.5, 0.5, 1) becomes a tube, while (0.5, 0.5) fails by its length and (0.5, 0.5, "a")
        // by its cast. Both failures lead to the same message, which quotes the entry. Only the
        // form is tested here, not where the tube lies or how large its flux is.
        try {
            if (ok) {
                const py::sequence s = py::reinterpret_borrow<py::sequence>(t);
                tube = {s[0].cast<double>(), s[1].cast<double>(), s[2].cast<double>()};
            }
        } catch (const py::cast_error&) {
            ok = false;
        }
        if (!ok)
            throw py::value_error("each flux tube is (x, y, flux), three numbers, not " +
                                  py::repr(t).cast<std::string>());
        out.push_back(tube);
    }
    return out;
}

// Takes the region by value and moves it into the result, so the caller gives it up. The potential
// is the BMP's path, or empty when the walls did not come from a file.
PyRegion MakeRegion(veltrim::Region base, std::string potential, const std::optional<Doubles>& field,
                    const std::optional<std::string>& expression, double flux, const py::object& tubes)
{
    const int n = base.Side();
    // The array's shape is tested before the formula is applied, so that a wrong shape is refused
    // before any work on the cells.
    if (field) {
        if (field->ndim() != 2 || field->shape(0) != n || field->shape(1) != n)
            Refuse(veltrim::Cause::BadField, ShapeText(*field) + " for a side of " + std::to_string(n));
    }
    // The formula first and the array added to it, as the command line adds --field to
    // --field-expr, so that the sums have the same bits.
    if (expression)
        base.AddFieldFormula(*expression);
    if (field) {
        // Copies n * n values row by row, so the region does not depend on the caller's array
        // afterwards.
        const double* v = field->data();
        base.AddField(std::vector<double>(v, v + std::size_t(n) * n));
    }
    // Called even with a flux of 0 and no tubes, so the defaults take the same path as a real
    // field.
    base.SetMagnetic(flux, TubesOf(tubes));
    // No formula is kept as an empty string. The free cells are counted from r.region on the next
    // line, because base has been moved from.
    PyRegion r{std::move(base), std::move(potential), expression.value_or(""), 0};
    r.freeCells = r.region.FreeCells();
    return r;
}

PyRegion RegionOfWalls(const Walls& walls, const std::optional<Doubles>& field,
                       const std::optional<std::string>& expression, double flux, const py::object& tubes)
{
    // Both lengths are compared here, so one of them is enough as the side below.
    if (walls.ndim() != 2 || walls.shape(0) != walls.shape(1))
        Refuse(veltrim::Cause::BadWalls, ShapeText(walls) + ", not a square");
    const py::ssize_t n = walls.shape(0);
    // Tested while n is still a py::ssize_t: the cast to int further down could cut a huge length
    // to one that looks valid.
    if (n < veltrim::kMinSide || n > veltrim::kMaxSide)
        Refuse(veltrim::Cause::BadSide, {}, {}, double(n));
    const bool* w = walls.data();
    // Each bool becomes one byte, 0 or 1, in the array's row order. The copy is then moved into
    // the region.
    std::vector<std::uint8_t> cells(w, w + n * n);
    return MakeRegion(veltrim::Region(int(n), std::move(cells)), {}, field, expression, flux, tubes);
}

PyRegion EmptyRegion(int side, const std::optional<Doubles>& field, const std::optional<std::string>& expression,
                     double flux, const py::object& tubes)
{
    // The empty braces leave the potential's name empty, as there is no file to name.
    return MakeRegion(veltrim::Region(side), {}, field, expression, flux, tubes);
}

PyRegion RegionOfBmp(const std::string& path, int side, const std::optional<Doubles>& field,
                     const std::optional<std::string>& expression, double flux, const py::object& tubes)
{
    // Comes before the file is opened, so a bad side is reported even when the path is wrong too.
    if (side < veltrim::kMinSide || side > veltrim::kMaxSide)
        Refuse(veltrim::Cause::BadSide, {}, {}, side);
    // The reader says only that it cannot read; Python tells a missing file from the rest.
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        RaiseFromErrno(path);
    // A folder opens but does not read (EISDIR).
    errno = 0;
    // fgetc gives EOF both for an empty file and for a failed read; ferror tells them apart. An
    // empty file therefore goes on to FromBmp, and only a failed read becomes an OSError.
    const bool unread = std::fgetc(fp) == EOF && std::ferror(fp);
    // Saved at once, since fclose may change errno, and put back before RaiseFromErrno reads it.
    const int why = errno;
    std::fclose(fp);
    if (unread) {
        errno = why;
        RaiseFromErrno(path);
    }
    // FromBmp gets the path and not the open file, which served only for the test. The same path
    // is kept as the potential's name.
    return MakeRegion(veltrim::Region::FromBmp(path, side), path, field, expression, flux, tubes);
}

// A read-only view of the region's memory that keeps the Python region alive.
template <typename T, typename S>
py::array View(const std::vector<S>& values, int side, py::handle owner)
{
    // The memory is read as another type without conversion, as with walls stored as uint8_t and
    // shown as bool, so the two must be of equal size.
    static_assert(sizeof(T) == sizeof(S));
    // Given an owner, NumPy keeps a reference to it and uses the memory in place. Without one
    // pybind11 would copy the values. The empty strides mean rows one after the other.
    py::array a(py::dtype::of<T>(), {py::ssize_t(side), py::ssize_t(side)}, {},
                reinterpret_cast<const T*>(values.data()), owner);
    // The array lies over memory that the region holds as const, so writing from Python has to be
    // turned off before the view is handed out.
    a.attr("flags").attr("writeable") = false;
    return a;
}

// The region is taken only so that Python can call this as a method; the result depends on the
// length and the mass alone.
double UnitMev(const PyRegion&, const py::object& length, double mass)
{
    double metres = 0.0;
    // A string goes through ParseLength, which leaves the length in metres; anything else has to
    // convert to a number.
    if (py::isinstance<py::str>(length)) {
        const std::string text = length.cast<std::string>();
        if (!veltrim::ParseLength(text, metres))
            throw py::value_error("'" + text + "' is not a positive length (such as 20nm, 0.5um, 35Å or 2e-8m)");
    } else {
        metres = length.cast<double>();
        // Written as a negated comparison so that NaN is refused together with zero and negative
        // lengths; isfinite then catches infinity. The mass is tested in the same way.
        if (!(metres > 0.0) || !std::isfinite(metres))
            throw py::value_error("the length must be a positive number of metres");
    }
    if (!(mass > 0.0) || !std::isfinite(mass))
        throw py::value_error("the mass must be a positive number of electron masses");
    return veltrim::UnitInMilliElectronVolts(metres, mass);
}

} // namespace

void AddRegion(py::module_& m)
{
    py::class_<PyRegion>(m, "Region", R"(An N x N lattice over the unit square, some cells walls, with an optional potential
and an optional magnetic field.

Region(walls, field=None, field_expr=None, flux=0.0, tubes=None)

walls: an (N, N) array-like, nonzero for a wall, row 0 at the top; 3 <= N <= 2048.
field: an (N, N) array of the potential in the energy unit (values in walls are ignored), or None.
field_expr: a formula V(x, y) in veltrim-batch --field-expr's language, evaluated at each free
    cell's centre; with field as well, the array is added to the formula's values.
flux: a uniform magnetic field of flux quanta h/e through the unit square (veltrim-batch --flux),
    positive out of the screen; alpha = flux / (N+1)^2 through each plaquette.
tubes: a sequence of (x, y, flux): thin flux tubes, each flux quanta through the one plaquette
    whose centre is nearest (x, y) in the unit square's coordinates (veltrim-batch --flux-tube);
    a tube may lie in a wall. With a magnetic field the states are complex.

Everything given is copied once: later changes to the caller's arrays do not reach the region.
A region never changes; its walls and field are read-only views of its own memory.
Raises ValueError (with the command line's words) for a shape that is not (N, N), a side out
of range, a field that is not finite, a formula that cannot be read, a flux that is not finite
or a tube outside the unit square.)")
        .def(py::init([](const Walls& walls, const std::optional<Doubles>& field,
                         const std::optional<std::string>& expression, double flux, const py::object& tubes) {
                 // The factory returns a PyRegion by value, and pybind11 moves it into the new
                 // Python object.
                 return RegionOfWalls(walls, field, expression, flux, tubes);
             }),
             py::arg("walls"), py::arg("field") = py::none(), py::arg("field_expr") = py::none(),
             py::arg("flux") = 0.0, py::arg("tubes") = py::none())
        .def_static("empty", &EmptyRegion, py::arg("N"), py::arg("field") = py::none(),
                    py::arg("field_expr") = py::none(), py::arg("flux") = 0.0, py::arg("tubes") = py::none(),
                    R"(The empty N x N square (no walls), with an optional potential and magnetic field as Region
takes them.)")
        .def_static("from_bmp", &RegionOfBmp, py::arg("path"), py::arg("side"), py::arg("field") = py::none(),
                    py::arg("field_expr") = py::none(), py::arg("flux") = 0.0, py::arg("tubes") = py::none(),
                    R"(The walls of a 24-bit BMP sampled onto a side x side lattice exactly as veltrim-batch --potential
samples it (the pixel under each cell's bottom-left corner; dark is a wall).
Raises FileNotFoundError for a missing file, OSError for a file that cannot be opened, and
ValueError for a file that is not a usable BMP.)")
        .def_property_readonly(
            "side", [](const PyRegion& r) { return r.region.Side(); }, "N, the cells a side.")
        .def_property_readonly(
            "walls",
            [](py::object self) {
                // The getter takes the Python object itself and not a PyRegion reference, because
                // View needs it as the owner that keeps the memory alive.
                const PyRegion& r = self.cast<const PyRegion&>();
                return View<bool>(r.region.Walls(), r.region.Side(), self);
            },
            "bool (N, N), True for a wall, row 0 at the top (read-only).")
        .def_property_readonly(
            "field",
            [](py::object self) -> py::object {
                const PyRegion& r = self.cast<const PyRegion&>();
                // An empty vector means that no potential was ever added, which None keeps apart
                // from a potential of zeros.
                if (r.region.Field().empty())
                    return py::none();
                return View<double>(r.region.Field(), r.region.Side(), self);
            },
            "float64 (N, N), the potential in the energy unit (0 in walls; read-only), or None.")
        .def_property_readonly(
            "free_cells", [](const PyRegion& r) { return r.freeCells; }, "The cells that are not walls.")
        .def_property_readonly(
            "flux", [](const PyRegion& r) { return r.region.Flux(); },
            "The uniform magnetic flux, flux quanta h/e through the unit square (0.0: none).")
        .def_property_readonly(
            "tubes",
            [](const PyRegion& r) {
                // A new list on each access, so a caller who changes it does not change the
                // region.
                py::list out;
                for (const veltrim::FluxTube& t : r.region.Tubes())
                    out.append(py::make_tuple(t.x, t.y, t.flux));
                return out;
            },
            "The flux tubes as given, a list of (x, y, flux).")
        .def_property_readonly(
            "magnetic_hash",
            [](const PyRegion& r) -> py::object {
                // Without a magnetic field no hash is asked for.
                if (!r.region.IsMagnetic())
                    return py::none();
                return py::str(r.region.MagneticHash());
            },
            "16 hexadecimal digits that tell magnetic fields apart (the report's exact.magnetic_hash), or None\n"
            "without one.")
        .def("energy_unit_mev", &UnitMev, py::arg("length") = "20nm", py::arg("mass") = 0.067,
             R"(The energy unit pi^2 hbar^2 / (2 m L^2) in meV for a square of side `length` (a string such as
"20nm", "0.5um", "35Å", "2e-8m", or a number of metres) and a particle of `mass` electron
masses, as veltrim-batch --length/--mass take them.)")
        .def("__repr__", [](const PyRegion& r) {
            // An empty square of side 64 with no fields reads <veltrim.Region side=64
            // free_cells=4096>.
            return "<veltrim.Region side=" + std::to_string(r.region.Side()) +
                   " free_cells=" + std::to_string(r.freeCells) + (r.region.Field().empty() ? "" : " with a field") +
                   (r.region.IsMagnetic() ? " in a magnetic field" : "") + ">";
        });
}

} // namespace pyveltrim
