"""The explicit step's stability limit, which a description is checked
against before it runs.

A step moves each cell's p to p - kepi * x + kin * (target - p), x being the
cell's six neighbour differences. Over the lattice that is p -> A p with
A = (1 - kin) I - kepi L, L the lattice's neighbour-difference matrix, whose
eigenvalues on the hexagonal lattice run from 0 to 9 (9 for the pattern
2, -1, -1 over its three sublattices: each cell has three neighbours of each
other kind, 6 * 2 + 3 + 3 = 9 * 2). A disturbance dies out while every
eigenvalue of A lies in [-1, 1]: for kepi >= 0 and kin >= 0 that is
9 * kepi <= 2 - kin. Past it the stomata's disturbance grows until the run
diverges; on a finite lattice the largest eigenvalue is a little under 9, so
runs just past the limit may take long to show it."""

from __future__ import annotations

import itertools

# The model's start values of the two coefficients (a test holds them to
# ombrisk-batch's), for a description that leaves one of them unset.
DEFAULTS = {"kepi": "0.1", "kin": "0.01"}
LARGEST_EIGENVALUE = 9


def kepi_limit(kin: float) -> float:
    """The largest kepi at which the step stays stable, for this kin."""
    return (2 - kin) / LARGEST_EIGENVALUE


def _values(sweep, name: str) -> list[float]:
    for axis, values in sweep.axes:
        if axis == name:
            return [float(v) for v in values]
    return [float(sweep.fixed.get(name, DEFAULTS[name]))]


def warnings(sweep) -> list[str]:
    """One line per kin at which some kepi of the sweep lies past the limit
    (a warning only: a sweep may mean to show where runs diverge)."""
    worst: dict[float, float] = {}
    for kepi, kin in itertools.product(_values(sweep, "kepi"), _values(sweep, "kin")):
        if kepi > kepi_limit(kin):
            worst[kin] = max(kepi, worst.get(kin, kepi))
    past = sorted(worst.items())
    return [f"{sweep.source}: kepi reaches {kepi:g} where kin is {kin:g}, past the step's "
            f"stability limit (2 - kin) / 9 = {kepi_limit(kin):.4g}; runs past it diverge "
            "(they are kept, with diverged 1)" for kin, kepi in past]
