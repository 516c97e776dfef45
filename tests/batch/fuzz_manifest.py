#!/usr/bin/env python3
"""Mutated manifests against ombrisk-batch: whatever a manifest holds, the
program ends with status 0, 1, 2 or 3 (never a crash, never a hang); a
refusal (2) is one line that names the manifest and leaves nothing written;
no file is ever written outside the output folder; a summary never holds a
column twice.

  fuzz_manifest.py OMBRISK_BATCH [--count N] [--seed S]

ctest runs a few hundred inputs; run it by hand with a larger --count (and
another --seed) for a longer search. Prints how many inputs it tried."""

import argparse
import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile

# Far beyond what one of these runs takes (milliseconds); reached only by a
# hang.
HANG = 60

BASES = [
    "id,seed,size,stomata,kepi,steps\nlow,5,50,20,0.2,3\nhigh,5,50,20,0.3,3\n",
    "id,rep,spacing,border,stomata,offset_from_mean,steps\na,1,2,1,8,1,2\nb,2,3,0,12,0,2\n",
    "run_id,replicate,seed,size,stomata,steps,Jmax\n1,1,7,50,10,1,1\n2,1,7,50,10,1,2\n",
]

# Cells worth trying: placeholders that would leave the folder, numbers at
# and past their limits, text where numbers go, quoting and line ends.
ODD_CELLS = [
    "", " ", ".", "..", "../x", "/abs", "a/b", "a\\b", "x\0y", "\ufeffid", "+5", "-0", "1e400",
    "nan", "inf", "0x10", "2147483648", "4294967296", "-1", "20001", "2501", "10001", "800",
    "49", "1.5", "\"q,uoted\"", "\"open", "\"a\"\"b\"", "mean_j", "diverged", "seed", "é",
    "9" * 400, "\r", "\n", "\r\n", ",", "{id}", "x" * 3000,
]

ODD_COLUMNS = ["mean_j", "diverged", "version", "stomata_placed", "seed", "size", "steps",
               "kepi", "id", "", " ", "\ufeffseed", "id"]


def mutate(text: str, rng: random.Random) -> str:
    lines = text.split("\n")
    for _ in range(rng.randint(1, 2)):
        kind = rng.randrange(9)
        if kind == 0 and text:  # flip, insert or delete bytes
            i = rng.randrange(len(text))
            text = text[:i] + rng.choice(["", chr(rng.randrange(256)), '"', ",", "\n"]) + text[i + 1:]
            lines = text.split("\n")
            continue
        row = rng.randrange(len(lines))
        cells = lines[row].split(",")
        if kind in (1, 2, 3):  # an odd cell
            cells[rng.randrange(len(cells))] = rng.choice(ODD_CELLS)
        elif kind == 4:  # an odd column name
            first = lines[0].split(",")
            first[rng.randrange(len(first))] = rng.choice(ODD_COLUMNS)
            lines[0] = ",".join(first)
            continue
        elif kind == 5:  # a cell more or less
            if rng.random() < 0.5 or len(cells) < 2:
                cells.insert(rng.randrange(len(cells) + 1), rng.choice(ODD_CELLS))
            else:
                del cells[rng.randrange(len(cells))]
        elif kind == 6:  # a row repeated (the same ids twice) or removed
            if rng.random() < 0.7:
                lines.insert(rng.randrange(1, len(lines) + 1), lines[row])
            elif len(lines) > 1:
                del lines[row]
            continue
        elif kind == 7:  # a byte order mark, CR line ends, blank lines
            choice = rng.randrange(3)
            if choice == 0:
                return "\ufeff" + "\n".join(lines)
            if choice == 1:
                return "\r\n".join(lines)
            lines.insert(rng.randrange(len(lines) + 1), "")
            continue
        else:  # many rows
            lines += [lines[-1 if lines[-1] else -2]] * rng.randrange(50)
            continue
        lines[row] = ",".join(cells)
    return "\n".join(lines)


COMMANDS = [
    ["--rows", "1-2", "--summary", "out/s.csv", "--save", "out/{id}.dat", "--steps", "row"],
    ["--row", "1", "--summary", "out/s_{row}.csv", "--every", "1", "--trace", "out/t_{row}.csv"],
    ["--rows", "1-1", "--summary", "out/s.csv", "--save", "out/{run_id}_{rep}.dat"],
    ["--rows", "2-2", "--stomata", "3000", "--save", "out/{row}.dat"],
]


def check(batch, text: bytes, command, work: pathlib.Path):
    """The exit status and what went wrong with this input (None when
    nothing did)."""
    for entry in work.iterdir():
        if entry.is_dir() and not entry.is_symlink():
            shutil.rmtree(entry)
        else:
            entry.unlink()
    (work / "out").mkdir()
    (work / "m.csv").write_bytes(text)
    try:
        r = subprocess.run([batch, "--manifest", "m.csv", *command], cwd=work,
                           capture_output=True, timeout=HANG, check=False)
    except subprocess.TimeoutExpired:
        return None, "hung"
    return r.returncode, promise_broken(r, work)


def promise_broken(r, work: pathlib.Path):
    if r.returncode not in (0, 1, 2, 3):
        return f"ended with status {r.returncode} (a signal below 0)"
    err = r.stderr.decode("utf-8", "replace")
    outside = sorted(p.name for p in work.iterdir() if p.name not in ("m.csv", "out"))
    if outside:
        return f"wrote outside its folder: {outside}"
    written = sorted(p.name for p in (work / "out").iterdir())
    if r.returncode == 2 and err.startswith("ombrisk-batch: m.csv"):
        if written:
            return f"refused the manifest but wrote {written}: {err}"
        if err.count("\n") != 1:
            return f"a refusal of more than one line: {err}"
    for name in written:
        if name.startswith("s") and name.endswith(".csv"):
            header = (work / "out" / name).read_bytes().split(b"\n", 1)[0]
            columns = header.split(b",")
            if len(columns) != len(set(columns)):
                return f"a summary header with a column twice: {header!r}"
    return None


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("batch")
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    args.batch = os.path.abspath(args.batch)  # the runs are in a folder of their own
    rng = random.Random(args.seed)
    statuses = {}  # exit status: inputs
    failures = []
    with tempfile.TemporaryDirectory() as d:
        work = pathlib.Path(d, "work")
        work.mkdir()
        for i in range(args.count):
            text = mutate(rng.choice(BASES), rng).encode("utf-8", "surrogatepass")
            command = rng.choice(COMMANDS)
            status, problem = check(args.batch, text, command, work)
            statuses[status] = statuses.get(status, 0) + 1
            if problem:
                failures.append((i, text, command, problem))
                if len(failures) >= 5:
                    break
    tried = sum(statuses.values())
    tally = ", ".join(f"status {s}: {n}" for s, n in sorted(statuses.items(), key=str))
    print(f"fuzz_manifest: {tried} mutated manifests tried (seed {args.seed}; {tally}), "
          f"{len(failures)} broke a promise")
    for i, text, command, problem in failures:
        print(f"  input {i}: {problem}\n    manifest {text[:300]!r}\n    command {command}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
