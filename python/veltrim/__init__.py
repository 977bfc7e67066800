# SPDX-License-Identifier: GPL-3.0-or-later
"""Certified stationary states and moving wave packets of a quantum particle on an N x N lattice.

    import veltrim
    r = veltrim.Region.empty(100)
    s = veltrim.lowest(r, 8)
    s.energies, s.states, s.certificate

Energies are in the unit (N+1)^2 lambda / pi^2 of the lattice Hamiltonian's eigenvalues
lambda, so the empty square's levels are about m^2 + n^2; Region.energy_unit_mev gives the
unit in meV.
"""
import functools as _functools

from ._veltrim import (
    NoCertificate,
    Region,
    Result,
    __version__,
    below,
    between,
    evolve,
    lowest,
    packet,
    statistics,
)

# Named where users find them, in reprs and in pickles.
for _type in (NoCertificate, Region, Result):
    _type.__module__ = __name__
del _type


def _shippable(function):
    """The function as a Python function of the same name and doc, which pickles by name.

    pybind11's functions are bound to a capsule that pickle cannot ship, so that
    client.submit(veltrim.between, ...) or pool.map(veltrim.lowest, ...) would fail.
    """

    @_functools.wraps(function)
    def call(*args, **kwargs):
        return function(*args, **kwargs)

    # pybind11 names them PyCapsule.<name>, which pickle cannot look up.
    call.__module__, call.__qualname__ = __name__, function.__name__
    return call


below, between, evolve, lowest, packet, statistics = (
    _shippable(f) for f in (below, between, evolve, lowest, packet, statistics))

__all__ = ["NoCertificate", "Region", "Result", "below", "between", "evolve", "lowest", "packet", "statistics",
           "__version__"]
