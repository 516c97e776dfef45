#!/usr/bin/env python3
"""The step's vector paths side by side: runs bench_step_paths with
interleaved repetitions and prints, per lattice, cache state and thread
count, each path's time (real time, min and median of the repetitions; and
the calling thread's processor time, median), its ratio to the fastest path,
and the step over the plain reference step and over a copy of the grid. The
ratios are of the processor-time medians, which a loaded machine disturbs
less than real time (with two threads they leave out the helper's time, so
compare those rows only with each other). The machine's load is printed
before and after.

    bench/model/step_paths.py build/dev/bench/model/bench_step_paths [--repetitions 9]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

PATHS = {1: "sse2", 2: "avx2", 3: "avx512", 4: "chosen"}


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def parse_name(name):
    """'BM_StepPath/side:100/threads:1/...' -> ('BM_StepPath', {'side': 100, ...})."""
    parts = name.split("/")
    args = {}
    for p in parts[1:]:
        if ":" in p:
            k, v = p.split(":", 1)
            args[k] = int(v)
    return parts[0], args


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program")
    ap.add_argument("--repetitions", type=int, default=9)
    ap.add_argument("--min-time", default="0.05")
    ap.add_argument("--filter", default="")
    a = ap.parse_args()
    cmd = [a.program, "--benchmark_format=json", f"--benchmark_repetitions={a.repetitions}",
           "--benchmark_enable_random_interleaving=true", f"--benchmark_min_time={a.min_time}"]
    if a.filter:
        cmd.append(f"--benchmark_filter={a.filter}")
    before = load()
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    after = load()
    data = json.loads(out)
    times = {}  # (kind, frozen args) -> [real µs]
    cpu = {}  # the same, processor time
    chosen = {}  # (kind, frozen args) -> [level chosen in each repetition]
    trial_ms = {}  # the same, what each repetition's choosing cost
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        kind, args = parse_name(b["name"])
        key = (kind, tuple(sorted(args.items())))
        times.setdefault(key, []).append(b["real_time"])
        cpu.setdefault(key, []).append(b["cpu_time"])
        if "chosen" in b and args.get("path") == 4:
            chosen.setdefault(key, []).append(int(b["chosen"]))
        if "trial_ms" in b:
            trial_ms.setdefault(key, []).append(b["trial_ms"])

    def stat(kind, **args):
        key = (kind, tuple(sorted(args.items())))
        t = times.get(key)
        return (min(t), statistics.median(t), statistics.median(cpu[key])) if t else None

    ctx = data.get("context", {})
    print(f"{ctx.get('host_name', '?')}, {ctx.get('num_cpus', '?')} CPUs at "
          f"{ctx.get('mhz_per_cpu', '?')} MHz; load average before {before}, after {after}")
    print(f"{a.repetitions} interleaved repetitions; times in µs: real time min and median, "
          "processor time median; ratios of the processor-time medians")
    print("reference: the plain one-cell-at-a-time step (one thread, in cache); "
          "copy: memcpy of one grid into another (same cache state)")
    print()
    head = (f"{'lattice':<16}{'thr':>4}  {'path':<8}{'min':>9}{'median':>9}{'cpu':>9}"
            f"{'/fastest':>10}{'/reference':>12}{'/copy':>8}")
    print(head)
    print("-" * len(head))
    worst = 0.0
    costliest = 0.0
    for side, cached in ((100, 1), (400, 1), (800, 1), (800, 0)):
        ref = stat("BM_ReferenceStep", side=side)
        copy = stat("BM_GridCopy", side=side, cached=cached)
        for threads in (1, 2):
            rows = {}
            for path in PATHS:
                s = stat("BM_StepPath", side=side, threads=threads, path=path, cached=cached)
                if s:
                    rows[path] = s
            forced = [rows[p][2] for p in rows if p != 4]
            if not forced:
                continue
            fastest = min(forced)
            label = f"{side}x{side} {'cache' if cached else 'memory'}"
            for path, (lo, med, c) in rows.items():
                name = PATHS[path]
                if path == 4:
                    key = ("BM_StepPath", tuple(sorted(dict(
                        side=side, threads=threads, path=4, cached=cached).items())))
                    picks = chosen.get(key, [])
                    names = sorted({PATHS.get(p, "?") for p in picks})
                    name = "->" + "/".join(names)
                    if len(names) > 1:
                        name += " " + "/".join(str(sum(PATHS.get(p) == n for p in picks))
                                               for n in names)
                    worst = max(worst, c / fastest)
                    costliest = max([costliest] + trial_ms.get(key, []))
                r_ref = f"{ref[2] / c:>11.1f}x" if ref else f"{'':>12}"
                r_copy = f"{c / copy[2]:>8.2f}" if copy else f"{'':>8}"
                print(f"{label:<16}{threads:>4}  {name:<8}{lo:>9.1f}{med:>9.1f}{c:>9.1f}"
                      f"{c / fastest:>10.3f}{r_ref}{r_copy}")
                label = ""
    print()
    print("/reference is how many times faster the step is; /copy how many copies of the "
          "grid one step costs.")
    print("->: the level the step chose in each repetition (how often, when it varied)")
    print(f"chosen path, worst median over the fastest forced one: {worst:.3f}")
    print(f"the choosing, most it cost a repetition over running the chosen level "
          f"throughout: {costliest:.2f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
