"""Command line of the sweep tools, called by the workflow's rules and usable
without Snakemake (a Slurm job array, GNU parallel):

  python3 -m ombrisk_sweep check DESCRIPTION OMBRISK_BATCH
      checks the description against the fields the program has; prints
      its name, and its warnings (runs past the step's stability limit) on
      standard error
  python3 -m ombrisk_sweep prepare DESCRIPTION OUT OMBRISK_BATCH
      writes OUT/manifest.csv, OUT/chunks.txt ("K A-B" per chunk) and
      OUT/run-chunk, which runs chunk K as the workflow does; with a shared
      spin-up also OUT/spinups.csv and OUT/run-spinup, which runs spin-up G
      (every one must end before the chunks start)
  python3 -m ombrisk_sweep run-chunk --help
      runs one chunk of manifest rows in one ombrisk-batch process
  python3 -m ombrisk_sweep gather MANIFEST RESULTS SUMMARY...
      checks the summaries against the manifest and writes RESULTS
  python3 -m ombrisk_sweep report DESCRIPTION OMBRISK_BATCH RESULTS CHUNKS TEXT PNG
                                 [STARTED]
      writes the report and its plot (PNG "-" for none), with the times
      the chunks left in the folder CHUNKS; STARTED, the time (seconds since
      1970) this run of the workflow began, makes the wall time its own
  python3 -m ombrisk_sweep time-plot DESCRIPTION OMBRISK_BATCH RESULTS PNG
      a protocol's plot: the plot's observable against the step in the
      last traced phase, one line per value of the first axis
"""

import pathlib
import sys


def _failed(command: str, error: Exception) -> int:
    print(f"ombrisk_sweep {command}: {error}", file=sys.stderr)
    return 1


def main(argv) -> int:
    command, args = (argv[0], argv[1:]) if argv else ("", [])
    if command == "run-chunk":  # alone: it starts once per chunk
        from . import run_chunk
        return run_chunk.main(args)
    if command == "gather" and len(args) >= 3:  # alone too: it needs no description
        from . import gather
        try:
            runs = gather.write_results(args[0], args[2:], args[1])
        except (ValueError, OSError) as e:  # a GatherError is a ValueError
            return _failed(command, e)
        print(f"{args[1]}: {runs} runs")
        return 0
    from . import chunk_scripts, description, gather, manifest, protocol, report, stability
    try:
        if command == "check" and len(args) == 2:
            sweep = description.load(args[0], args[1])
            for line in stability.warnings(sweep):
                print(f"warning: {line}", file=sys.stderr)
            print(sweep.name)
            return 0
        if command == "prepare" and len(args) == 3:
            sweep = description.load(args[0], args[2])
            _, table, chunks = manifest.prepare(sweep, args[1])
            print(f"{args[1]}: {len(table)} runs in {len(chunks)} chunks")
            out = pathlib.Path(args[1]).resolve()
            batch = pathlib.Path(args[2]).resolve()
            (out / "logs").mkdir(exist_ok=True)  # Slurm opens its output there
            if sweep.protocol is not None and sweep.protocol.share:
                groups = len(manifest.read_manifest(out / "spinups.csv")[1])
                script = out / "run-spinup"
                manifest.write_if_changed(script, chunk_scripts.spinup_script(
                    sweep, groups, len(chunks), out, batch), mode=0o777)
                print(f"{script}: runs spin-up G (1 to {groups}); all of them must end "
                      "before the chunks start")
            script = out / "run-chunk"
            manifest.write_if_changed(script, chunk_scripts.chunk_script(
                sweep, len(chunks), out, batch, sys.executable,
                pathlib.Path(__file__).resolve().parents[1]), mode=0o777)
            print(f"{script}: runs chunk K (1 to {len(chunks)})")
            return 0
        if command == "report" and len(args) in (6, 7):
            sweep = description.load(args[0], args[1])
            results, chunk_dir, text_file, png, started = (args[2:] + [None])[:5]
            timings = report.chunk_timings(chunk_dir, sweep.runs, sweep.chunk)
            png = None if png == "-" else png
            started = float(started) if started is not None else None
            text = report.write_report(sweep, results, timings, text_file, png, started)
            print(text, end="")
            return 0
        if command == "time-plot" and len(args) == 4:
            sweep = description.load(args[0], args[1])
            _, table = gather.read_summary(args[2])
            series = sweep.axes[0][0] if sweep.axes else None
            out = pathlib.Path(args[2]).resolve().parent
            print(protocol.time_plot(sweep.protocol, table, out, args[3], sweep.plot.observable,
                                     series, sweep.name))
            return 0
    except (description.DescriptionError, gather.GatherError, ValueError, OSError) as e:
        return _failed(command, e)
    print(__doc__.strip(), file=sys.stderr)
    return 2


sys.exit(main(sys.argv[1:]))
