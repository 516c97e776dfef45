"""Stomata on a hexagonal leaf lattice: the Ombrisk model in NumPy.

The model itself is compiled (``ombrisk._ombrisk``); everything it offers is
here under its own name, with ``ombrisk.analysis`` (measures on the lattice
and on traces) and :func:`read_summary` (ombrisk-batch's summary as a pandas
DataFrame) beside it.
"""
from ._ombrisk import Model, __version__, set_threads, threads
from ._ombrisk import analysis
from ._summary import read_summary

__all__ = ["Model", "__version__", "analysis", "read_summary", "set_threads", "threads"]

# Shown as ombrisk.Model and ombrisk.analysis in help() and the documentation.
Model.__module__ = "ombrisk"
analysis.__name__ = "ombrisk.analysis"


def _model_repr(model: Model) -> str:
    return (f"<ombrisk.Model {model.rows} x {model.cols} lattice, "
            f"{model.stoma_count} stomata, step {model.step}>")


Model.__repr__ = _model_repr  # type: ignore[method-assign]
