# Types of ombrisk.analysis (compiled, in ombrisk._ombrisk).
from typing import overload

import numpy
import numpy.typing

from . import Model

_Floats = numpy.typing.NDArray[numpy.float64]
_Ints = numpy.typing.NDArray[numpy.int32]
_Grid = Model | numpy.typing.ArrayLike

class Patches:
    count: int
    sizes: _Ints
    largest: int
    mean: float
    labels: _Ints
    threshold: float

class Clusters:
    count: int
    sizes: _Ints
    largest: int
    mean: float
    labels: _Ints

class Profile:
    distance: _Ints
    pairs: _Floats
    correlation: _Floats
    variogram: _Floats
    mean: float
    variance: float
    members: int
    length: float

class Oscillation:
    period: float
    amplitude: float

class StepResponse:
    before: float
    after: float
    change: float
    half_time: float
    overshoot: float
    wrong_way: float

def neighbours(rows: int, cols: int, row: int, col: int) -> list[tuple[int, int]]: ...
def distance(row_a: int, col_a: int, row_b: int, col_b: int) -> int: ...
def opening_p(model: Model, open_threshold: float | None = None) -> float: ...
def patches(field: _Grid, threshold: float | None = None, side: str = "above") -> Patches: ...
@overload
def clusters(model: Model, distance: int = 2, open_threshold: float | None = None) -> Clusters: ...
@overload
def clusters(rows: int, cols: int, stoma_rows: numpy.typing.ArrayLike,
             stoma_cols: numpy.typing.ArrayLike, j: numpy.typing.ArrayLike,
             open_threshold: float, distance: int = 2) -> Clusters: ...
def correlation(field: _Grid, max_distance: int | None = None) -> Profile: ...
@overload
def stoma_correlation(model: Model, value: str = "j", max_distance: int | None = None,
                      open_threshold: float | None = None) -> Profile: ...
@overload
def stoma_correlation(rows: int, cols: int, stoma_rows: numpy.typing.ArrayLike,
                      stoma_cols: numpy.typing.ArrayLike, values: numpy.typing.ArrayLike,
                      max_distance: int | None = None) -> Profile: ...
def correlation_length(correlation: numpy.typing.ArrayLike) -> float: ...
def oscillation(series: numpy.typing.ArrayLike, interval: float = 1.0) -> Oscillation: ...
def step_response(series: numpy.typing.ArrayLike, change_time: float,
                  times: numpy.typing.ArrayLike | None = None) -> StepResponse: ...
