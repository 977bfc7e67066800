// SPDX-License-Identifier: GPL-3.0-or-later
// Files that carry results: NumPy's .npy (version 1.0, little-endian, C order), as
// veltrim-batch --vectors and --frames-npy write them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "veltrim/exact.h"
#include "veltrim/motion.h"

namespace veltrim {

// The spectrum's states as float64 (K, N, N), [state][row][column], or in a magnetic
// field (Spectrum::IsComplex) as complex128, written as WriteOutput writes. Throws Error
// (BadState without states; CannotWrite).
void WriteStatesNpy(const std::string& path, const Spectrum& spectrum);
// Frames as complex128 (F, N, N).
void WriteFramesNpy(const std::string& path, const std::vector<WaveFunction>& frames, int side);

// A float64 array of the given shape, C order, written as WriteOutput writes. Throws Error
// (CannotWrite).
void WriteNpy(const std::string& path, const std::vector<long long>& shape, const double* values, std::size_t count);

// A .npy of many states or frames written piece by piece, as they come. Its size is known
// at the start, so a file's room is taken at once (or refused) and each piece goes to its
// own place, in a temporary file that Commit puts in the file's place; standard output,
// a pipe or a device is written in order, pieces that come early waiting on disk, so
// memory stays small whatever the size. Every call throws Error (CannotWrite); one not
// committed leaves nothing behind.
class NpyStream {
public:
    NpyStream();
    ~NpyStream();
    NpyStream(const NpyStream&) = delete;
    NpyStream& operator=(const NpyStream&) = delete;

    // float64 (states, side, side), filled by Write; complex128 when bComplex, whose
    // values Write then takes as pairs of doubles (re, im), as SolveOptions::sink hands them.
    void OpenStates(const std::string& path, int states, int side, bool bComplex = false);
    // complex128 (frames, side, side), filled by Append with pairs of doubles (re, im).
    void OpenFrames(const std::string& path, int frames, int side);
    // States first ... first + count - 1, side * side values (or pairs) each, each state once.
    void Write(int first, int count, const double* values);
    // count values after the last.
    void Append(const double* values, std::size_t count);
    void Commit();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The shape of a float64 C-order .npy from its header, read from fp (at its start), which
// is left at the first value. Throws Error (CannotRead, with name as its subject).
std::vector<long long> ReadNpyShape(std::FILE* fp, const std::string& name);
// The same of a complex128 C-order .npy when bComplex (the states of a magnetic field),
// else of a float64 one: an array of the other type is refused (CannotRead).
std::vector<long long> ReadNpyShape(std::FILE* fp, const std::string& name, bool bComplex);

// A state to start a motion from: a complex128 (or complex64) (side, side) .npy, in C or
// Fortran order. Throws Error: CannotRead (the system's cause), BadShape, BadFile (not
// such an array, cut off, a value not finite).
WaveFunction ReadStartState(const std::string& path, int side);

// An animated GIF made frame by frame in one palette, written whole by Write as
// WriteOutput writes. Every call throws Error (CannotWrite, the path as given).
class GifMovie {
public:
    GifMovie();
    ~GifMovie();
    GifMovie(const GifMovie&) = delete;
    GifMovie& operator=(const GifMovie&) = delete;

    // palette: 256 colours as 0xRRGGBB; delay: between frames, in hundredths of a second.
    void Start(const std::string& path, int width, int height, const std::vector<std::uint32_t>& palette, int delay);
    // width * height palette indices, row 0 at the top.
    void Add(const std::vector<std::uint8_t>& pixels);
    void Write();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Outputs as veltrim-batch writes them. "-" is standard output; a device, pipe or
// terminal is written straight through; a regular file (through its links) is replaced
// only once complete, so a reader never sees half of it.
bool IsStandardOutput(const std::string& path);
// When an output goes to standard output, the lines a program prints go to standard
// error instead, so that standard output carries the file alone. Call once, before
// anything is printed.
void SetStandardOutputAside();
// The pieces one after the other. Throws Error (CannotWrite).
void WriteOutput(const std::string& path, std::initializer_list<std::string_view> pieces);
// For a program's own handler of a signal that ends it (SIGINT, SIGTERM, SIGHUP): removes
// the temporary file of every output not yet complete, so that a stopped run leaves
// nothing behind, while every file already in place stays as it is. Safe in a signal
// handler (it only unlinks); afterwards no output can be completed, and the program is to
// end. The library installs no handler of its own.
void RemoveUnfinishedOutputs() noexcept;
// Before a long run: empty when path can be expected to be written, else the line that
// says why not ("cannot write PATH: its folder F does not exist", ...). Nothing is
// created or opened.
std::string OutputPathProblem(const std::string& path);

// How a report names the files beside it: relative to its own folder, so that a folder
// of reports can move and still be read. file as seen from the report's folder (both as
// given to the program), and a path a report named as seen from here.
std::string PathFrom(const std::string& report, const std::string& file);
std::string PathBeside(const std::string& report, const std::string& named);

} // namespace veltrim
