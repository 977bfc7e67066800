// SPDX-License-Identifier: GPL-3.0-or-later
#include "veltrim/formats.h"

#include <string_view>

#include "io/npy_writer.h"
#include "veltrim/error.h"

namespace veltrim {

namespace {

// Writes wave functions as npy arrays, a header followed by plain doubles. Both public functions
// check the number of values against the shape before they call Write, so a mismatch throws before
// any output is made. Complex arrays go out as pairs of doubles under a "<c16" header, so the
// count given to Write is of doubles and not of array elements.
void Write(const std::string& path, const std::string& header, const double* values, std::size_t count)
{
    WriteOutput(path, {header, detail::NpyData(values, count)});
}

} // namespace

void WriteStatesNpy(const std::string& path, const Spectrum& spectrum)
{
    // Held as long long so that k * n * n does not overflow an int: 512 states of side 2048 are
    // already 2^31 values.
    const long long k = (long long)spectrum.energies.size(), n = spectrum.side;
    if (spectrum.IsComplex()) {
        // std::complex<double> is laid out as its two doubles (re, im), as <c16 is.
        if (spectrum.complexStates.size() != std::size_t(k * n * n))
            throw Error(Cause::BadState, "of the spectrum were not kept (SolveOptions::vectors)");
        // The cast and the doubled count belong together: 2 states of side 3 are 18 complex
        // values, written as 36 doubles.
        Write(path, detail::NpyHeader({k, n, n}, "<c16"),
              reinterpret_cast<const double*>(spectrum.complexStates.data()), 2 * spectrum.complexStates.size());
        return;
    }
    if (spectrum.states.size() != std::size_t(k * n * n))
        throw Error(Cause::BadState, "of the spectrum were not kept (SolveOptions::vectors)");
    Write(path, detail::NpyHeader({k, n, n}), spectrum.states.data(), spectrum.states.size());
}

void WriteFramesNpy(const std::string& path, const std::vector<WaveFunction>& frames, int side)
{
    const std::size_t cells = std::size_t(side) * side;
    std::vector<double> pairs;
    pairs.reserve(frames.size() * cells * 2);
    for (const WaveFunction& f : frames) {
        // A frame of the wrong size would shift every frame after it in the flat array.
        if (f.size() != cells)
            throw Error(Cause::BadState, "has " + std::to_string(f.size()) + " values, not side x side");
        for (const std::complex<double>& z : f) {
            pairs.push_back(z.real());
            pairs.push_back(z.imag());
        }
    }
    Write(path, detail::NpyHeader({(long long)frames.size(), side, side}, "<c16"), pairs.data(), pairs.size());
}

} // namespace veltrim
