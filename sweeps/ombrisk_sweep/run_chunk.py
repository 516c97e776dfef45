"""Runs one chunk of manifest rows in one ombrisk-batch process. Its summary
appears under its own name only when every row of the chunk is in it, so a
chunk that failed or was stopped leaves nothing that looks finished; a
failure leaves a note naming the chunk, its rows and the error."""

from __future__ import annotations

import argparse
import csv
import json
import os
import signal
import sys
import time

# Only what a chunk needs, as the runner starts once per chunk: os.path and
# os.posix_spawnp rather than pathlib and subprocess, whose imports were a
# third of its own processor time.
if __package__ in (None, ""):  # run as a script by the workflow
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
    from ombrisk_sweep import sweep_files
else:
    from . import sweep_files

# Exit statuses of ombrisk-batch that still give a result for every row: 3 is
# a random placement that ran out of attempts (the run went on, and its
# summary row says so).
RESULT_STATUSES = (0, 3)


def _tail(path: str, lines: int = 5) -> str:
    """The program's last lines in the log, after the command line."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read().splitlines()[1:]
    except OSError:
        return ""
    return "\n".join(line for line in text[-lines:] if line.strip())


def chunk_rows(manifest, first: int, last: int) -> list[dict[str, str]]:
    """Rows first..last (from 1) of the manifest; the rows after them are
    not read."""
    rows, count = [], 0
    with open(manifest, newline="", encoding="utf-8") as f:
        reader = csv.reader(f)
        header = next(reader, [])
        for record in reader:
            if not record:  # a blank line, as csv.DictReader skips it
                continue
            count += 1
            if count >= first:
                rows.append(dict(zip(header, record)))
            if count == last:
                return rows
    raise ValueError(f"the manifest has {count} rows, not {last}")


def missing_spinups(rows: list[dict[str, str]]) -> list[str]:
    """The spin-up groups whose states the rows start from but are not there
    yet: the workflow makes them before the chunks; run some other way,
    run-spinup must have ended first."""
    if not rows or sweep_files.SPINUP_COLUMN not in rows[0]:
        return []
    return [g for g in sweep_files.chunk_groups(rows, 1, len(rows))
            if not os.path.exists(sweep_files.state_file(g))]


def summary_ids(summary) -> list[str]:
    with open(summary, newline="", encoding="utf-8") as f:
        reader = csv.DictReader(f)
        if reader.fieldnames is None or "run_id" not in reader.fieldnames:
            return []
        return [row["run_id"] for row in reader]


def field_files(fields_dir, run_id: str) -> list[str]:
    """The files --fields writes for one run: p, the stomata's J, the JSON."""
    return [os.path.join(fields_dir, name) for name in
            (f"run_{run_id}.npy", f"run_{run_id}_j.npy", f"run_{run_id}.json")]


def batch_command(batch: str, manifest, rows: str, summary, threads: int = 1,
                  fields_dir=None, every: int = 1, open_threshold: str | None = None,
                  analysis: list[str] | None = None,
                  actions: list[str] | None = None) -> list[str]:
    """analysis: ombrisk-batch's --analysis options, e.g. ["--analysis", "patches"];
    actions: a protocol's phases, after the rest."""
    command = [batch, "--threads", str(threads), "--manifest", os.fspath(manifest),
               "--rows", rows, "--summary", os.fspath(summary)]
    if open_threshold is not None:
        command += ["--open-threshold", open_threshold]
    if analysis:
        command += analysis
    if fields_dir is not None:
        # The batch program fills {run_id} from the row; the row's steps follow.
        command += ["--every", str(every), "--fields", os.path.join(fields_dir, "run_{run_id}.npy")]
    elif analysis:
        command += ["--every", str(every)]  # the oscillation's samples
    # A protocol's phases, after which nothing of the row's own steps is left.
    return command + list(actions or [])


def analysis_options(measures: str | None, settings: list[str]) -> list[str]:
    """ombrisk-batch's options from run-chunk's --analysis and its
    --analysis-setting NAME=VALUE (patch-p=-3 becomes --patch-p -3)."""
    if not measures:
        return []
    options = ["--analysis", measures]
    for s in settings:
        name, _, value = s.partition("=")
        options += ["--" + name, value]
    return options


def _unlink(path) -> None:
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


def _write(path, text: str) -> None:
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def _make_dirs_for(*paths) -> None:
    for p in paths:
        folder = os.path.dirname(p)
        if folder:
            os.makedirs(folder, exist_ok=True)


def run_program(command: list[str], out) -> int:
    """Runs the command with its standard output and error going to the
    open file `out`; its exit status, or -N for signal N, as subprocess
    gives it. If this process is told to stop meanwhile, the program is
    killed and waited for before the stop goes on."""
    fd = out.fileno()
    # Python ignores SIGPIPE and SIGXFSZ; the program gets their defaults,
    # as subprocess would give them.
    pid = os.posix_spawnp(command[0], command, os.environ,
                          file_actions=[(os.POSIX_SPAWN_DUP2, fd, 1), (os.POSIX_SPAWN_DUP2, fd, 2)],
                          setsigdef=(signal.SIGPIPE, signal.SIGXFSZ))
    try:
        _, status = os.waitpid(pid, 0)
    except BaseException:
        try:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except (ProcessLookupError, ChildProcessError):  # it had ended and been waited for
            pass
        raise
    return os.waitstatus_to_exitcode(status)


def run(batch: str, manifest, chunk: int, first: int, last: int, summary, log, timing,
        failed_dir, threads: int = 1, fields_dir=None, every: int = 1,
        open_threshold: str | None = None, analysis: list[str] | None = None,
        actions: list[str] | None = None) -> int:
    manifest, summary, log = os.fspath(manifest), os.fspath(summary), os.fspath(log)
    timing, failed_dir = os.fspath(timing), os.fspath(failed_dir)
    _make_dirs_for(summary, log, timing)
    os.makedirs(failed_dir, exist_ok=True)
    note = os.path.join(failed_dir, f"chunk_{chunk}.txt")
    partial = summary + ".part"
    _unlink(partial)
    rows = f"{first}-{last}"

    def fail(error: str) -> int:
        _unlink(partial)
        message = f"chunk {chunk} (manifest rows {rows}) failed: {error}\n  log: {log}\n"
        _write(note, message)
        sys.stderr.write(message)
        return 1

    try:
        rows_wanted = chunk_rows(manifest, first, last)
        wanted = [row["run_id"] for row in rows_wanted]
    except (OSError, ValueError, KeyError) as e:
        return fail(f"the manifest {manifest} cannot be used: {e}")
    missing = missing_spinups(rows_wanted)
    if missing:
        return fail(f"{', '.join(sweep_files.state_file(g) for g in missing)} not there: "
                    f"run-spinup {' '.join(missing)} must end before this chunk starts "
                    "(as a job array: sbatch --dependency=afterok:ID, ID the spin-ups' array)")

    if fields_dir is not None:
        os.makedirs(fields_dir, exist_ok=True)
    for a in actions or []:
        if a.startswith(sweep_files.TRACES_DIR + "/"):
            os.makedirs(sweep_files.TRACES_DIR, exist_ok=True)
    command = batch_command(batch, manifest, rows, partial, threads, fields_dir, every,
                            open_threshold, analysis, actions)
    start = time.time()
    try:
        with open(log, "w", encoding="utf-8") as out:
            out.write(" ".join(command) + "\n")
            out.flush()
            status = run_program(command, out)
    except OSError as e:
        return fail(f"{batch} could not be started: {e.strerror}")
    end = time.time()

    if status not in RESULT_STATUSES:
        detail = _tail(log)
        return fail(f"ombrisk-batch exit status {status}" + (f":\n{detail}" if detail else ""))
    try:
        got = summary_ids(partial)
    except OSError:
        got = []
    if got != wanted:
        missing = [i for i in wanted if i not in got]
        return fail("the summary does not hold the chunk's runs"
                    + (f" (missing run_id {', '.join(missing[:5])})" if missing else ""))

    if fields_dir is not None:
        lacking = [f for i in wanted for f in field_files(fields_dir, i) if not os.path.exists(f)]
        if lacking:
            return fail(f"the fields of the chunk's runs were not all written ({lacking[0]})")

    _write(timing, json.dumps({
        "chunk": chunk, "rows": rows, "runs": len(wanted), "start": start, "end": end,
        "seconds": end - start, "exit_status": status, "host": os.uname().nodename,
    }) + "\n")
    os.replace(partial, summary)
    _unlink(note)
    return 0


class Stopped(Exception):
    """The chunk was told to stop (Ctrl-C, or scancel's SIGTERM)."""

    def __init__(self, signum: int):
        super().__init__(signum)
        self.signum = signum


def _stop(signum, _frame):
    raise Stopped(signum)


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--batch", required=True, help="the ombrisk-batch program")
    ap.add_argument("--manifest", required=True)
    ap.add_argument("--chunk", type=int, required=True)
    ap.add_argument("--rows", required=True, help="A-B, manifest rows from 1")
    ap.add_argument("--summary", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--timing", required=True)
    ap.add_argument("--failed-dir", required=True)
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--fields-dir", help="write each run's fields here as run_ID.npy")
    ap.add_argument("--every", type=int, default=1, help="the steps between field frames")
    ap.add_argument("--open-threshold", help="the J above which a stoma counts as open")
    ap.add_argument("--analysis", help="ombrisk-batch's --analysis measures, e.g. patches,clusters")
    ap.add_argument("--analysis-setting", action="append", default=[],
                    help="NAME=VALUE: ombrisk-batch's --NAME VALUE (patch-p, patch-side, "
                         "cluster-distance, correlation-distance)")
    ap.add_argument("--batch-arg", action="append", default=[],
                    help="an argument for ombrisk-batch after the others (a protocol's phases)")
    a = ap.parse_args(argv)
    try:
        first, last = (int(x) for x in a.rows.split("-"))
    except ValueError:
        ap.error("--rows takes A-B")
    # Ctrl-C reaches every process of the sweep at once, and Snakemake (or
    # Slurm) says what was stopped: a stopped chunk leaves no half summary
    # and says nothing, where Python would print a traceback per chunk.
    signal.signal(signal.SIGINT, _stop)
    signal.signal(signal.SIGTERM, _stop)
    try:
        return run(a.batch, a.manifest, a.chunk, first, last, a.summary, a.log, a.timing,
                   a.failed_dir, a.threads, a.fields_dir, a.every, a.open_threshold,
                   analysis_options(a.analysis, a.analysis_setting), a.batch_arg)
    except Stopped as e:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        _unlink(a.summary + ".part")
        return 128 + e.signum


if __name__ == "__main__":
    sys.exit(main())
