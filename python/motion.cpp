// SPDX-License-Identifier: GPL-3.0-or-later
// Wave packets and their motion: packet and evolve.
#include <algorithm>
#include <cmath>
#include <complex>
#include <optional>
#include <utility>
#include <vector>

#include "computation.h"
#include "types.h"

namespace pyveltrim {
namespace {

// Gives Python two functions: one lays a Gaussian packet on a region's lattice, the other carries
// a wave function through a list of times and stacks the state at each into one array.
// EvolvePacket refuses bad shapes and times and copies its input into C++ vectors before the
// computation starts, so the work inside Perform uses those copies. EvenSteps decides whether it
// moves by one fixed step or by differences between times. Both functions move their finished
// vector into OwnedArray.
py::array Packet(const PyRegion& r, double x0, double y0, double kx, double ky, double sigma)
{
    veltrim::WaveFunction psi = veltrim::MakePacket(r.region, {x0, y0, kx, ky, sigma});
    const py::ssize_t n = r.region.Side();
    return OwnedArray(std::move(psi), {n, n});
}

// Times spaced by one step from 0 (as numpy.linspace(0, T, F + 1) gives them) are
// stepped by T / F, the step veltrim-batch --evolve takes, so that the frames have its
// bits; other times are reached one difference after the other.
bool EvenSteps(const std::vector<double>& times, double& step)
{
    // With no times this wraps round to the largest size_t, but the size test below returns before
    // f is used.
    const std::size_t f = times.size() - 1;
    if (times.size() < 2 || times[0] != 0.0)
        return false;
    // Times 0, 0.5, 1 give f = 2 and a step of 0.5. The step is written even where a later test
    // returns false, so a caller may use it only after true.
    step = times.back() / double(f);
    if (step == 0.0)
        return false;
    // The tolerance is relative to the last time: with T = 10 a time may be off by 1e-11. Both
    // sides are absolute values, so evenly spaced negative times pass as well.
    for (std::size_t k = 1; k < times.size(); ++k)
        if (std::abs(times[k] - double(k) * step) > 1e-12 * std::abs(times.back()))
            return false;
    return true;
}

py::array EvolvePacket(const PyRegion& r, const Complexes& psi0, const Doubles& times,
                       const std::optional<int>& threads, const py::object& progress)
{
    const int n = r.region.Side();
    if (psi0.ndim() != 2 || psi0.shape(0) != n || psi0.shape(1) != n)
        Refuse(veltrim::Cause::BadState, ShapeText(psi0) + " for a side of " + std::to_string(n));
    if (times.ndim() != 1)
        throw py::value_error("times must be a 1-D sequence, not " + ShapeText(times));
    const std::vector<double> t(times.data(), times.data() + times.shape(0));
    // A NaN between good times would pass EvenSteps, since its comparison with the tolerance is
    // false, so it has to be stopped here.
    for (const double v : t)
        if (!std::isfinite(v))
            throw py::value_error("every time must be a finite number");
    CheckThreads(threads);
    const std::complex<double>* p = psi0.data();
    const veltrim::WaveFunction start(p, p + std::size_t(n) * n);
    const std::size_t cells = std::size_t(n) * n;
    // Room for all frames at once, frame k starting at element k * cells. A side of 2048 takes 64
    // MiB a frame; no times at all give an array of shape (0, N, N).
    std::vector<std::complex<double>> frames(t.size() * cells);
    Computation computation(progress, g_computing);
    computation.Perform([&] {
        if (threads)
            veltrim::UseThreads(*threads);
        veltrim::Motion motion(r.region, start);
        // Set before the first Advance, so that the first step can be stopped too.
        motion.StopOn(computation.Stop());
        double step = 0.0;
        const bool even = EvenSteps(t, step);
        for (std::size_t k = 0; k < t.size(); ++k) {
            if (even) {
                // Frame 0 is the starting state, as EvenSteps accepts only times that begin at 0.
                if (k > 0)
                    motion.Advance(step);
            } else if (t[k] != motion.Time()) {
                // Measured from the time the motion has reached, not from t[k - 1], so that
                // rounding in one step does not pile up in the next. A time equal to the one
                // reached takes no step and repeats the frame; an earlier one gives a negative
                // step.
                motion.Advance(t[k] - motion.Time());
            }
            const veltrim::WaveFunction psi = motion.State();
            std::copy(psi.begin(), psi.end(), frames.begin() + std::ptrdiff_t(k * cells));
            // Told once the frame is copied, counting from 1: three times give (1, 3), (2, 3), (3,
            // 3).
            computation.Tell(int(k) + 1, int(t.size()));
        }
    });
    return OwnedArray(std::move(frames), {py::ssize_t(t.size()), n, n});
}

} // namespace

void AddMotion(py::module_& m)
{
    m.def("packet", &Packet, py::arg("region"), py::arg("x0"), py::arg("y0"), py::arg("kx"), py::arg("ky"),
          py::arg("sigma"),
          R"(A complex128 (N, N) array: the Gaussian packet of veltrim-batch --packet, |psi|^2 of
width sigma about (x0, y0) in the unit square's coordinates (y from the bottom), moving with
exp(i pi (kx x + ky y)), zero in walls, unit norm. In the region's magnetic field k is the kinetic
momentum: the packet is laid in the gauge whose vector potential vanishes at (x0, y0), so that it
starts at 2k/pi as without a field. Raises ValueError for a centre outside the square or in a wall, or sigma <= 0.)");
    m.def("evolve", &EvolvePacket, py::arg("region"), py::arg("psi0"), py::arg("times"),
          py::arg("threads") = py::none(), py::arg("progress") = py::none(),
          R"(A complex128 (len(times), N, N) array: exp(-i t H_E) psi0 for each t of times (in
units of hbar over the energy unit), H_E the region's Hamiltonian with its potential and its magnetic field
(Peierls phases in the Landau gauge of veltrim-batch --help). psi0 is taken as --start takes it: its values in
walls dropped and the rest scaled to unit norm.
Times from 0 in equal steps (numpy.linspace(0, T, F + 1)) are stepped by T / F, as
veltrim-batch --evolve T --frames F steps, so the frames have the same bits as its
--frames-npy; any other times are reached one difference after the other.
progress: None, or a callable progress(done, total) told after each frame: done frames of
    total = len(times), as lowest calls it; an exception raised in it stops the motion and is raised.
threads, Ctrl-C as for lowest (a step is stopped within one product with H_E). Raises
ValueError for psi0 not (N, N), zero on every free cell, or a time that is not finite.)");
}

} // namespace pyveltrim
