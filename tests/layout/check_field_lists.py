#!/usr/bin/env python3
"""Fails when a source file lists the model's fields by hand: model/fields.cpp
is the one list, and everything else (help, the documentation's table, the
sweeps, the Python docstrings) is made from it.

  python3 check_field_lists.py OMBRISK_BATCH SOURCE_DIR

The names are those of --set, from OMBRISK_BATCH --list-fields. A list is
MIN_NAMES or more different names within WINDOW lines of one file, each named
on its own rather than as a member of a record (m.params.kepi is code that
uses a field; "kepi", kepi: and bare words in a text are a list's entries).
One-letter names are left out: they are words of every text. The placement
settings (border, spacing) are left out too: they are run settings beside
size and stomata, which manifests and command lines name together."""

import json
import pathlib
import re
import subprocess
import sys

MIN_NAMES = 5
WINDOW = 6

SUFFIXES = {".cpp", ".h", ".py", ".yaml", ".yml", ".cmake", ".in"}
NAMES_WITHOUT_SUFFIX = {"CMakeLists.txt", "Snakefile"}
SCRIPT_FOLDERS = {"scripts"}  # programs without a suffix
SKIPPED_FOLDERS = {"build", ".git", "out", "docs"}

# Files that name fields in a fixed order of their own, each with the reason.
EXEMPT = {
    "model/fields.cpp": "the table itself",
    "datafile/data_file_reader.cpp":
        "the data file's positions are its format; tests/datafile/"
        "test_fields_in_data_file.cpp ties them to the table's data file column",
    "datafile/data_file.h": "describes what the reader refuses, in the file's order",
    "model/model_state.h": "the record that holds the fields, which the table points into",
    "tests/batch/test_leaf_runs.cpp": "pins the summary's header, a file format, byte for byte",
    "tests/model/test_field_table.cpp": "checks chosen rows of the table by name",
    "scripts/golden-check": "command lines of fixed runs, each setting the fields it exercises",
}

README = "README.md"


def field_names(program: str) -> list[str]:
    listing = subprocess.run([program, "--list-fields"], capture_output=True, text=True,
                             check=True).stdout
    return [f["name"] for f in json.loads(listing)["fields"] if f["set_with"] == "--set"]


def tree(root: pathlib.Path):
    """The files of the source tree: in a git checkout those git tracks or
    would track, so that no build folder is read wherever it is."""
    try:
        listed = subprocess.run(["git", "-C", str(root), "ls-files", "--cached", "--others",
                                 "--exclude-standard", "-z"], capture_output=True)
    except OSError:  # no git
        listed = None
    if listed is not None and listed.returncode == 0:
        return sorted(root / name for name in listed.stdout.decode().split("\0") if name)
    return sorted(p for p in root.rglob("*")
                  if not set(p.relative_to(root).parts[:-1]) & SKIPPED_FOLDERS)


def sources(root: pathlib.Path):
    for path in tree(root):
        rel = path.relative_to(root)
        if not path.is_file():
            continue
        if (path.suffix in SUFFIXES or path.name in NAMES_WITHOUT_SUFFIX
                or (rel.parts[0] in SCRIPT_FOLDERS and path.suffix == "")
                or rel.as_posix() == README):
            yield rel


def lists_in(text: str, names: list[str]):
    """(line number, names) of each span that lists fields, first line from 1."""
    pattern = re.compile(r"(?<![\w.>])(" + "|".join(map(re.escape, names)) + r")(?!\w)")
    per_line = [set(pattern.findall(line)) for line in text.splitlines()]
    found = []
    i = 0
    while i < len(per_line):
        span = set().union(*per_line[i:i + WINDOW])
        if per_line[i] and len(span) >= MIN_NAMES:
            found.append((i + 1, sorted(span)))
            i += WINDOW
        else:
            i += 1
    return found


def main() -> int:
    program, root = sys.argv[1], pathlib.Path(sys.argv[2])
    names = [n for n in field_names(program) if len(n) > 1]
    if len(names) < MIN_NAMES:
        print(f"{program} --list-fields names only {names}")
        return 1
    problems = []
    for rel in sources(root):
        if rel.as_posix() in EXEMPT:
            continue
        text = (root / rel).read_text(encoding="utf-8", errors="replace")
        for line, span in lists_in(text, names):
            problems.append(f"{rel}:{line}: lists the fields {', '.join(span)}")
    for p in problems:
        print(p)
    if problems:
        print("Make these lists from the table in model/fields.cpp (ombrisk-batch "
              "--list-fields, settable_fields()) instead of writing them out.")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
