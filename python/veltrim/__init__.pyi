# SPDX-License-Identifier: GPL-3.0-or-later
from typing import Any, Callable, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

__version__: str

# progress(done, total), called from the computing thread.
_Progress = Callable[[int, int], object]

class NoCertificate(RuntimeError): ...

class Region:
    def __init__(
        self,
        walls: npt.ArrayLike,
        field: Optional[npt.ArrayLike] = None,
        field_expr: Optional[str] = None,
    ) -> None: ...
    @staticmethod
    def empty(N: int, field: Optional[npt.ArrayLike] = None, field_expr: Optional[str] = None) -> Region: ...
    @staticmethod
    def from_bmp(
        path: str, side: int, field: Optional[npt.ArrayLike] = None, field_expr: Optional[str] = None
    ) -> Region: ...
    @property
    def side(self) -> int: ...
    @property
    def walls(self) -> npt.NDArray[np.bool_]: ...
    @property
    def field(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def free_cells(self) -> int: ...
    def energy_unit_mev(self, length: Union[str, float] = "20nm", mass: float = 0.067) -> float: ...

class Result:
    @property
    def energies(self) -> npt.NDArray[np.float64]: ...
    @property
    def states(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def residuals(self) -> npt.NDArray[np.float64]: ...
    @property
    def certificate(self) -> dict[str, Any]: ...
    @property
    def range(self) -> dict[str, Any]: ...
    def to_json(self) -> str: ...
    def __len__(self) -> int: ...

def lowest(
    region: Region, k: int, threads: Optional[int] = None, vectors: bool = True, progress: Optional[_Progress] = None
) -> Result: ...
def below(
    region: Region, E: float, threads: Optional[int] = None, vectors: bool = False, progress: Optional[_Progress] = None
) -> Result: ...
def between(
    region: Region,
    E0: float,
    E1: float,
    threads: Optional[int] = None,
    vectors: bool = False,
    progress: Optional[_Progress] = None,
) -> Result: ...
def packet(region: Region, x0: float, y0: float, kx: float, ky: float, sigma: float) -> npt.NDArray[np.complex128]: ...
def evolve(
    region: Region,
    psi0: npt.ArrayLike,
    times: Sequence[float] | npt.ArrayLike,
    threads: Optional[int] = None,
    progress: Optional[_Progress] = None,
) -> npt.NDArray[np.complex128]: ...
