// SPDX-License-Identifier: GPL-3.0-or-later
// The library's errors as Python's exceptions: ValueError for what the caller gave,
// OSError for files, MemoryError, veltrim.NoCertificate, RuntimeError for the rest.
#include <exception>
#include <string>

#include "types.h"

namespace pyveltrim {
namespace {

// Null until AddErrors fills it. Translate hands it to PyErr_SetString for NoCertificate, so
// AddErrors must run before an error of that cause can be translated.
PyObject* g_noCertificate = nullptr;

// Leaves a Python error pending instead of throwing: it runs inside pybind11's translator, which
// expects the error to be set when it returns.
void Translate(const veltrim::Error& e)
{
    std::string text = veltrim::Describe(e);
    // The shift divides by 1048576, so a value of 3221225472 adds memory='3072M'. Without a
    // positive value the text stays as Describe gives it.
    if (e.WhatCause() == veltrim::Cause::NoMemory && e.Value() > 0)
        text += ": the least that would do is memory='" + std::to_string(std::size_t(e.Value()) >> 20) + "M'";
    // This type remains for NotConverged and Stopped, whose cases only break, and for a cause that
    // has no case here.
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
    case veltrim::Cause::BadMagnetic:
        type = PyExc_ValueError;
        break;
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

} // namespace

[[noreturn]] void Refuse(veltrim::Cause cause, const std::string& detail, const std::string& subject, double value)
{
    throw veltrim::Error(cause, detail, subject, value);
}

// Writes the shape as Python prints a tuple: (3, 4) for two dimensions, (5,) with its comma for
// one, () for none.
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

void AddErrors(py::module_& m)
{
    // The reference returned here is never released, so g_noCertificate stays valid even if a
    // script deletes the module's attribute, which holds a reference of its own.
    g_noCertificate = PyErr_NewExceptionWithDoc(
        "veltrim.NoCertificate",
        "No certified answer exists: the count of eigenvalues below the proof's shift never matched the levels "
        "found.",
        PyExc_RuntimeError, nullptr);
    m.attr("NoCertificate") = py::handle(g_noCertificate);

    py::register_exception_translator([](std::exception_ptr p) {
        try {
            // Rethrowing is how the type is found; an exception other than veltrim::Error leaves
            // the lambda and pybind11 tries its next translator.
            if (p)
                std::rethrow_exception(p);
        } catch (const veltrim::Error& e) {
            Translate(e);
        }
    });
}

} // namespace pyveltrim
