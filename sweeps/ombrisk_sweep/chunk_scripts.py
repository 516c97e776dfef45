"""What the workflow and `prepare` give the chunks' runner: its options for a
sweep, and the scripts that run a chunk or a shared spin-up without
Snakemake (a Slurm job array, GNU parallel)."""

from __future__ import annotations

import shlex

from . import protocol, sweep_files


def sweep_options(sweep) -> list[str]:
    """The run-chunk options a sweep description asks for, beyond the rows."""
    options = ["--threads", str(sweep.threads)]
    if sweep.fields:
        options += ["--fields-dir", "fields", "--every", str(sweep.fields.every)]
    if sweep.open_threshold is not None:
        options += ["--open-threshold", sweep.open_threshold]
    if sweep.analysis:
        a = sweep.analysis
        options += ["--analysis", ",".join(a.measures)]
        if not sweep.fields:
            options += ["--every", str(a.every)]
        for name, value in zip(a.options[::2], a.options[1::2]):
            options.append(f"--analysis-setting={name[2:]}={value}")
    if sweep.protocol is not None:
        options += [f"--batch-arg={a}" for a in protocol.branch_actions(sweep.protocol)]
    return options


SBATCH_LINES = """\
#SBATCH --job-name={name}
#SBATCH --cpus-per-task={threads}
#SBATCH --mem=1G
#SBATCH --time=60
#SBATCH --output={out}/logs/slurm-%A_%a.out
set -euo pipefail
"""

CHUNK_SCRIPT = """\
#!/bin/bash
# Runs chunk K of this sweep (K from 1 to {chunks}, as in chunks.txt), as the
# workflow would: ./run-chunk K, or as a task of a Slurm job array (K from
# SLURM_ARRAY_TASK_ID): sbatch --array=1-{chunks} run-chunk{after_spinups}
""" + SBATCH_LINES + """\
k="${{1:-${{SLURM_ARRAY_TASK_ID:?give the chunk number}}}}"
cd {out_q}
rows="$(awk -v k="$k" '$1 == k {{ print $2 }}' chunks.txt)"
[ -n "$rows" ] || {{ echo "run-chunk: chunks.txt has no chunk $k" >&2; exit 2; }}
PYTHONPATH={sweeps_q} exec {python_q} -m ombrisk_sweep run-chunk --batch {batch_q} \\
  --manifest manifest.csv --chunk "$k" --rows "$rows" --summary "chunks/chunk_$k.csv" \\
  --log "logs/chunk_$k.log" --timing "chunks/chunk_$k.json" --failed-dir failed \\
  {options}
"""


SPINUP_SCRIPT = """\
#!/bin/bash
# Runs spin-up G of this sweep (G from 1 to {groups}, the rows of spinups.csv):
# the first phase, run once for every run that starts alike, its state saved
# in states/spinup_G.npz for the chunks' runs to go on from. Each spin-up
# must end before the chunks start: ./run-spinup G, or as a task of a Slurm
# job array that the chunks' array waits for:
#   id=$(sbatch --parsable --array=1-{groups} run-spinup)
#   sbatch --dependency=afterok:$id --array=1-{chunks} run-chunk
""" + SBATCH_LINES + """\
g="${{1:-${{SLURM_ARRAY_TASK_ID:?give the spin-up number}}}}"
case "$g" in
  ''|*[!0-9]*) echo "run-spinup: $g is not a spin-up number (1 to {groups})" >&2; exit 2 ;;
esac
[ "$g" -ge 1 ] && [ "$g" -le {groups} ] ||
  {{ echo "run-spinup: spinups.csv has no spin-up $g (1 to {groups})" >&2; exit 2; }}
cd {out_q}
mkdir -p {states} logs
# Status 3 (a placement ran out of attempts) still saves the state, and every
# branch of it reports that status, as its run from scratch would.
status=0
{batch_q} --threads {threads} --manifest spinups.csv --row "$g" {actions} \
  >"logs/spinup_$g.log" 2>&1 || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then
  echo "run-spinup: spin-up $g failed (ombrisk-batch exit status $status); log: logs/spinup_$g.log" >&2
  tail -n 5 "logs/spinup_$g.log" >&2
  exit 1
fi
"""


def chunk_script(sweep, chunks: int, out_dir, batch, python, sweeps_dir) -> str:
    """The text of OUT/run-chunk, for running the chunks without Snakemake."""
    shared = sweep.protocol is not None and sweep.protocol.share
    return CHUNK_SCRIPT.format(
        chunks=chunks, name=f"ombrisk-{sweep.name}", threads=sweep.threads, out=out_dir,
        out_q=shlex.quote(str(out_dir)), sweeps_q=shlex.quote(str(sweeps_dir)),
        python_q=shlex.quote(str(python)), batch_q=shlex.quote(str(batch)),
        options=" ".join(shlex.quote(o) for o in sweep_options(sweep)),
        after_spinups="\n# once every spin-up has ended (see run-spinup)" if shared else "")


def spinup_script(sweep, groups: int, chunks: int, out_dir, batch) -> str:
    """The text of OUT/run-spinup, for a shared first phase run without
    Snakemake."""
    return SPINUP_SCRIPT.format(
        groups=groups, chunks=chunks, name=f"ombrisk-{sweep.name}-spinup", threads=sweep.threads,
        out=out_dir, out_q=shlex.quote(str(out_dir)), batch_q=shlex.quote(str(batch)),
        states=sweep_files.STATES_DIR,
        actions=" ".join(shlex.quote(a) for a in protocol.spinup_actions(sweep.protocol)))
