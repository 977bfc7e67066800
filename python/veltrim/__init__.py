# SPDX-License-Identifier: GPL-3.0-or-later
"""Certified stationary states and moving wave packets of a quantum particle on an N x N lattice.

    import veltrim
    r = veltrim.Region.empty(100)
    s = veltrim.lowest(r, 8)
    s.energies, s.states, s.certificate

Energies are in the unit (N+1)^2 lambda / pi^2 of the lattice Hamiltonian's eigenvalues
lambda, so the empty square's levels are about m^2 + n^2; Region.energy_unit_mev gives the
unit in meV.

The computations share one pool of worker threads, at first as many as veltrim-batch
takes (VELTRIM_THREADS, else one per hardware thread); threads= of a call changes it for
that call and the later ones. A process forked from this one (multiprocessing's fork)
gets a pool of its own.
"""
import functools as _functools
import os as _os
import types as _types

from . import _veltrim
from ._veltrim import (
    NoCertificate,
    Region,
    Result,
    __version__,
    below,
    between,
    evolve,
    lowest,
    merge,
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


# Every public function of the compiled part, the ones to come too.
for _name, _function in vars(_veltrim).items():
    if isinstance(_function, _types.BuiltinFunctionType) and not _name.startswith("_"):
        globals()[_name] = _shippable(_function)
del _name, _function

_os.register_at_fork(before=_veltrim._before_fork, after_in_parent=_veltrim._after_fork,
                     after_in_child=_veltrim._after_fork)

__all__ = ["NoCertificate", "Region", "Result", "below", "between", "evolve", "lowest", "merge", "packet", "statistics",
           "__version__"]
