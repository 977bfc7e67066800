// SPDX-License-Identifier: GPL-3.0-or-later
#include "veltrim/error.h"

#include <utility>

#include "api/number_text.h"

namespace veltrim {

namespace {

// Turns a failure's cause and its loose arguments into one English sentence. The constructor hands
// that sentence to std::runtime_error, so what() and Describe give the same text. Each cause picks
// which of detail, subject and value its sentence uses, and the Error keeps all three whether they
// were used or not. A detail is often a fragment that continues the opening chosen here, such as
// "has its centre in a wall" after "the packet ", so an opening and the details thrown with it
// have to be changed together.
std::string Words(Cause cause, const std::string& detail, const std::string& subject, double value)
{
    switch (cause) {
    case Cause::BadSide:
        return "the side must be a whole number from 3 to 2048, not " + TenDigits(value);
    case Cause::BadWalls:
        return "the walls are not a square of side x side cells: " + detail;
    case Cause::BadField:
        return "the potential is not side x side finite values: " + detail;
    case Cause::BadFormula:
        return "'" + subject + "' is not a formula: " + detail;
    case Cause::FieldNotFinite:
        return "the potential is " + detail;
    case Cause::BadPicture:
        return detail;
    case Cause::BmpRefused:
        return "cannot import " + subject + ": " + detail;
    case Cause::BadQuestion:
        return detail;
    case Cause::TooManyStates:
        return TenDigits(value) + " states are more than the " + detail + " free cells of the lattice";
    case Cause::NoFreeCell:
        return "the lattice has no free cell: every cell is a wall";
    case Cause::NoMemory:
        // An empty detail means the solve itself ran out of memory; a filled one means the budget
        // was too small and says why.
        return detail.empty() ? "not enough memory for the exact solve"
                              : "the memory budget is too small: " + detail;
    case Cause::NotConverged:
        return "the exact solve did not converge";
    case Cause::NoCertificate:
        return "no certified answer: " + detail;
    case Cause::Stopped:
        return "the computation was stopped";
    case Cause::BadPacket:
        return "the packet " + detail;
    case Cause::BadState:
        return "the state " + detail;
    case Cause::SlicesOverlap:
        return "the slices overlap: " + detail;
    case Cause::SlicesApart:
        return "a gap between the slices: nothing covers " + detail;
    case Cause::CountsDiffer:
        // The detail carries the rest of the sentence, as in "5 differ: 3 levels below it in one
        // slice, 4 in the next".
        return "the counts at " + detail;
    case Cause::SliceNotHeld:
        return "slice " + TenDigits(value) + " holds no certified answer: " + detail;
    case Cause::SliceNotRange:
        return "slice " + TenDigits(value) + " holds the K lowest levels, not every level of a range";
    case Cause::LevelsUnsorted:
    case Cause::LevelOutside:
    case Cause::LevelsMiscounted:
    case Cause::LevelsMismatched:
    case Cause::ProofMismatched:
    case Cause::OtherRegion:
    case Cause::CountDisproved:
    case Cause::LevelDisproved:
        // The value is the slice's index counted from 0, so the second slice given reads "slice
        // 1".
        return "slice " + TenDigits(value) + ": " + detail;
    case Cause::CannotRead:
        return "cannot read " + subject + ": " + detail;
    case Cause::BadFile:
        return subject + " " + detail;
    case Cause::BadShape:
        // The value is the side expected of both axes: 64 gives "not (64, 64)".
        return subject + " has the shape " + detail + ", not (" + TenDigits(value) + ", " + TenDigits(value) + ")";
    case Cause::CannotWrite:
        return "cannot write " + subject + ": " + detail;
    case Cause::BadMagnetic:
        return "the magnetic field " + detail;
    }
    // Every case above returns, so only a cause without a case gets here, and its detail then
    // stands alone.
    return detail;
}

} // namespace

// The base class is built before the members, so Words still reads detail and subject whole; they
// are moved from only afterwards.
Error::Error(Cause cause, std::string detail, std::string subject, double value)
    : std::runtime_error(Words(cause, detail, subject, value)), m_cause(cause), m_detail(std::move(detail)),
      m_subject(std::move(subject)), m_value(value)
{
}

std::string Describe(const Error& error)
{
    return error.what();
}

} // namespace veltrim
