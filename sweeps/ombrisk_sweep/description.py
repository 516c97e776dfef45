"""A sweep description (YAML) read and checked in full before anything runs:
the swept axes, the fixed settings, the replicate seeds, the chunk size and
what the report plots."""

from __future__ import annotations

import functools
import hashlib
import json
import math
import pathlib
import subprocess
from dataclasses import dataclass, field

import yaml

from . import protocol

# The run settings a manifest row may carry, in the order ombrisk-batch
# applies them, with the kind of value each takes.
RUN_SETTINGS = {
    "size": "size",
    "border": "int",
    "spacing": "real",
    "stomata": "count",
    "steps": "steps",
}

# The kind of value a manifest cell takes, for each kind of field that
# ombrisk-batch --list-fields names.
FIELD_KINDS = {"real": "real", "spread": "spread", "flag": "flag", "whole": "int"}

# The leaf's variations a manifest row may carry, for the fields that
# --list-fields says vary so: NAME.spread, a distribution the stomata's NAME
# is drawn from (KIND:MEAN:SD:SEED); NAME.map, the .npy file of a per-cell
# map; stoma_values, a CSV file of per-stoma values.
LEAF_COLUMNS = {"by stoma": (".spread", "distribution"), "by cell": (".map", "file")}
STOMA_VALUES = "stoma_values"
DISTRIBUTIONS = ("normal", "lognormal")
DISTRIBUTION_KEYS = {"kind", "mean", "sd", "seed"}

SIZES = (50, 100, 200, 400, 800)
MAX_STOMATA = 20000
MAX_STEPS = 2**31 - 1
MAX_SEED = 2**32 - 1

# A sweep larger than this is better split into several: its manifest, its
# workflow's jobs and its results table all grow with the runs.
MAX_RUNS = 100_000
MAX_AXIS_VALUES = 10_000
MAX_DESCRIPTION_BYTES = 1024 * 1024

DEFAULT_CHUNK = 25
# What a run's summary row reports of its end, any of which the report may
# plot.
OBSERVABLES = ("mean_j", "total_j", "open_fraction", "mean_p", "p_min", "p_max", "diverged",
               "diverged_step")
DEFAULT_OBSERVABLE = "mean_j"

OTHER_KEYS = {"name", "seed", "seeds", "replicates", "seed_mode", "axes", "chunk",
              "threads", "plot", "fields", "open_threshold", "analysis",
              "protocol", "share_spinup"}

# The lattice measures ombrisk-batch --analysis adds to a summary row, by the
# name that asks for them; the report may plot them too.
ANALYSIS_COLUMNS = {
    "patches": ("patch_p", "patch_count", "patch_largest", "patch_mean_size", "patch_fraction"),
    "clusters": ("cluster_count", "cluster_largest", "cluster_mean_size"),
    "correlation": ("p_correlation_length", "open_correlation_length"),
    "oscillation": ("total_j_period", "total_j_amplitude", "open_fraction_period",
                    "open_fraction_amplitude", "oscillation_samples"),
    "response": ("response_step", "total_j_before", "total_j_after", "total_j_half_time",
                 "total_j_overshoot", "total_j_wrong_way"),
}
ANALYSIS_KEYS = {"measures", "every", "patch_p", "patch_side", "cluster_distance",
                 "correlation_distance"}


class DescriptionError(ValueError):
    """A description that cannot be run; the message names the file and key."""


@functools.lru_cache(maxsize=None)
def _listing(program: str) -> tuple[dict[str, str], dict[str, str]]:
    """The fields ombrisk-batch's --set takes, each with the kind of value a
    manifest cell holds, and how each may vary: from PROGRAM --list-fields, so
    that the sweep takes what the program it runs takes."""
    try:
        done = subprocess.run([str(program), "--list-fields"], capture_output=True, text=True)
    except OSError as e:
        raise DescriptionError(f"{program} --list-fields: {e.strerror}") from None
    try:
        listing = json.loads(done.stdout) if done.returncode == 0 else None
        fields = {f["name"]: f["kind"] for f in listing["fields"] if f["set_with"] == "--set"}
        varies = {f["name"]: f.get("varies", "no") for f in listing["fields"]
                  if f["set_with"] == "--set"}
    except (ValueError, TypeError, KeyError):
        raise DescriptionError(f"{program} --list-fields did not list the fields (exit status "
                               f"{done.returncode}): {done.stderr.strip()}") from None
    unknown = {k for k in fields.values() if k not in FIELD_KINDS}
    if unknown:
        raise DescriptionError(f"{program} lists fields of a kind the sweep does not know: "
                               + ", ".join(sorted(unknown)))
    return {name: FIELD_KINDS[kind] for name, kind in fields.items()}, varies


def batch_fields(program: str) -> dict[str, str]:
    """The fields ombrisk-batch's --set takes, in the order it lists them, each
    with the kind of value a manifest cell holds."""
    return _listing(program)[0]


def leaf_settings(program) -> dict[str, str]:
    """The manifest columns that vary the leaf, for the fields PROGRAM lists as
    varying by stoma or by cell, with the kind of value each takes."""
    varies = _listing(program)[1]
    out = {}
    for name, how in varies.items():
        if how in LEAF_COLUMNS:
            suffix, kind = LEAF_COLUMNS[how]
            out[name + suffix] = kind
    if "by stoma" in varies.values():
        out[STOMA_VALUES] = "file"
    return out


def parameters(program) -> dict[str, str]:
    """Every setting a manifest row may carry, in the order ombrisk-batch
    applies them, with the kind of value each takes."""
    return {**RUN_SETTINGS, **batch_fields(program), **leaf_settings(program)}


@dataclass
class Plot:
    observable: str
    x: str
    series: str | None = None


@dataclass
class Fields:
    every: int


@dataclass
class Analysis:
    measures: list[str]  # in ANALYSIS_COLUMNS' order
    every: int = 1  # the steps between the oscillation's samples
    options: list[str] = field(default_factory=list)  # settings as ombrisk-batch options

    @property
    def columns(self) -> tuple[str, ...]:
        return tuple(c for m in self.measures for c in ANALYSIS_COLUMNS[m])

    def batch_options(self) -> list[str]:
        return ["--analysis", ",".join(self.measures), *self.options]


@dataclass
class Sweep:
    name: str
    axes: list[tuple[str, list[str]]]  # values as the manifest writes them
    fixed: dict[str, str]
    seeds: list[int]  # one per replicate
    seed_mode: str  # "replicate": replicate r has one seed at every point
    base_seed: int | None  # what "run" seeds are derived from
    chunk: int
    threads: int
    plot: Plot
    parameters: dict[str, str]  # what a manifest row may set (parameters(program))
    fields: Fields | None = None
    open_threshold: str | None = None  # None: Jmax / 2
    analysis: Analysis | None = None
    source: str = ""
    protocol: object | None = None  # protocol.Protocol: the run's phases

    @property
    def points(self) -> int:
        n = 1
        for _, values in self.axes:
            n *= len(values)
        return n

    @property
    def runs(self) -> int:
        return self.points * len(self.seeds)


def _distribution(raw, where: str) -> str:
    """KIND:MEAN:SD:SEED from such a text or from {kind, mean, sd, seed}."""
    if isinstance(raw, str):
        parts = raw.split(":")
        if len(parts) not in (3, 4):
            raise DescriptionError(f"{where}: a spread is KIND:MEAN:SD[:SEED] or "
                                   "{kind: K, mean: M, sd: S, seed: N}, not " + repr(raw))
        raw = dict(zip(("kind", "mean", "sd", "seed"), parts))
    if not isinstance(raw, dict) or set(raw) - DISTRIBUTION_KEYS or not {"kind", "mean", "sd"} <= set(raw):
        raise DescriptionError(f"{where}: a spread is KIND:MEAN:SD[:SEED] or "
                               "{kind: K, mean: M, sd: S, seed: N}")
    if raw["kind"] not in DISTRIBUTIONS:
        raise DescriptionError(f"{where}: kind must be normal or lognormal, not {raw['kind']!r}")
    mean = format_value("real", raw["mean"], where + ": mean")
    sd = format_value("spread", raw["sd"], where + ": sd")
    seed = format_value("int", raw.get("seed", 0), where + ": seed")
    if not 0 <= int(seed) <= MAX_SEED:
        raise DescriptionError(f"{where}: seed must be from 0 to {MAX_SEED}, not {seed}")
    return f"{raw['kind']}:{mean}:{sd}:{seed}"


def _file(raw, where: str, base) -> str:
    """A file name as a manifest cell, relative ones taken from `base`."""
    if not isinstance(raw, str) or not raw or any(c in raw for c in "\0\r\n"):
        raise DescriptionError(f"{where}: a file name must be a text on one line, not {raw!r}")
    return str(pathlib.Path(base, raw)) if base is not None else raw


def format_value(kind: str, raw, where: str, base=None) -> str:
    """The text a manifest holds for one value, after checking it fits `kind`
    (a file name relative to the folder `base` when that is given)."""
    if kind == "distribution":
        return _distribution(raw, where)
    if kind == "file":
        return _file(raw, where, base)
    if isinstance(raw, bool):
        if kind == "flag":
            return "1" if raw else "0"
        raise DescriptionError(f"{where}: {raw!r} is not a number")
    if isinstance(raw, str):
        # YAML reads 1e-3 (no point) as text; such numbers are accepted.
        try:
            raw = int(raw, 10) if raw.strip().lstrip("+-").isdigit() else float(raw)
        except ValueError:
            raise DescriptionError(f"{where}: {raw!r} is not a number") from None
    if not isinstance(raw, (int, float)):
        raise DescriptionError(f"{where}: {raw!r} is not a number")
    if isinstance(raw, float) and not math.isfinite(raw):
        raise DescriptionError(f"{where}: {raw!r} is not a finite number")
    if kind == "spread" and not isinstance(raw, bool) and isinstance(raw, (int, float)) and raw < 0:
        raise DescriptionError(f"{where}: must not be negative, not {raw}")
    if kind in ("real", "spread"):
        if isinstance(raw, int):
            try:
                float(raw)
            except OverflowError:
                raise DescriptionError(f"{where}: {raw} is too large a number") from None
            return str(raw)
        return repr(float(raw))
    if isinstance(raw, float):
        if not raw.is_integer():
            raise DescriptionError(f"{where}: {raw!r} is not a whole number")
        raw = int(raw)
    if kind == "flag" and raw not in (0, 1):
        raise DescriptionError(f"{where}: must be 0 or 1, not {raw}")
    if kind == "size" and raw not in SIZES:
        raise DescriptionError(f"{where}: the size must be 50, 100, 200, 400 or 800, not {raw}")
    if kind == "count" and not 0 <= raw <= MAX_STOMATA:
        raise DescriptionError(f"{where}: must be from 0 to {MAX_STOMATA}, not {raw}")
    if kind == "steps" and not 0 <= raw <= MAX_STEPS:
        raise DescriptionError(f"{where}: must be from 0 to {MAX_STEPS}, not {raw}")
    if kind == "int" and not -(2**31) <= raw <= 2**31 - 1:
        raise DescriptionError(f"{where}: {raw} is out of range")
    return str(raw)


def _axis_values(kind: str, given, where: str, base=None) -> list[str]:
    if kind == "distribution" and isinstance(given, dict):
        # One spread with a list or a range in place of its mean or its sd.
        swept = [k for k in ("mean", "sd") if isinstance(given.get(k), (list, dict))]
        if len(swept) > 1:
            raise DescriptionError(f"{where}: sweep the mean or the sd of a spread, not both")
        if swept:
            numbers = _axis_values("spread" if swept[0] == "sd" else "real", given[swept[0]],
                                   f"{where}: {swept[0]}")
            given = [{**given, swept[0]: n} for n in numbers]
    if kind in ("distribution", "file"):
        raw_values = given if isinstance(given, list) else [given]
        if not raw_values:
            raise DescriptionError(f"{where}: no values")
        if len(raw_values) > MAX_AXIS_VALUES:
            raise DescriptionError(f"{where}: {len(raw_values)} values, at most {MAX_AXIS_VALUES}")
        values = [format_value(kind, v, f"{where}[{i}]", base) for i, v in enumerate(raw_values)]
        if len(set(values)) != len(values):
            raise DescriptionError(f"{where}: a value is given twice")
        return values
    if isinstance(given, dict):
        unknown = set(given) - {"from", "to", "count"}
        if unknown or not {"from", "to", "count"} <= set(given):
            raise DescriptionError(f"{where}: a range is written {{from: X, to: Y, count: N}}")
        count = given["count"]
        if (isinstance(count, bool) or not isinstance(count, int)
                or not 1 <= count <= MAX_AXIS_VALUES):
            raise DescriptionError(
                f"{where}: count must be a whole number from 1 to {MAX_AXIS_VALUES}")
        lo = float(format_value("real", given["from"], where + ": from"))
        hi = float(format_value("real", given["to"], where + ": to"))
        if count == 1:
            raw_values = [lo]
        else:
            # Rounded to 12 digits, so that 0.1 + 2 * 0.05 reads as 0.2.
            raw_values = [float(f"{lo + i * (hi - lo) / (count - 1):.12g}")
                          for i in range(count)]
        if kind not in ("real", "spread"):
            raw_values = [int(v) if float(v).is_integer() else v for v in raw_values]
    elif isinstance(given, list):
        raw_values = given
    else:
        raw_values = [given]
    if not raw_values:
        raise DescriptionError(f"{where}: no values")
    if len(raw_values) > MAX_AXIS_VALUES:
        raise DescriptionError(f"{where}: {len(raw_values)} values, at most {MAX_AXIS_VALUES}")
    values = [format_value(kind, v, f"{where}[{i}]") for i, v in enumerate(raw_values)]
    seen = set()
    for v in values:
        key = float(v)
        if key in seen:
            raise DescriptionError(f"{where}: the value {v} is given twice")
        seen.add(key)
    return values


# The lattice a run starts on when no size is given.
START_UP_SIZE = 100


def _check_stoma_counts(axes, fixed, source: str) -> None:
    """Every combination of the axes is a point, so every size meets every
    stoma count: each count must fit each size, as ombrisk-batch checks it
    (no more stomata than the lattice has cells, nor than MAX_STOMATA)."""
    values = dict(axes)
    sizes = values.get("size", [fixed.get("size", str(START_UP_SIZE))])
    counts = values.get("stomata", [fixed["stomata"]] if "stomata" in fixed else [])
    for size in sizes:
        limit = min(int(size) ** 2, MAX_STOMATA)
        for count in counts:
            if int(count) > limit:
                raise DescriptionError(f"{source}: stomata {count} do not fit the {size} x "
                                       f"{size} lattice (at most {limit})")


def _whole(doc, key: str, where: str, low: int, high: int, default: int) -> int:
    v = doc.get(key, default)
    if isinstance(v, bool) or not isinstance(v, int) or not low <= v <= high:
        raise DescriptionError(f"{where}: {key} must be a whole number from {low} to {high}")
    return v


def replicate_seed(base: int, replicate: int, point: tuple[str, ...] = ()) -> int:
    """A 32-bit seed from the base seed, the replicate number and, when seeds
    differ per run, the run's values: the same inputs give the same seed on
    every machine and Python version."""
    text = ":".join(["ombrisk-sweep", str(base), str(replicate), *point])
    return int.from_bytes(hashlib.sha256(text.encode()).digest()[:4], "little")


def parse(doc, source: str = "<description>", default_name: str = "sweep", *,
          program, base=None) -> Sweep:
    """The sweep `doc` describes, checked against the settings the ombrisk-batch
    PROGRAM takes; relative file names (maps, per-stoma values) are taken
    from the folder `base` when it is given."""
    settings = parameters(program)
    if not isinstance(doc, dict):
        raise DescriptionError(f"{source}: the description must be a mapping of keys to values")
    unknown = [k for k in doc if k not in OTHER_KEYS and k not in settings]
    if unknown:
        raise DescriptionError(
            f"{source}: unknown key {unknown[0]!r}; known keys: "
            + ", ".join(sorted(OTHER_KEYS)) + ", and the parameters "
            + ", ".join(settings))

    name = str(doc.get("name", default_name))
    if not name or any(c in name for c in "/\\\0") or name in (".", ".."):
        raise DescriptionError(f"{source}: name must be a plain file name")

    proto = None
    if "protocol" in doc:
        try:
            proto = protocol.parse(doc["protocol"], doc.get("share_spinup"),
                                   batch_fields(program), source)
        except protocol.ProtocolError as e:
            raise DescriptionError(str(e)) from None
        if "steps" in doc:
            raise DescriptionError(f"{source}: steps: with a protocol, each phase gives its steps")
        settings = {**settings, **protocol.phase_settings(proto, batch_fields(program))}
    elif "share_spinup" in doc:
        raise DescriptionError(f"{source}: share_spinup needs a protocol")

    axes_doc = doc.get("axes", {})
    if not isinstance(axes_doc, dict):
        raise DescriptionError(f"{source}: axes must map parameter names to values")
    axes = []
    for key, values_doc in axes_doc.items():
        if key not in settings:
            raise DescriptionError(f"{source}: axes: unknown parameter {key!r}; known: "
                                   + ", ".join(settings))
        axes.append((key, _axis_values(settings[key], values_doc, f"{source}: axes: {key}", base)))

    fixed = {}
    for key in settings:
        if key in doc:
            if key in axes_doc:
                raise DescriptionError(f"{source}: {key} is both fixed and an axis")
            fixed[key] = format_value(settings[key], doc[key], f"{source}: {key}", base)
    if proto is not None:
        for key, raw in protocol.phase_fixed(proto).items():
            if key in axes_doc:
                raise DescriptionError(f"{source}: {key} is both set in its phase and an axis")
            fixed[key] = format_value(settings[key], raw, f"{source}: protocol: {key}")
        if "steps" in axes_doc:
            raise DescriptionError(f"{source}: axes: steps: with a protocol, each phase gives its steps")
    elif "steps" not in fixed and "steps" not in axes_doc:
        raise DescriptionError(f"{source}: steps is missing (how many steps each run makes)")

    seed_mode = doc.get("seed_mode", "replicate")
    if seed_mode not in ("replicate", "run"):
        raise DescriptionError(f"{source}: seed_mode must be replicate or run")
    if "seeds" in doc:
        if "replicates" in doc or "seed" in doc:
            raise DescriptionError(f"{source}: give seeds, or seed and replicates, not both")
        seeds = doc["seeds"]
        if (not isinstance(seeds, list) or not seeds
                or any(isinstance(s, bool) or not isinstance(s, int) or not 0 <= s <= MAX_SEED
                       for s in seeds)):
            raise DescriptionError(
                f"{source}: seeds must be a list of whole numbers from 0 to {MAX_SEED}")
        if len(set(seeds)) != len(seeds):
            raise DescriptionError(f"{source}: seeds: a seed is given twice")
        if seed_mode == "run":
            raise DescriptionError(f"{source}: seed_mode run derives the seeds; give seed "
                                   "and replicates instead of seeds")
    else:
        base = _whole(doc, "seed", source, 0, MAX_SEED, 1)
        replicates = _whole(doc, "replicates", source, 1, MAX_RUNS, 1)
        seeds = [replicate_seed(base, r) for r in range(1, replicates + 1)]
    base_seed = None if "seeds" in doc else base
    runs = len(seeds)
    for _, values in axes:
        runs *= len(values)
    if runs > MAX_RUNS:
        raise DescriptionError(f"{source}: {runs} runs, at most {MAX_RUNS}; split the sweep "
                               "into several")
    _check_stoma_counts(axes, fixed, source)

    chunk = _whole(doc, "chunk", source, 1, 10**7, DEFAULT_CHUNK)
    threads = _whole(doc, "threads", source, 1, 1024, 1)

    plot_doc = doc.get("plot", {})
    if not isinstance(plot_doc, dict) or set(plot_doc) - {"observable", "x", "series"}:
        raise DescriptionError(f"{source}: plot takes observable, x and series")
    axis_names = [a for a, _ in axes]
    x = plot_doc.get("x", axis_names[0] if axis_names else None)
    series = plot_doc.get("series", axis_names[1] if len(axis_names) > 1 else None)
    if "x" in plot_doc and "series" not in plot_doc and series == x:
        series = axis_names[0] if axis_names and axis_names[0] != x else None
    for role, v in (("x", x), ("series", series)):
        if v is not None and v not in axis_names:
            raise DescriptionError(f"{source}: plot: {role} must be one of the axes ("
                                   + (", ".join(axis_names) or "there are none") + f"), not {v!r}")
    if x is not None and x == series:
        raise DescriptionError(f"{source}: plot: x and series must be different axes")
    fields = None
    if "fields" in doc:
        fdoc = doc["fields"]
        if not isinstance(fdoc, dict) or set(fdoc) != {"every"}:
            raise DescriptionError(f"{source}: fields is written {{every: K}}")
        fields = Fields(_whole(fdoc, "every", f"{source}: fields", 1, MAX_STEPS, 1))

    analysis = None
    if "analysis" in doc:
        analysis = _analysis(doc["analysis"], f"{source}: analysis")
        if fields and "every" in doc["analysis"] and analysis.every != fields.every:
            raise DescriptionError(f"{source}: analysis: every must be fields' every "
                                   f"({fields.every}): one K samples both")
        if fields:
            analysis.every = fields.every

    observables = OBSERVABLES + (analysis.columns if analysis else ())
    observable = plot_doc.get("observable", DEFAULT_OBSERVABLE)
    if observable not in observables:
        raise DescriptionError(f"{source}: plot: observable must be one of "
                               + ", ".join(observables) + f", not {observable!r}")

    open_threshold = None
    if "open_threshold" in doc:
        open_threshold = format_value("real", doc["open_threshold"], f"{source}: open_threshold")

    return Sweep(name=name, axes=axes, fixed=fixed, seeds=seeds, seed_mode=seed_mode,
                 base_seed=base_seed, chunk=chunk, threads=threads,
                 plot=Plot(observable, x, series), parameters=settings, fields=fields,
                 open_threshold=open_threshold, analysis=analysis, source=source,
                 protocol=proto)


def _analysis(adoc, where: str) -> Analysis:
    """analysis: {measures: [patches, clusters, correlation, oscillation] or all,
    every: K, patch_p: P, patch_side: above|below, cluster_distance: D,
    correlation_distance: K}; a bare list or name stands for the measures."""
    if isinstance(adoc, (str, list)):
        adoc = {"measures": adoc}
    if not isinstance(adoc, dict) or set(adoc) - ANALYSIS_KEYS or "measures" not in adoc:
        raise DescriptionError(f"{where} takes measures (a list of "
                               + ", ".join(ANALYSIS_COLUMNS) + ", or all) and "
                               + ", ".join(sorted(ANALYSIS_KEYS - {"measures"})))
    names = adoc["measures"]
    names = [names] if isinstance(names, str) else names
    if (not isinstance(names, list) or not names
            or any(n not in ANALYSIS_COLUMNS and n != "all" for n in names)):
        raise DescriptionError(f"{where}: measures must name some of "
                               + ", ".join(ANALYSIS_COLUMNS) + ", or all")
    measures = [m for m in ANALYSIS_COLUMNS if m in names or "all" in names]
    options = []
    if "patch_p" in adoc:
        options += ["--patch-p", format_value("real", adoc["patch_p"], f"{where}: patch_p")]
    if "patch_side" in adoc:
        if adoc["patch_side"] not in ("above", "below"):
            raise DescriptionError(f"{where}: patch_side must be above or below")
        options += ["--patch-side", adoc["patch_side"]]
    if "cluster_distance" in adoc:
        options += ["--cluster-distance",
                    str(_whole(adoc, "cluster_distance", where, 0, 100000, 2))]
    if "correlation_distance" in adoc:
        options += ["--correlation-distance",
                    str(_whole(adoc, "correlation_distance", where, 1, 100000, 1))]
    return Analysis(measures, _whole(adoc, "every", where, 1, MAX_STEPS, 1), options)


class _UniqueKeyLoader(yaml.SafeLoader):
    """YAML's safe loader, refusing a key given twice in one mapping (which
    would otherwise take the last value without a word)."""

    def construct_mapping(self, node, deep=False):
        if isinstance(node, yaml.MappingNode):
            seen = set()
            for key_node, _ in node.value:
                if key_node.tag == "tag:yaml.org,2002:merge":
                    continue
                key = self.construct_object(key_node, deep=True)
                try:
                    duplicate = key in seen
                    seen.add(key)
                except TypeError:  # an unhashable key: refused by the mapping itself
                    continue
                if duplicate:
                    raise yaml.constructor.ConstructorError(
                        None, None, f"the key {key!r} is given twice", key_node.start_mark)
        return super().construct_mapping(node, deep)


def load(path, program) -> Sweep:
    path = pathlib.Path(path)
    try:
        with open(path, "rb") as f:
            data = f.read(MAX_DESCRIPTION_BYTES + 1)
    except OSError as e:
        raise DescriptionError(f"{path}: cannot be read: {e.strerror}") from None
    if len(data) > MAX_DESCRIPTION_BYTES:
        raise DescriptionError(f"{path}: longer than {MAX_DESCRIPTION_BYTES} bytes, more than "
                               "any sweep description")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise DescriptionError(f"{path}: not UTF-8 text ({e.reason} at byte {e.start})") from None
    try:
        doc = yaml.load(text, Loader=_UniqueKeyLoader)
    except yaml.YAMLError as e:
        raise DescriptionError(f"{path}: not valid YAML: {e}") from None
    except RecursionError:
        raise DescriptionError(f"{path}: nested too deeply to be a sweep description") from None
    return parse(doc, str(path), default_name=path.stem, program=program,
                 base=path.resolve().parent)
