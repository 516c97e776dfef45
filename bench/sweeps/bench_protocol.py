#!/usr/bin/python3
"""A protocol sweep with its spin-up shared against the same sweep with every
run from scratch: 100 branches (leaf_p stepped to 100 values) of one
replicate, each a spin-up of 5000 steps then 2000 steps, on a 200 x 200
lattice with 400 stomata (320 kB, inside the caches). Shared, the spin-up runs
once and every branch starts from its state; the target is at most 0.35 of
the wall time without sharing. The processor time of all the processes each
sweep starts is printed beside it: on a machine shared with other work it
shows the work saved whatever the others do. The two are timed in turn, each repeat both,
through the whole workflow (scripts/sweep: Snakemake, chunks on every core,
results and report), so a machine whose speed drifts affects both alike.

  bench/sweeps/bench_protocol.py OMBRISK_BATCH [--repeats 1] [--cores N]
                                 [--branches 100] [--spinup 5000] [--steps 2000]"""

import argparse
import os
import pathlib
import resource
import shutil
import statistics
import subprocess
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]

DESCRIPTION = """\
name: bench-protocol
size: 200
stomata: 400
spacing: 2
seeds: [7]
protocol:
  - {{name: spinup, steps: {spinup}}}
  - {{name: perturb, steps: {steps}}}
axes:
  perturb.leaf_p: {{from: -1, to: 1, count: {branches}}}
chunk: 10
share_spinup: {share}
"""


def children_cpu() -> float:
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run(batch, desc, out, cores) -> tuple[float, float]:
    """Wall time and the processor time of every process the sweep started."""
    shutil.rmtree(out, ignore_errors=True)
    cpu = children_cpu()
    start = time.perf_counter()
    done = subprocess.run([str(ROOT / "scripts" / "sweep"), str(desc), "--out", str(out),
                           "--batch", str(batch), "--cores", str(cores)],
                          capture_output=True, text=True)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit(done.stderr[-3000:])
    return wall, children_cpu() - cpu


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("batch")
    ap.add_argument("--repeats", type=int, default=1)
    ap.add_argument("--cores", type=int, default=os.cpu_count())
    ap.add_argument("--branches", type=int, default=100)
    ap.add_argument("--spinup", type=int, default=5000)
    ap.add_argument("--steps", type=int, default=2000)
    a = ap.parse_args()
    work = pathlib.Path(tempfile.mkdtemp(prefix="ombrisk-bench-protocol-"))
    walls = {True: [], False: []}
    cpus = {True: [], False: []}
    try:
        for share in (True, False):
            (work / f"{share}.yaml").write_text(DESCRIPTION.format(
                spinup=a.spinup, steps=a.steps, branches=a.branches, share=str(share).lower()))
        for _ in range(a.repeats):
            for share in (True, False):
                wall, cpu = run(a.batch, work / f"{share}.yaml", work / f"out-{share}", a.cores)
                walls[share].append(wall)
                cpus[share].append(cpu)
        a_res = (work / "out-True" / "results.csv").read_text().splitlines()
        b_res = (work / "out-False" / "results.csv").read_text().splitlines()
        same = all(x.rsplit(",", 1)[0] == y for x, y in zip(a_res, b_res)) and len(a_res) == len(b_res)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    shared, scratch = statistics.median(walls[True]), statistics.median(walls[False])
    print(f"{a.branches} branches, spin-up {a.spinup} + {a.steps} steps, 200 x 200, "
          f"{a.cores} cores, {a.repeats} repeat(s)")
    print(f"shared spin-up: {shared:.1f} s   from scratch: {scratch:.1f} s   "
          f"ratio {shared / scratch:.3f} (target <= 0.35)")
    c_shared, c_scratch = statistics.median(cpus[True]), statistics.median(cpus[False])
    print(f"processor time: shared {c_shared:.1f} s   from scratch {c_scratch:.1f} s   "
          f"ratio {c_shared / c_scratch:.3f} (the machine's other load aside)")
    print(f"results identical but the spinup column: {same}")


if __name__ == "__main__":
    main()
