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

# Named where users find them, in reprs and in pickles to come.
for _type in (NoCertificate, Region, Result):
    _type.__module__ = __name__
del _type

__all__ = ["NoCertificate", "Region", "Result", "below", "between", "evolve", "lowest", "packet", "statistics", "__version__"]
