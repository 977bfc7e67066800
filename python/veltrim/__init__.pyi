# SPDX-License-Identifier: GPL-3.0-or-later
from typing import Any, Callable, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

__version__: str

# progress(done, total), called from the computing thread.
_Progress = Callable[[int, int], object]

class NoCertificate(RuntimeError): ...

# A flux tube: (x, y, flux), in the unit square's coordinates and flux quanta h/e.
_Tube = tuple[float, float, float]

class Region:
    def __init__(
        self,
        walls: npt.ArrayLike,
        field: Optional[npt.ArrayLike] = None,
        field_expr: Optional[str] = None,
        flux: float = 0.0,
        tubes: Optional[Sequence[_Tube]] = None,
    ) -> None: ...
    @staticmethod
    def empty(
        N: int,
        field: Optional[npt.ArrayLike] = None,
        field_expr: Optional[str] = None,
        flux: float = 0.0,
        tubes: Optional[Sequence[_Tube]] = None,
    ) -> Region: ...
    @staticmethod
    def from_bmp(
        path: str,
        side: int,
        field: Optional[npt.ArrayLike] = None,
        field_expr: Optional[str] = None,
        flux: float = 0.0,
        tubes: Optional[Sequence[_Tube]] = None,
    ) -> Region: ...
    @property
    def side(self) -> int: ...
    @property
    def walls(self) -> npt.NDArray[np.bool_]: ...
    @property
    def field(self) -> Optional[npt.NDArray[np.float64]]: ...
    @property
    def free_cells(self) -> int: ...
    @property
    def flux(self) -> float: ...
    @property
    def tubes(self) -> list[_Tube]: ...
    @property
    def magnetic_hash(self) -> Optional[str]: ...
    def energy_unit_mev(self, length: Union[str, float] = "20nm", mass: float = 0.067) -> float: ...
    def __getstate__(self) -> tuple[Any, ...]: ...
    def __setstate__(self, state: tuple[Any, ...]) -> None: ...

class Result:
    @property
    def energies(self) -> npt.NDArray[np.float64]: ...
    @property
    def states(self) -> Optional[npt.NDArray[np.float64] | npt.NDArray[np.complex128]]: ...
    @property
    def residuals(self) -> npt.NDArray[np.float64]: ...
    @property
    def certificate(self) -> dict[str, Any]: ...
    @property
    def range(self) -> dict[str, Any]: ...
    @property
    def timing(self) -> dict[str, Any]: ...
    def to_json(self) -> str: ...
    def __len__(self) -> int: ...
    def __getstate__(self) -> tuple[Any, ...]: ...
    def __setstate__(self, state: tuple[Any, ...]) -> None: ...

def lowest(
    region: Region,
    k: int,
    threads: Optional[int] = None,
    vectors: bool = True,
    progress: Optional[_Progress] = None,
    memory: Union[int, str, None] = None,
) -> Result: ...
def below(
    region: Region,
    E: float,
    threads: Optional[int] = None,
    vectors: bool = False,
    progress: Optional[_Progress] = None,
    memory: Union[int, str, None] = None,
) -> Result: ...
def between(
    region: Region,
    E0: float,
    E1: float,
    threads: Optional[int] = None,
    vectors: bool = False,
    progress: Optional[_Progress] = None,
    memory: Union[int, str, None] = None,
) -> Result: ...
def merge(parts: Sequence[Result]) -> Result: ...
def packet(region: Region, x0: float, y0: float, kx: float, ky: float, sigma: float) -> npt.NDArray[np.complex128]: ...
def evolve(
    region: Region,
    psi0: npt.ArrayLike,
    times: Sequence[float] | npt.ArrayLike,
    threads: Optional[int] = None,
    progress: Optional[_Progress] = None,
) -> npt.NDArray[np.complex128]: ...
def statistics(result: Result, region: Region) -> dict[str, Any]: ...
