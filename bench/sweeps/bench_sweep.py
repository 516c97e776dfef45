#!/usr/bin/python3
"""A sweep's cost against the time its runs take on their own: runs of
100 x 100, 200 steps each (40 points x REPLICATES, 400 by default; the target
figures are for --replicates 100, 4000 runs, chunks of 100), through the
whole workflow (Snakemake started, the manifest, the chunks on every core,
results.csv and the report) beside the same rows run back to back in one
ombrisk-batch process, which is the runs' own time with one process start.
The two are measured in turn, each repeat both, so that a machine whose
speed drifts affects both alike.

  bench/sweeps/bench_sweep.py OMBRISK_BATCH [--chunks 25,50,100,200]
                              [--replicates 10] [--repeats 3] [--cores N]
                              [--steps 200] [--first-chunk RUNS] [--work DIR]
  bench/sweeps/bench_sweep.py OMBRISK_BATCH --quick [--repeats 1] [--steps 200]

The workflow is timed in three calls: up to results.csv ("results": start,
manifest, chunks, gathering), then the rest ("report": start again and the
report with its plot), then once more when all is done ("idle": Snakemake's
start and checks alone). The whole sweep in one call takes results + report
- idle. The ratios printed are wall / (own / cores) for results.csv and for
the whole sweep (target: at most 1.15 on an idle machine), and the processor
time of the whole sweep (all its processes) over that of the one process
(target: at most 1.05). That ratio still moves with what else the machine
does (two chunks at once beside other work take more processor time than
one process: by 0.1 between repeats at a load of 2-3 on 2 cores); with
--steps 1 the runs cost next to nothing, and the sweep's processor time less
the one process's is the workflow's own cost in seconds, which moves much less.

--quick measures the target figures alone, for an idle machine: the 4000
runs in chunks of 100, once (or --repeats times), the one process then the
whole workflow in one call, and prints the wall-time and processor-time
ratios with the load average before and after each (about 25 s a repeat).

--first-chunk RUNS times, on its own, scripts/sweep from the command to the
first chunk's ombrisk-batch starting (the time run-chunk records) for a
description of RUNS runs of 1 step in chunks of 100 (target: at most 5 s for
20000 runs), and stops the sweep there with Ctrl-C.

A 100 x 100 lattice is 80 kB, well inside the caches."""

import argparse
import glob
import json
import os
import pathlib
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]

DESCRIPTION = """\
name: bench
size: 100
steps: {steps}
spacing: 2
seed: 3
replicates: {replicates}
chunk: {chunk}
axes:
  kepi: {{from: 0.1, to: 0.2, count: 20}}
  stomata: [50, 100]
"""


CPU = [0.0]  # processor time of the last timed command and its children


def timed(command, **kw) -> float:
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    CPU[0] = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall


def first_chunk(batch: str, work: pathlib.Path, runs: int) -> None:
    """Times scripts/sweep from the command to the first chunk's start."""
    desc = work / "first-chunk.yaml"
    # 500 points x replicates, 1 step each: the runs cost nothing, the
    # description's size is what is timed.
    desc.write_text(f"name: first\nsize: 50\nsteps: 1\nseed: 3\nchunk: 100\n"
                    f"replicates: {-(-runs // 500)}\n"
                    "axes:\n  kepi: {from: 0.01, to: 0.2, count: 50}\n"
                    "  stomata: {from: 10, to: 100, count: 10}\n")
    out = work / "first-out"
    shutil.rmtree(out, ignore_errors=True)
    start = time.time()
    sweep = subprocess.Popen([str(ROOT / "scripts" / "sweep"), str(desc), "--out", str(out),
                              "--batch", batch], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True,
                             # Ctrl-C as a terminal gives it, also when this
                             # script runs in the background (SIGINT ignored).
                             preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    deadline = start + 120
    first = None
    while first is None and time.time() < deadline and sweep.poll() is None:
        for p in glob.glob(str(out / "chunks" / "chunk_*.json")):
            try:
                t = json.loads(pathlib.Path(p).read_text())["start"]
            except (OSError, ValueError, KeyError):
                continue
            first = t if first is None else min(first, t)
        time.sleep(0.05)
    try:
        os.killpg(sweep.pid, signal.SIGINT)
    except ProcessLookupError:
        pass
    sweep.wait(timeout=120)
    made = sum(1 for _ in open(out / "manifest.csv")) - 1
    if first is None:
        print(f"{made} runs: no chunk started within 120 s")
    else:
        print(f"{made} runs in chunks of 100: {first - start:.2f} s from the command to "
              "the first chunk's ombrisk-batch starting")


def load() -> float:
    return os.getloadavg()[0]


def prepare_manifest(batch: str, desc: pathlib.Path, work: pathlib.Path) -> None:
    """The manifest the sweep will use, for the one-process run."""
    subprocess.run([sys.executable, "-m", "ombrisk_sweep", "prepare", str(desc), str(work),
                    batch], check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, PYTHONPATH=str(ROOT / "sweeps")))


def one_process(batch: str, work: pathlib.Path, runs: int) -> float:
    """The runs back to back in one ombrisk-batch, writing the summary the
    chunks write between them (CPU[0] its processor time)."""
    wall = timed([batch, "--threads", "1", "--manifest", str(work / "manifest.csv"),
                  "--rows", f"1-{runs}", "--summary", str(work / "one-process.csv")])
    (work / "one-process.csv").unlink()
    return wall


def workflow(batch: str, desc: pathlib.Path, out: pathlib.Path, cores: int) -> list[str]:
    """Snakemake as scripts/sweep starts it."""
    return ["snakemake", "-s", str(ROOT / "sweeps" / "Snakefile"), "--directory", str(out),
            "--cores", str(cores), "--keep-going", "--rerun-incomplete", "--scheduler",
            "greedy", "--config", f"description={desc}", f"batch={batch}"]


def quick(batch: str, work: pathlib.Path, a) -> None:
    """The target figures: the whole workflow in one call beside the one
    process, in turn."""
    desc = work / "bench-quick.yaml"
    desc.write_text(DESCRIPTION.format(chunk=100, steps=a.steps, replicates=100))
    runs = 4000
    print(f"{runs} runs of 100 x 100, {a.steps} steps each, chunks of 100; {a.cores} cores")
    walls, cpus = [], []
    for _ in range(a.repeats):
        out = work / "out-quick"
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir()
        prepare_manifest(batch, desc, work)
        before = load()
        own = one_process(batch, work, runs)
        cpu_own = CPU[0]
        whole = timed(workflow(batch, desc, out, a.cores))
        cpu_whole = CPU[0]
        walls.append(whole / (own / a.cores))
        cpus.append(cpu_whole / cpu_own)
        print(f"wall ratio {walls[-1]:.3f} (sweep {whole:.2f} s, one process {own:.2f} s); "
              f"processor ratio {cpus[-1]:.3f} ({cpu_whole:.2f} s / {cpu_own:.2f} s); "
              f"load {before:.2f} -> {load():.2f}", flush=True)
    if a.repeats > 1:
        print(f"medians: wall ratio {statistics.median(walls):.3f} (target 1.15 on an idle "
              f"machine), processor ratio {statistics.median(cpus):.3f} (target 1.05)")


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("batch")
    ap.add_argument("--chunks", default="25,50,100,200")
    ap.add_argument("--repeats", type=int, default=None, help="3; with --quick 1")
    ap.add_argument("--cores", type=int, default=os.cpu_count())
    ap.add_argument("--steps", type=int, default=200)
    ap.add_argument("--replicates", type=int, default=10)
    ap.add_argument("--first-chunk", type=int, default=0, metavar="RUNS")
    ap.add_argument("--work", default=None)
    ap.add_argument("--quick", action="store_true",
                    help="the target figures alone: 4000 runs in chunks of 100, the whole "
                         "workflow in one call")
    a = ap.parse_args()
    batch = str(pathlib.Path(a.batch).resolve())
    work = pathlib.Path(a.work or tempfile.mkdtemp(prefix="bench-sweep-"))
    work.mkdir(parents=True, exist_ok=True)
    if a.repeats is None:
        a.repeats = 1 if a.quick else 3
    if a.quick:
        quick(batch, work, a)
        return 0

    if a.first_chunk:
        print(f"load average before: {load():.2f}")
        first_chunk(batch, work, a.first_chunk)
        print(f"load average after: {load():.2f}")
        return 0
    print(f"load average before: {load():.2f}; {a.cores} cores; {a.repeats} repeats")
    runs = 40 * a.replicates
    print(f"{runs} runs of 100 x 100, {a.steps} steps each")
    print(f"{'chunk':>6} {'own':>6} {'results':>8} {'report':>7} {'idle':>6} {'whole':>6} "
          f"{'ratio results':>14} {'ratio whole':>12} {'cpu ratio':>10}   (seconds, medians)")
    for chunk in (int(c) for c in a.chunks.split(",")):
        desc = work / f"bench-{chunk}.yaml"
        desc.write_text(DESCRIPTION.format(chunk=chunk, steps=a.steps, replicates=a.replicates))
        t = {k: [] for k in ("own", "results", "report", "idle", "whole", "r1", "r2",
                             "cpu_own", "cpu_whole", "cpu_ratio")}
        for _ in range(a.repeats):
            out = work / f"out-{chunk}"
            shutil.rmtree(out, ignore_errors=True)
            out.mkdir()
            prepare_manifest(batch, desc, work)
            own = one_process(batch, work, runs)
            cpu_own = CPU[0]
            snakemake = workflow(batch, desc, out, a.cores)
            results = timed(snakemake + ["--", "results.csv"])
            cpu_whole = CPU[0]
            rest = timed(snakemake)
            cpu_whole += CPU[0]
            idle = timed(snakemake)
            cpu_whole -= CPU[0]
            whole = results + rest - idle
            for k, v in (("own", own), ("results", results), ("report", rest), ("idle", idle),
                         ("whole", whole), ("r1", results / (own / a.cores)),
                         ("r2", whole / (own / a.cores)), ("cpu_own", cpu_own),
                         ("cpu_whole", cpu_whole), ("cpu_ratio", cpu_whole / cpu_own)):
                t[k].append(v)
        m = {k: statistics.median(v) for k, v in t.items()}
        print(f"{chunk:>6} {m['own']:6.2f} {m['results']:8.2f} {m['report']:7.2f} "
              f"{m['idle']:6.2f} {m['whole']:6.2f} {m['r1']:14.2f} {m['r2']:12.2f} "
              f"{m['cpu_ratio']:10.3f}   "
              f"(ratios: {' '.join(f'{r:.2f}' for r in t['r1'])} / "
              f"{' '.join(f'{r:.2f}' for r in t['r2'])}; processor s: one process "
              f"{m['cpu_own']:.2f}, whole sweep {m['cpu_whole']:.2f})")
    print(f"load average after: {load():.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
