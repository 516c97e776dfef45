"""Protocols: a run as a list of phases (steps, fields set at the phase's
start, a trace or nothing), with the first phase run once for every group of
runs that share it (the same seed and the same settings up to the first
phase's end): its state is saved and every branch goes on from it, which
gives the same bytes as running each branch from scratch.

In the description:

    protocol:
      - {name: spinup, steps: 5000}
      - {name: perturb, steps: 2000, set: {leaf_p: 0}, trace: {every: 10}}
    axes:
      perturb.leaf_p: [-1, -0.5, 0, 0.5, 1]
    share_spinup: true        # the default with two phases or more

A phase's fields are manifest columns PHASE.FIELD, which ombrisk-batch sets
as the phase begins (`--phase PHASE`); the summary gets PHASE.step,
PHASE.mean_j, ... at each phase's end. A traced phase writes
traces/run_ID_PHASE.csv."""

from __future__ import annotations

import csv
import hashlib
import pathlib
from dataclasses import dataclass, field

from .sweep_files import SPINUP_COLUMN, TRACES_DIR, chunk_groups, state_file

MAX_STEPS = 2**31 - 1


class ProtocolError(ValueError):
    pass


@dataclass
class Phase:
    name: str
    steps: int
    set: dict = field(default_factory=dict)  # field -> raw YAML value
    trace_every: int | None = None


@dataclass
class Protocol:
    phases: list[Phase]
    share: bool

    @property
    def first(self) -> Phase:
        return self.phases[0]

    def later_columns(self, columns) -> set[str]:
        """The manifest columns that belong to the phases after the first."""
        later = {p.name for p in self.phases[1:]}
        return {c for c in columns if "." in c and c.split(".", 1)[0] in later}


def _plain(name) -> bool:
    return (isinstance(name, str) and 0 < len(name) <= 64
            and all(c.isascii() and (c.isalnum() or c == "_") for c in name))


def parse(doc, share_doc, fields: dict[str, str], where: str) -> Protocol:
    """The protocol a description's `protocol:` list gives; `fields` are the
    fields ombrisk-batch sets by name."""
    if not isinstance(doc, list) or not doc:
        raise ProtocolError(f"{where}: protocol must be a list of phases")
    phases, seen = [], set()
    for i, p in enumerate(doc):
        at = f"{where}: protocol[{i}]"
        if not isinstance(p, dict) or set(p) - {"name", "steps", "set", "trace"}:
            raise ProtocolError(f"{at}: a phase is written {{name: N, steps: S, set: {{...}}, "
                                "trace: {every: K}}")
        name = p.get("name")
        if not _plain(name):
            raise ProtocolError(f"{at}: name must be letters, digits and _ (at most 64)")
        if name in seen:
            raise ProtocolError(f"{at}: the phase {name} is given twice")
        seen.add(name)
        steps = p.get("steps")
        if isinstance(steps, bool) or not isinstance(steps, int) or not 0 <= steps <= MAX_STEPS:
            raise ProtocolError(f"{at}: steps must be a whole number from 0 to {MAX_STEPS}")
        sets = p.get("set", {})
        if not isinstance(sets, dict) or any(k not in fields for k in sets):
            bad = next((k for k in sets if k not in fields), None) if isinstance(sets, dict) else None
            raise ProtocolError(f"{at}: set maps fields to values"
                                + (f"; {bad!r} is not a field ({', '.join(fields)})" if bad else ""))
        every = None
        if "trace" in p:
            t = p["trace"]
            if not isinstance(t, dict) or set(t) != {"every"} or isinstance(t["every"], bool) \
                    or not isinstance(t["every"], int) or not 1 <= t["every"] <= MAX_STEPS:
                raise ProtocolError(f"{at}: trace is written {{every: K}}, K at least 1")
            every = t["every"]
        phases.append(Phase(name, steps, dict(sets), every))
    share = len(phases) > 1 if share_doc is None else share_doc
    if not isinstance(share, bool):
        raise ProtocolError(f"{where}: share_spinup must be true or false")
    if share and len(phases) < 2:
        raise ProtocolError(f"{where}: share_spinup needs a phase after the first")
    if share and phases[0].trace_every is not None:
        raise ProtocolError(f"{where}: the first phase is run once for many runs, so it cannot "
                            "be traced per run; give share_spinup: false to trace it")
    return Protocol(phases, share)


def phase_settings(protocol: Protocol, fields: dict[str, str]) -> dict[str, str]:
    """The manifest columns PHASE.FIELD a description may fix or sweep, with
    their kinds."""
    return {f"{p.name}.{f}": kind for p in protocol.phases for f, kind in fields.items()}


def phase_fixed(protocol: Protocol) -> dict[str, object]:
    return {f"{p.name}.{f}": v for p in protocol.phases for f, v in p.set.items()}


def trace_file(run_id: str, phase: str) -> str:
    return f"{TRACES_DIR}/run_{run_id}_{phase}.csv"


def phase_actions(phase: Phase) -> list[str]:
    actions = ["--phase", phase.name]
    if phase.trace_every is not None:
        actions += ["--every", str(phase.trace_every), "--trace",
                    f"{TRACES_DIR}/run_{{run_id}}_{phase.name}.csv"]
    return actions + ["--steps", str(phase.steps)]


def branch_actions(protocol: Protocol) -> list[str]:
    """What every manifest row runs after its set-up. With sharing the first
    phase is taken from its group's state (`--phase` first, so the summary
    names it and the state's record of it is the row's)."""
    if protocol.share:
        out = ["--phase", protocol.first.name, "--load-state", state_file(f"{{{SPINUP_COLUMN}}}")]
    else:
        out = phase_actions(protocol.first)
    for p in protocol.phases[1:]:
        out += phase_actions(p)
    return out


def spinup_actions(protocol: Protocol) -> list[str]:
    return phase_actions(protocol.first) + ["--save-state", state_file(f"{{{SPINUP_COLUMN}}}")]


def group_key(row: dict[str, str], protocol: Protocol) -> tuple:
    """What decides a run's first phase: its seed and every setting but the
    later phases' fields (and the ids)."""
    later = protocol.later_columns(row)
    return tuple(sorted((k, v) for k, v in row.items()
                        if k not in later and k not in ("run_id", "replicate", SPINUP_COLUMN)))


def add_spinup_column(protocol: Protocol, header: list[str], table: list[dict[str, str]]):
    """Numbers the groups of rows that share a first phase (1, 2, ... in order
    of their first run) in a column of their own, and returns the spin-up
    manifest: one row per group with the settings that decide it."""
    if not protocol.share:
        return header, table, [], []
    groups: dict[tuple, str] = {}
    spin_rows = []
    later = protocol.later_columns(header)
    spin_header = [SPINUP_COLUMN] + [c for c in header if c not in later and c not in ("run_id", "replicate")]
    for row in table:
        key = group_key(row, protocol)
        if key not in groups:
            groups[key] = str(len(groups) + 1)
            spin_rows.append({SPINUP_COLUMN: groups[key],
                              **{c: row[c] for c in spin_header if c != SPINUP_COLUMN}})
        row[SPINUP_COLUMN] = groups[key]
    return header + [SPINUP_COLUMN], table, spin_header, spin_rows


def spinup_digest(spin_header, spin_row) -> str:
    """Names what a spin-up runs, so that it runs again only when that changes."""
    text = ",".join(spin_header) + "\n" + ",".join(spin_row[c] for c in spin_header)
    return hashlib.sha256(text.encode()).hexdigest()[:16]


def chunk_states(table: list[dict[str, str]], first: int, last: int) -> list[str]:
    """The states the rows first..last (from 1) start from."""
    return [state_file(g) for g in chunk_groups(table, first, last)]


def read_trace(path) -> dict[str, list[float]]:
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    return {k: [float(r[k]) for r in rows] for k in (rows[0].keys() if rows else [])}


def time_plot(protocol: Protocol, table: list[dict[str, str]], out_dir, png_path,
              observable: str = "total_j", series: str | None = None, title: str = "") -> str:
    """The observable against the step over the last traced phase, the mean
    over the replicates, one line per value of `series`. Returns the report's
    line about it."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    traced = [p for p in protocol.phases if p.trace_every is not None]
    if not traced:
        return ""
    phase = traced[-1]
    out_dir = pathlib.Path(out_dir)
    lines: dict[str, list[dict[str, list[float]]]] = {}
    for row in table:
        lines.setdefault(row.get(series, "") if series else "", []).append(
            read_trace(out_dir / trace_file(row["run_id"], phase.name)))
    fig, ax = plt.subplots(figsize=(6.4, 4.4), dpi=100)
    for value in sorted(lines, key=lambda v: float(v) if v else 0.0):
        traces = lines[value]
        steps = traces[0]["step"]
        n = min(len(t["step"]) for t in traces)
        mean = [sum(t[observable][i] for t in traces) / len(traces) for i in range(n)]
        ax.plot(steps[:n], mean, label=f"{series} = {value}" if series else None)
    ax.set_xlabel("step")
    ax.set_ylabel(observable)
    ax.set_title(f"{title}: {observable} in phase {phase.name}")
    if series:
        ax.legend(fontsize=8)
    ax.grid(True, alpha=0.3)
    fig.tight_layout()
    fig.savefig(png_path)
    plt.close(fig)
    per = f", one line per {series}" if series else ""
    return (f"{pathlib.Path(png_path).name}: {observable} against the step in phase "
            f"{phase.name}, the mean over the replicates{per}")
