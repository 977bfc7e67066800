// SPDX-License-Identifier: GPL-3.0-or-later
// How the library says that something cannot be done: an Error carries its cause and the
// facts that go with it (the file, the system's error number, the value at fault), and
// Describe words it as one English line, the same words veltrim-batch prints. A program
// with messages of its own (a window, another language) words the cause itself.
#pragma once
#include <stdexcept>
#include <string>

namespace veltrim {

enum class Cause {
    BadSide,        // a side outside 3 ... 2048 (value)
    BadWalls,       // a wall map that is not side x side
    BadField,       // a potential that is not side x side finite values
    BadFormula,     // a potential's formula that cannot be read (detail: the reader's words)
    FieldNotFinite, // the formula's value at a free cell is not a finite number (detail says where)
    BadPicture,     // a picture that cannot be read (detail: why)
    BmpRefused,     // a BMP that cannot be imported (detail: the reader's cause)
    BadQuestion,    // k < 1, or a range whose ends are not finite and ordered
    TooManyStates,  // k above the free cells (value: the free cells)
    NoFreeCell,     // every cell is a wall
    NoMemory,
    NotConverged,
    NoCertificate,  // the count of levels never matched the levels found: no answer (value: the
                    // end of the range too close to a level, else 0)
    Stopped,        // the caller's stop flag was set, or its sink refused the states
    BadPacket,      // a packet outside the square, in a wall, or of no width
    BadState,       // a state that is not side x side, or nothing on the free cells
    SlicesOverlap,  // of Join: slices Value() and Value() + 1 overlap (detail: their ranges)
    SlicesApart,    // of Join: nothing covers the range between them (detail: that range)
    CountsDiffer,   // of Join: their counts at the end they share differ (detail: both)
    // Of Join and Verify, a slice that does not prove itself; Value() is its index, the
    // detail the fact that is broken.
    SliceNotHeld,   // its certificate, or one of its own slices', does not hold
    SliceNotRange,  // it is the K lowest, not every level of a range
    LevelsUnsorted, // its energies are not ascending
    LevelOutside,   // one of its energies lies outside its range
    LevelsMiscounted, // it lists another number of levels than its counts give
    LevelsMismatched, // its energies, eigenvalues and residuals are not one list of levels
    ProofMismatched,  // its certificate, range and own slices do not tell the same counts and ends
    OtherRegion,      // its lattice (side, walls, potential) is not the first slice's, or not the region's
    // Of Verify: what a factorisation or the states of its own found.
    CountDisproved, // the inertia at an end of the slice counts other levels than it says
    LevelDisproved, // a level's state does not solve H v = E v as the slice says
    CannotRead,     // a file that cannot be read (subject: the path; detail: why)
    BadFile,        // a file that is not what it must be: a report, a state (subject: the path; detail: what it is)
    BadShape,       // a file's array of another shape (subject: the path; detail: its shape;
                    // value: the side it must have)
    CannotWrite,    // an output that cannot be written (subject: the path or "standard output";
                    // detail: the system's cause in English; value: the errno, 0 for none)
    BadMagnetic,    // a magnetic flux that is not finite, or a flux tube outside the unit square
};

class Error : public std::runtime_error {
public:
    Error(Cause cause, std::string detail, std::string subject = {}, double value = 0.0);
    Cause WhatCause() const { return m_cause; }
    // The file or option the error is about; empty when none.
    const std::string& Subject() const { return m_subject; }
    // The facts of the cause in words: the reader's message, the cell at fault.
    const std::string& Detail() const { return m_detail; }
    // The number at fault: the side asked for, the free cells, ...
    double Value() const { return m_value; }

private:
    Cause m_cause;
    std::string m_detail, m_subject;
    double m_value;
};

// One English line for the error, without the program's name; what() gives the same.
std::string Describe(const Error& error);

} // namespace veltrim
