"""ombrisk-batch's summary (and a sweep's results.csv) as a pandas DataFrame."""
from __future__ import annotations

import os
from typing import TYPE_CHECKING

from ._ombrisk import Model

if TYPE_CHECKING:
    import pandas

# Columns that always hold whole numbers.
_WHOLE = ("exit_status", "seed", "rows", "cols", "stomata", "border", "steps_run", "step",
          "diverged", "patch_count", "patch_largest", "cluster_count", "cluster_largest",
          "oscillation_samples")
# Whole numbers that may be left empty: the manifest row of a run without a
# manifest, the step of a run that never diverged, the step of leaf_p's last
# change when it never changed.
_WHOLE_OR_EMPTY = ("manifest_row", "diverged_step", "response_step")
# Columns that always hold real numbers (NaN where a measure has no value).
_REAL = ("spacing", "open_threshold", "mean_j", "total_j", "open_fraction", "mean_p", "p_min",
         "p_max", "patch_p", "patch_mean_size", "patch_fraction", "cluster_mean_size",
         "p_correlation_length", "open_correlation_length", "total_j_period",
         "total_j_amplitude", "open_fraction_period", "open_fraction_amplitude",
         "total_j_before", "total_j_after", "total_j_half_time", "total_j_overshoot",
         "total_j_wrong_way")


def _field_kinds() -> dict[str, str]:
    """The model's fields: a real field reads back as a float, a flag or a whole number as an int."""
    model = Model(seed=0)
    kinds = {}
    for name in dir(Model):
        if name.startswith("_") or not isinstance(getattr(Model, name), property):
            continue
        value = getattr(model, name)
        if isinstance(value, float):
            kinds[name] = "float64"
        elif isinstance(value, int):
            kinds[name] = "int64"
    return kinds


def read_summary(path: str | os.PathLike[str]) -> "pandas.DataFrame":
    """Reads an ombrisk-batch summary (``--summary``) or a sweep's results.csv.

    Every number is read back as the double the program wrote (the files hold
    each in its shortest exact form). Real-valued columns are float64 even
    when every value happens to be whole, counts and flags are int64, and
    ``manifest_row``, ``diverged_step`` and ``response_step`` are nullable
    Int64 (empty when there was no manifest, the run never diverged, leaf_p
    never changed). ``version`` is a string;
    columns a manifest added keep the types pandas gives them.
    """
    import pandas

    header = pandas.read_csv(path, nrows=0).columns
    kinds = _field_kinds()
    dtypes: dict[str, str] = {}
    for column in header:
        if column == "version":
            dtypes[column] = "string"
        elif column in _WHOLE_OR_EMPTY:
            dtypes[column] = "Int64"
        elif column in _WHOLE:
            dtypes[column] = "int64"
        elif column in _REAL:
            dtypes[column] = "float64"
        elif column in kinds:
            dtypes[column] = kinds[column]
    return pandas.read_csv(path, dtype=dtypes, float_precision="round_trip")
