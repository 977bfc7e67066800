// SPDX-License-Identifier: GPL-3.0-or-later
#include "veltrim/motion.h"

#include <memory>
#include <optional>

#include "api/magnetic_of.h"
#include "motion/chebyshev.h"
#include "motion/energy_operator.h"
#include "motion/observables.h"
#include "motion/packet.h"
#include "veltrim/error.h"

namespace veltrim {

namespace {

// Moves a wave function on a region's lattice through time. The region becomes an operator, the
// start is a given state or a Gaussian packet, and a Chebyshev propagator steps it; states are
// turned into the library's complex arrays on the way out. Motion keeps the operator, the state,
// the time reached and the propagator between calls, and Evolve drives one Motion through a list
// of times. A packet's fault is returned by CheckPacket but thrown as an Error where a packet has
// to be made.
detail::MotionOperator OperatorOf(const Region& region)
{
    const detail::LatticeWalls walls{region.Side(), region.Walls()};
    const detail::MagneticLattice magnetic = detail::MagneticOf(region);
    // The exact states' gauge, so that a stationary state of theirs given as the start
    // stays put.
    return detail::MakeMotionOperator(walls, region.Field(), magnetic, detail::kStateGauge);
}

// Wave holds the real and imaginary parts in two arrays; here they become one array of complex
// values in the same cell order.
WaveFunction Joined(const detail::Wave& psi)
{
    WaveFunction out(psi.Cells());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = psi.At(i);
    return out;
}

detail::GaussianPacket PacketOf(const Packet& packet)
{
    return {packet.x0, packet.y0, packet.kx, packet.ky, packet.sigma};
}

// None leaves the switch and shares the last return.
PacketFault FaultOf(detail::PacketProblem problem)
{
    switch (problem) {
    case detail::PacketProblem::None:
        break;
    case detail::PacketProblem::InWall:
        return PacketFault::InWall;
    case detail::PacketProblem::OutsideSquare:
        return PacketFault::OutsideSquare;
    case detail::PacketProblem::BadWidth:
        return PacketFault::BadWidth;
    }
    return PacketFault::None;
}

// The packet's fault as an Error; nothing when it has none.
void Check(const detail::MotionOperator& op, const detail::GaussianPacket& p)
{
    switch (FaultOf(detail::CheckPacket(op, p))) {
    case PacketFault::None:
        break;
    case PacketFault::InWall:
        throw Error(Cause::BadPacket, "has its centre in a wall");
    case PacketFault::OutsideSquare:
        throw Error(Cause::BadPacket, "must have its centre inside the unit square");
    case PacketFault::BadWidth:
        throw Error(Cause::BadPacket, "must have a positive width sigma");
    }
}

} // namespace

PacketFault CheckPacket(const Region& region, const Packet& packet)
{
    // The operator is built from the region afresh on every call, so testing many packets pays for
    // it each time.
    return FaultOf(detail::CheckPacket(OperatorOf(region), PacketOf(packet)));
}

WaveFunction MakePacket(const Region& region, const Packet& packet)
{
    const detail::MotionOperator op = OperatorOf(region);
    const detail::GaussianPacket p = PacketOf(packet);
    Check(op, p);
    return Joined(detail::MakePacket(op, p));
}

struct Motion::Impl {
    detail::MotionOperator op;
    detail::Wave psi;
    // The sum of the dt of the steps that finished; a stopped step adds nothing.
    double time = 0.0;
    std::optional<detail::ChebyshevPropagator> step; // for the dt of the last Advance
    // Storage passed to detail::Measure and kept between calls. It can be changed from the const
    // Measure because m_impl points to a non-const Impl.
    std::vector<double> rows;
    // Borrowed, never deleted here: the flag must live as long as steps may read it. Null until
    // StopOn is called.
    const std::atomic<bool>* stop = nullptr;
};

Motion::Motion(const Region& region, const WaveFunction& psi0) : m_impl(std::make_unique<Impl>())
{
    Impl& m = *m_impl;
    m.op = OperatorOf(region);
    const int side = region.Side();
    // Tested before the copy below, which writes one element of psi for each value of psi0.
    if (psi0.size() != std::size_t(side) * side)
        throw Error(Cause::BadState, "has " + std::to_string(psi0.size()) + " values, not side x side");
    m.psi = detail::Wave(side);
    for (std::size_t i = 0; i < psi0.size(); ++i) {
        m.psi.re[i] = psi0[i].real();
        m.psi.im[i] = psi0[i].imag();
    }
    // The start need not have unit norm, since it is scaled here. The test for free cells comes
    // first, so a lattice of walls alone is refused without trying to scale.
    if (m.op.freeCells == 0 || !detail::NormaliseOnFreeCells(m.op, m.psi))
        throw Error(Cause::BadState, "is zero (or not finite) on the free cells: there is nothing to move");
}

Motion::Motion(const Region& region, const Packet& packet) : m_impl(std::make_unique<Impl>())
{
    Impl& m = *m_impl;
    m.op = OperatorOf(region);
    const detail::GaussianPacket p = PacketOf(packet);
    Check(m.op, p);
    // Already of unit norm: scaled again, its last bits would change.
    m.psi = detail::MakePacket(m.op, p);
}

// Defined where Impl is a complete type, which unique_ptr needs in order to delete it.
Motion::~Motion() = default;

void Motion::Advance(double dt)
{
    Impl& m = *m_impl;
    // A propagator serves one dt, and the comparison is exact, so a dt that differs in its last
    // bit builds a new one. Times 0.1, 0.2, 0.3 do this in Evolve: 0.3 - 0.2 is
    // 0.09999999999999998 in doubles, not 0.1.
    if (!m.step || m.step->Plan().dt != dt)
        m.step.emplace(m.op, dt);
    try {
        m.step->Step(m.psi, m.stop);
    } catch (const detail::StopRequest&) {
        throw Error(Cause::Stopped, {});
    }
    m.time += dt;
}

void Motion::StopOn(const std::atomic<bool>* stop)
{
    m_impl->stop = stop;
}

double Motion::Time() const
{
    return m_impl->time;
}

WaveFunction Motion::State() const
{
    return Joined(m_impl->psi);
}

Observables Motion::Measure() const
{
    const detail::Observables o = detail::Measure(m_impl->op, m_impl->psi, m_impl->rows);
    return {o.norm, o.energy, o.x, o.y};
}

StepPlan Motion::Plan() const
{
    // The plan exists only after the first Advance; until then even the operator's lowest and
    // highest are left at the defaults of StepPlan.
    if (!m_impl->step)
        return {};
    const detail::ChebyshevPlan& p = m_impl->step->Plan();
    return {int(p.coeff.size()), p.substeps, p.errorBound, m_impl->op.lowest, m_impl->op.highest};
}

int Motion::FreeCells() const
{
    return m_impl->op.freeCells;
}

long Motion::Products() const
{
    // Asks the propagator now held, which Advance replaces whenever dt changes, and gives 0 before
    // the first step.
    return m_impl->step ? m_impl->step->Products() : 0;
}

std::vector<WaveFunction> Evolve(const Region& region, const WaveFunction& psi0, const std::vector<double>& times,
                                 const MotionOptions& options)
{
    Motion motion(region, psi0);
    motion.StopOn(options.stop);
    std::vector<WaveFunction> frames;
    frames.reserve(times.size());
    for (const double t : times) {
        // The times are counted from the start, not from one another. For {0, 0.5, 0.5} the first
        // frame is the scaled start, the second follows one step of 0.5, and the third repeats it
        // without a step. A time earlier than the last gives a negative dt.
        if (t != motion.Time())
            motion.Advance(t - motion.Time());
        frames.push_back(motion.State());
        // Called after the frame is stored, so the count runs from 1 to the number of times.
        if (options.progress)
            options.progress(int(frames.size()), int(times.size()));
    }
    return frames;
}

} // namespace veltrim
