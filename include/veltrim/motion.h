// SPDX-License-Identifier: GPL-3.0-or-later
// A wave function moving through a region: psi(t) = exp(-i t H_E) psi(0), with H_E the
// region's Hamiltonian in the energy unit (its potential included), so that time is in
// units of hbar over the energy unit. Each step is a Chebyshev series of the propagator
// truncated below a bound of 1e-14 on its error for a state of unit norm.
//
// The region's magnetic field enters H_E as Peierls phases on the hops between free
// cells (veltrim-batch --help), laid in the Landau gauge theta = 2 pi alpha r on the hop
// to the right in row r, with each tube's cut running straight up: a state given in
// another gauge moves as that state would in this one. In a field of F flux quanta
// through the unit square a packet circles clockwise (for F > 0) at omega_c = 4F/pi, with
// the period pi^2/(2F) and the radius v/omega_c = k/(2F).
#pragma once
#include <atomic>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

#include "veltrim/region.h"

namespace veltrim {

// side * side values, row by row from the top, zero in walls.
using WaveFunction = std::vector<std::complex<double>>;

// psi ~ exp(-((x - x0)^2 + (y - y0)^2) / (4 sigma^2)) exp(i pi (kx x + ky y)): |psi|^2 a
// Gaussian of width sigma about (x0, y0), in the unit square's coordinates, with a mean
// energy of about kx^2 + ky^2, starting at the velocity 2k/pi. In a magnetic field k is
// the kinetic momentum: the packet is laid in the gauge whose vector potential vanishes
// at (x0, y0) (the symmetric gauge about it) and moved into H_E's, so that it starts at
// 2k/pi whatever the gauge. Only the uniform flux's gauge moves: a tube's cut stays, and
// a packet across one starts with its phase.
struct Packet {
    double x0 = 0.5, y0 = 0.5;
    double kx = 0.0, ky = 0.0;
    double sigma = 0.1;
};

// What is wrong with a packet for the region, if anything.
enum class PacketFault { None, OutsideSquare, InWall, BadWidth };
PacketFault CheckPacket(const Region& region, const Packet& packet);

// The packet on the region's free cells, of unit norm. Throws Error (BadPacket): a centre
// not strictly inside the square or in a wall, or a width that is not positive.
WaveFunction MakePacket(const Region& region, const Packet& packet);

// What a state is measured by, in the unit square's coordinates (x from the left, y from
// the bottom).
struct Observables {
    double norm = 0.0;   // sum of |psi|^2
    double energy = 0.0; // <psi|H_E|psi> / norm
    double x = 0.0, y = 0.0;
};

// How one step is taken.
struct StepPlan {
    int terms = 0;    // of the Chebyshev series, one product with H_E each
    int substeps = 0; // equal parts of the step
    double errorBound = 0.0;        // of the whole step, on a unit state
    double lowest = 0.0, highest = 0.0; // the spectral interval the series is taken on
};

class Motion {
public:
    // psi0: side * side values; walls are dropped and the rest scaled to unit norm.
    // Throws Error (BadState) when it is not side * side values or nothing is left.
    Motion(const Region& region, const WaveFunction& psi0);
    // From the packet as MakePacket makes it. Throws Error (BadPacket).
    Motion(const Region& region, const Packet& packet);
    ~Motion();
    Motion(const Motion&) = delete;
    Motion& operator=(const Motion&) = delete;

    // Moves the state on by dt (negative: backwards). Steps of the same dt reuse one
    // series; the products are shared over the worker threads with the same bits for any
    // count. Throws Error (Stopped) when the flag given to StopOn is set.
    void Advance(double dt);
    // A flag the caller may set from any thread: the Advance under way then throws
    // Error(Cause::Stopped) within one product with H_E (a few milliseconds on the
    // largest sides), leaving the state and the time as they were before it. Looking at
    // the flag changes no result. Null (the default): never stopped.
    void StopOn(const std::atomic<bool>* stop);
    double Time() const;
    WaveFunction State() const;
    Observables Measure() const;
    // Of the last Advance (all zero before one).
    StepPlan Plan() const;
    int FreeCells() const;
    // Products with H_E taken so far by steps of the last Advance's dt.
    long Products() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// How Evolve runs.
struct MotionOptions {
    // Stops the run as Motion::StopOn does: Evolve then throws Error(Cause::Stopped) and
    // gives no frames.
    const std::atomic<bool>* stop = nullptr;
    // Called on the calling thread after each frame: the frames done and all of them.
    std::function<void(int done, int total)> progress;
};

// The state at each of the given times from psi0 at time 0, one after the other
// (times.size() x side x side values).
std::vector<WaveFunction> Evolve(const Region& region, const WaveFunction& psi0, const std::vector<double>& times,
                                 const MotionOptions& options = {});

} // namespace veltrim
