#!/usr/bin/env python3
"""Mutated sweep descriptions against the description check: every one is
either refused with a DescriptionError that names the file (never another
exception, never a hang or a memory error) or accepted within the stated
limits; the manifest of an accepted one is taken by ombrisk-batch as well,
every row checked.

  fuzz_description.py SWEEPS_DIR OMBRISK_BATCH [--count N] [--seed S]

ctest runs a few hundred inputs; run it by hand with a larger --count (and
another --seed) for a longer search. Prints how many inputs it tried."""

import argparse
import csv
import pathlib
import random
import subprocess
import sys
import tempfile

import yaml

# A manifest larger than this is checked by the library alone: ombrisk-batch
# would take longer than the search is meant to.
BATCH_ROWS = 2000
HANG = 60

BASE = {
    "name": "fuzz", "size": 50, "spacing": 2, "steps": 20, "seed": 5, "replicates": 2,
    "axes": {"kepi": {"from": 0.1, "to": 0.3, "count": 3}, "stomata": [20, 80]},
    "chunk": 10, "plot": {"observable": "mean_j", "x": "kepi", "series": "stomata"},
}

# The description's own keys, then (from index 11, what an axis may name) the
# run settings and the program's fields, which main() adds from its listing.
KEYS = ["name", "seed", "seeds", "replicates", "seed_mode", "axes", "chunk", "threads", "plot",
        "fields", "open_threshold", "size", "border", "spacing", "stomata", "steps"]


def odd_value(rng: random.Random, depth: int = 0):
    choices = [
        0, 1, -1, 2, 49, 50, 100, 800, 2500, 2501, 10001, 20000, 20001, 2**31 - 1, 2**31, 2**32,
        10**6, 10**9, int("9" * rng.randint(20, 400)), 0.5, -0.0, 1e308, 1e-320, float("nan"),
        float("inf"), "1e-3", "1e400", "x", "", "../x", "a/b", True, False, None, [], {},
        [0.1, 0.1], [1, 2, 3], {"from": 0, "to": 1, "count": rng.choice([0, 1, 5, 10**4, 10**5])},
        {"from": "a", "to": 1, "count": 2}, {"every": rng.choice([0, 1, 5])},
        {"observable": "mean_j", "x": "kepi"}, "replicate", "run",
    ]
    if depth < 3 and rng.random() < 0.2:
        return {rng.choice(KEYS): odd_value(rng, depth + 1) for _ in range(rng.randint(1, 3))}
    if depth < 3 and rng.random() < 0.1:
        return [odd_value(rng, depth + 1) for _ in range(rng.randint(1, 3))]
    return rng.choice(choices)


def mutate_doc(rng: random.Random) -> dict:
    doc = yaml.safe_load(yaml.safe_dump(BASE))
    for _ in range(rng.randint(1, 3)):
        kind = rng.randrange(4)
        if kind == 0:
            doc[rng.choice(KEYS)] = odd_value(rng)
        elif kind == 1 and doc:
            del doc[rng.choice(list(doc))]
        elif kind == 2:
            axes = doc.setdefault("axes", {})
            if isinstance(axes, dict):
                axes[rng.choice(KEYS[11:])] = odd_value(rng)
        else:
            axes = doc.get("axes")
            if isinstance(axes, dict) and axes:
                del axes[rng.choice(list(axes))]
    return doc


def mutate_text(text: str, rng: random.Random) -> str:
    lines = text.splitlines()
    kind = rng.randrange(5)
    if kind == 0 and lines:  # a line twice: a key given twice
        i = rng.randrange(len(lines))
        lines.insert(i, lines[i])
    elif kind == 1 and text:  # a byte changed
        i = rng.randrange(len(text))
        return text[:i] + chr(rng.randrange(32, 127)) + text[i + 1:]
    elif kind == 2:  # nested deeply
        depth = rng.choice([10, 100, 1500])
        lines.append("axes: " + "[" * depth + "]" * depth)
    elif kind == 3:  # an anchor and aliases that multiply
        lines = ["a: &a [1, 2, 3, 4, 5, 6, 7, 8, 9]", "b: &b [*a, *a, *a, *a, *a, *a, *a, *a]",
                 "c: &c [*b, *b, *b, *b, *b, *b, *b, *b]"] + lines
    return "\n".join(lines) + "\n"


def dump(doc) -> str:
    try:
        return yaml.safe_dump(doc, sort_keys=False)
    except (yaml.YAMLError, RecursionError, ValueError):
        return "steps: 1\n"


def check(description, manifest, path: pathlib.Path, batch, work: pathlib.Path):
    """What went wrong with this description (None when nothing did), and
    whether it was accepted."""
    try:
        sweep = description.load(path, batch)
    except description.DescriptionError as e:
        if str(path) not in str(e):
            return f"a refusal that does not name the file: {e}", False
        return None, False
    except BaseException as e:  # noqa: B036 - any other exception is the fault looked for
        return f"{type(e).__name__}: {e}", False
    if sweep.runs > getattr(description, "MAX_RUNS", 100_000):
        return f"{sweep.runs} runs accepted, beyond the limit", True
    if sweep.runs > BATCH_ROWS:
        return None, True
    header, table, _ = manifest.prepare(sweep, work)
    # Every row is checked by the program; only the first runs, without steps.
    for row in table:
        row["steps"] = "0"
    with open(work / "manifest.csv", "w", newline="", encoding="utf-8") as f:
        w = csv.DictWriter(f, fieldnames=header, lineterminator="\n")
        w.writeheader()
        w.writerows(table)
    try:
        r = subprocess.run([batch, "--manifest", "manifest.csv", "--rows", "1-1"], cwd=work,
                           capture_output=True, text=True, timeout=HANG, check=False)
    except subprocess.TimeoutExpired:
        return "ombrisk-batch hung on the manifest of an accepted description", True
    if r.returncode not in (0, 3):
        return (f"accepted, but ombrisk-batch refused its manifest (status {r.returncode}): "
                f"{r.stderr.strip()}"), True
    return None, True


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("sweeps")
    ap.add_argument("batch")
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    sys.path.insert(0, args.sweeps)
    from ombrisk_sweep import description, manifest  # noqa: E402

    batch = str(pathlib.Path(args.batch).resolve())
    # The fields the program takes, and two keys nothing takes.
    KEYS.extend(list(description.batch_fields(batch)) + ["unknown", "<<"])
    rng = random.Random(args.seed)
    accepted = 0
    failures = []
    with tempfile.TemporaryDirectory() as d:
        path = pathlib.Path(d, "fuzz.yaml")
        work = pathlib.Path(d, "work")
        work.mkdir()
        tried = 0
        for i in range(args.count):
            text = dump(mutate_doc(rng))
            if rng.random() < 0.4:
                text = mutate_text(text, rng)
            path.write_text(text, encoding="utf-8")
            problem, ok = check(description, manifest, path, batch, work)
            tried += 1
            accepted += ok
            if problem:
                failures.append((i, text, problem))
                if len(failures) >= 5:
                    break
    print(f"fuzz_description: {tried} mutated descriptions tried (seed {args.seed}; "
          f"{accepted} accepted, {tried - accepted} refused), {len(failures)} broke a promise")
    for i, text, problem in failures:
        print(f"  input {i}: {problem}\n    description {text[:400]!r}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
