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

void RaiseFromErrno(const std::string& path)
{
    // OSError picks its subclass (FileNotFoundError, PermissionError, ...) from errno.
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
}

PyRegion MakeRegion(veltrim::Region base, std::string potential, const std::optional<Doubles>& field,
                    const std::optional<std::string>& expression)
{
    const int n = base.Side();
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
    if (n < veltrim::kMinSide || n > veltrim::kMaxSide)
        Refuse(veltrim::Cause::BadSide, {}, {}, double(n));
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
    if (side < veltrim::kMinSide || side > veltrim::kMaxSide)
        Refuse(veltrim::Cause::BadSide, {}, {}, side);
    // The reader says only that it cannot read; Python tells a missing file from the rest.
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        RaiseFromErrno(path);
    // A folder opens but does not read (EISDIR).
    errno = 0;
    const bool unread = std::fgetc(fp) == EOF && std::ferror(fp);
    const int why = errno;
    std::fclose(fp);
    if (unread) {
        errno = why;
        RaiseFromErrno(path);
    }
    return MakeRegion(veltrim::Region::FromBmp(path, side), path, field, expression);
}

// A read-only view of the region's memory that keeps the Python region alive.
template <typename T, typename S>
py::array View(const std::vector<S>& values, int side, py::handle owner)
{
    static_assert(sizeof(T) == sizeof(S));
    py::array a(py::dtype::of<T>(), {py::ssize_t(side), py::ssize_t(side)}, {},
                reinterpret_cast<const T*>(values.data()), owner);
    a.attr("flags").attr("writeable") = false;
    return a;
}

double UnitMev(const PyRegion&, const py::object& length, double mass)
{
    double metres = 0.0;
    if (py::isinstance<py::str>(length)) {
        const std::string text = length.cast<std::string>();
        if (!veltrim::ParseLength(text, metres))
            throw py::value_error("'" + text + "' is not a positive length (such as 20nm, 0.5um, 35Å or 2e-8m)");
    } else {
        metres = length.cast<double>();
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
                const PyRegion& r = self.cast<const PyRegion&>();
                return View<bool>(r.region.Walls(), r.region.Side(), self);
            },
            "bool (N, N), True for a wall, row 0 at the top (read-only).")
        .def_property_readonly(
            "field",
            [](py::object self) -> py::object {
                const PyRegion& r = self.cast<const PyRegion&>();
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
}

} // namespace pyveltrim
