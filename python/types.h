// SPDX-License-Identifier: GPL-3.0-or-later
// What the Python module's files share: a region and a result as Python holds them, the
// array types the functions take, and the helpers that make arrays and refuse input.
#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <complex>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltrim/veltrim.h"

namespace py = pybind11;

namespace pyveltrim {

// A region as Python holds it: fixed once made, so that a running solve reads it
// without the GIL and a view of its walls or field never goes stale.
struct PyRegion {
    veltrim::Region region;
    std::string potential;  // the BMP the walls came from, as given; empty: an array
    std::string expression; // the formula of the field, if any
    int freeCells = 0;
};

// What a solve gives, with what its report needs of the region and the question.
struct PyResult {
    veltrim::Spectrum spectrum; // without its states
    py::object states;          // float64 (n, N, N), complex128 in a magnetic field, or None
    py::array energies, residuals;
    int eigen = 0;
    std::string potential;
    std::optional<veltrim::FieldFacts> field;
    std::optional<veltrim::MagneticFacts> magnetic;
};

using Walls = py::array_t<bool, py::array::c_style | py::array::forcecast>;
using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Complexes = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>;

// The worker pool is one for the process and UseThreads wants it idle, so computations
// from several Python threads take turns; the GIL is not held while one waits.
extern std::mutex g_computing;

// A NumPy array that owns the vector's memory: the vector is moved, never copied.
template <typename T>
py::array OwnedArray(std::vector<T>&& values, std::vector<py::ssize_t> shape)
{
    auto* owner = new std::vector<T>(std::move(values));
    py::capsule free(owner, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>(std::move(shape), owner->data(), free);
}

// Throws the library's Error, which the module raises as Python's exception for its cause.
[[noreturn]] void Refuse(veltrim::Cause cause, const std::string& detail, const std::string& subject = {},
                         double value = 0.0);
// "an array of shape (2, 3)", for a message.
std::string ShapeText(const py::array& a);
// Raises ValueError unless threads is None or a count UseThreads takes.
void CheckThreads(const std::optional<int>& threads);

// Each adds its classes or functions to the module, with their docstrings.
void AddErrors(py::module_& m);
void AddRegion(py::module_& m);
void AddResult(py::module_& m);
void AddSolves(py::module_& m);
void AddMotion(py::module_& m);
void AddStatistics(py::module_& m);
void AddPickles(py::module_& m);

} // namespace pyveltrim
