"""The sweep workflow's Python on its own: descriptions, manifests and seeds,
chunks, the chunk runner's handling of a failing program, gathering and the
report. Run as: python3 test_sweep_lib.py OMBRISK_BATCH SWEEPS_DIR; the
descriptions are checked against the fields OMBRISK_BATCH lists."""

import csv
import io
import json
import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

BATCH = pathlib.Path(sys.argv.pop(1)).resolve()
SWEEPS = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else
                      pathlib.Path(__file__).resolve().parents[2] / "sweeps").resolve()
sys.path.insert(0, str(SWEEPS))

from ombrisk_sweep import chunk_scripts, description, gather, manifest, report, run_chunk, stability  # noqa: E402,E501

BASE = {"steps": 200, "size": 50, "replicates": 3, "seed": 7, "chunk": 4,
        "axes": {"kepi": [0.1, 0.2], "stomata": [10, 20]}}


def sweep(**changes):
    doc = {**BASE, **changes}
    return description.parse({k: v for k, v in doc.items() if v is not None}, program=BATCH)


class DescriptionTest(unittest.TestCase):
    def test_values_are_written_as_the_batch_reads_them(self):
        s = sweep(axes={"kepi": [0.1, "1e-3", 2], "offset_from_mean": [True, 0]},
                  spacing=2, border=3)
        self.assertEqual(s.axes, [("kepi", ["0.1", "0.001", "2"]),
                                  ("offset_from_mean", ["1", "0"])])
        self.assertEqual(s.fixed, {"size": "50", "border": "3", "spacing": "2", "steps": "200"})
        self.assertEqual(s.runs, 6 * 3)

    def test_a_range_gives_round_values(self):
        s = sweep(axes={"kepi": {"from": 0.1, "to": 0.3, "count": 5},
                        "stomata": {"from": 10, "to": 40, "count": 4}})
        self.assertEqual(dict(s.axes), {"kepi": ["0.1", "0.15", "0.2", "0.25", "0.3"],
                                        "stomata": ["10", "20", "30", "40"]})

    def test_bad_descriptions_are_refused_naming_the_key(self):
        cases = [
            ({"axes": {"kepy": [1]}}, "unknown parameter 'kepy'"),
            ({"kepy": 1}, "unknown key 'kepy'"),
            ({"size": 60}, "size must be 50, 100"),
            ({"axes": {"stomata": [10, 2.5]}}, "stomata[1]: 2.5 is not a whole number"),
            ({"axes": {"kepi": [0.1, 0.1]}}, "0.1 is given twice"),
            ({"axes": {"kepi": []}}, "no values"),
            ({"axes": {"kepi": ["x"]}}, "'x' is not a number"),
            ({"axes": {"kepi": [float("nan")]}}, "not a finite number"),
            ({"offset_from_mean": 2}, "must be 0 or 1"),
            ({"steps": None}, "steps is missing"),
            ({"steps": -1}, "must be from 0"),
            ({"replicates": 0}, "replicates must be a whole number from 1"),
            ({"chunk": 0}, "chunk must be"),
            ({"kepi": 0.2}, "kepi is both fixed and an axis"),
            ({"seeds": [1, 2]}, "not both"),
            ({"plot": {"x": "kin"}}, "x must be one of the axes"),
            ({"plot": {"x": "kepi", "series": "kepi"}}, "different axes"),
            ({"name": "../x"}, "plain file name"),
            ({"plot": {"observable": "mean_J"}}, "observable must be one of mean_j, total_j"),
            ({"fields": {"every": 0}}, "every must be"),
            ({"analysis": ["patches", "sizes"]}, "analysis: measures must name some of patches"),
            ({"analysis": {"measures": "all", "distance": 2}}, "analysis takes measures"),
            ({"analysis": {"measures": "all", "patch_side": "left"}}, "above or below"),
            ({"analysis": {"measures": "all", "cluster_distance": -1}}, "cluster_distance must"),
            ({"analysis": {"measures": "all", "every": 10}, "fields": {"every": 20}},
             "every must be fields' every (20)"),
            ({"plot": {"observable": "patch_count"}}, "observable must be one of"),
        ]
        for change, message in cases:
            with self.subTest(change=change):
                with self.assertRaises(description.DescriptionError) as cm:
                    sweep(**change)
                self.assertIn(message, str(cm.exception))

    def test_analysis_becomes_the_batch_programs_options(self):
        s = sweep(analysis={"measures": ["oscillation", "patches"], "every": 25,
                            "patch_p": -3, "cluster_distance": 4},
                  plot={"observable": "patch_count"})
        self.assertEqual(s.analysis.measures, ["patches", "oscillation"])
        self.assertEqual(s.plot.observable, "patch_count")
        self.assertEqual(sweep(analysis="all").analysis.columns,
                         sum(description.ANALYSIS_COLUMNS.values(), ()))
        options = chunk_scripts.sweep_options(s)
        self.assertEqual(options[options.index("--analysis"):],
                         ["--analysis", "patches,oscillation", "--every", "25",
                          "--analysis-setting=patch-p=-3",
                          "--analysis-setting=cluster-distance=4"])
        # What run-chunk hands the batch program, from those options.
        settings = [o.split("=", 1)[1] for o in options if o.startswith("--analysis-setting=")]
        command = run_chunk.batch_command(
            "b", "m.csv", "1-2", "s.csv", every=25,
            analysis=run_chunk.analysis_options("patches,oscillation", settings))
        self.assertEqual(command[command.index("--analysis"):],
                         ["--analysis", "patches,oscillation", "--patch-p", "-3",
                          "--cluster-distance", "4", "--every", "25"])

    def test_load_names_the_file(self):
        with tempfile.TemporaryDirectory() as d:
            p = pathlib.Path(d, "bad.yaml")
            p.write_text("axes: [unclosed\n")
            with self.assertRaisesRegex(description.DescriptionError, "bad.yaml: not valid YAML"):
                description.load(p, BATCH)
            with self.assertRaisesRegex(description.DescriptionError, "cannot be read"):
                description.load(pathlib.Path(d, "missing.yaml"), BATCH)
            p.write_text("steps: 10\naxes: {kepi: [0.1]}\n")
            self.assertEqual(description.load(p, BATCH).name, "bad")

    def test_spreads_maps_and_value_files_are_columns_for_the_fields_that_vary(self):
        with tempfile.TemporaryDirectory() as d:
            p = pathlib.Path(d, "leaf.yaml")
            p.write_text(textwrap.dedent("""\
                steps: 10
                j_noise_sd: 0.01
                kin.map: maps/vein.npy
                stoma_values: /data/values.csv
                axes:
                  Jmax.spread: {kind: lognormal, mean: 1, sd: {from: 0.1, to: 0.3, count: 3},
                                seed: 4}
                  pminj.spread: ["normal:-10:1", {kind: normal, mean: -9, sd: 0.5}]
                """))
            s = description.load(p, BATCH)
        self.assertEqual(s.axes, [
            ("Jmax.spread", ["lognormal:1:0.1:4", "lognormal:1:0.2:4", "lognormal:1:0.3:4"]),
            ("pminj.spread", ["normal:-10:1:0", "normal:-9:0.5:0"])])
        self.assertEqual(s.fixed["kin.map"], str(pathlib.Path(d).resolve() / "maps/vein.npy"))
        self.assertEqual(s.fixed["stoma_values"], "/data/values.csv")
        self.assertEqual(s.fixed["j_noise_sd"], "0.01")
        # Plotted against a spread, the axis is its sd.
        self.assertEqual(report._number("lognormal:1:0.2:4"), 0.2)
        cases = [
            ({"Jmax.spread": "gamma:1:0.1"}, "kind must be normal or lognormal"),
            ({"Jmax.spread": "normal:1:-0.1"}, "sd: must not be negative"),
            ({"Jmax.spread": "normal:1"}, "a spread is KIND:MEAN:SD"),
            ({"Jmax.spread": {"kind": "normal", "mean": 1, "sd": 1, "seed": -1}}, "seed must be"),
            ({"axes": {"Jmax.spread": {"kind": "normal", "mean": [1, 2], "sd": [1, 2]}}},
             "the mean or the sd of a spread, not both"),
            ({"axes": {"Jmax.spread": ["normal:1:1", "normal:1:1:0"]}}, "given twice"),
            ({"kepi.spread": "normal:1:1"}, "unknown key 'kepi.spread'"),
            ({"Jmax.map": "m.npy"}, "unknown key 'Jmax.map'"),
            ({"kin.map": ""}, "a file name must be a text on one line"),
        ]
        for changes, words in cases:
            with self.subTest(changes=changes), self.assertRaisesRegex(
                    description.DescriptionError, words):
                sweep(**changes)

    def test_the_fields_are_those_the_program_lists(self):
        with tempfile.TemporaryDirectory() as d:
            program = pathlib.Path(d, "listing-batch")
            program.write_text("#!/bin/sh\necho '{\"fields\": [{\"name\": \"kx\", "
                               "\"kind\": \"flag\", \"set_with\": \"--set\"}, "
                               "{\"name\": \"border\", \"kind\": \"whole\", "
                               "\"set_with\": \"--border\"}]}'\n")
            program.chmod(0o755)
            doc = {"steps": 10, "axes": {"kx": [0, True]}}
            s = description.parse(doc, program=program)
            self.assertEqual(s.axes, [("kx", ["0", "1"])])
            self.assertEqual(list(s.parameters), [*description.RUN_SETTINGS, "kx"])
            with self.assertRaisesRegex(description.DescriptionError, "unknown key 'kepi'"):
                description.parse({**doc, "kepi": 0.1}, program=program)
            with self.assertRaisesRegex(description.DescriptionError, "must be 0 or 1"):
                description.parse({"steps": 10, "kx": 2}, program=program)
            for broken in ("#!/bin/sh\necho no listing\n", "#!/bin/sh\nexit 3\n"):
                program = pathlib.Path(d, f"broken-{len(broken)}")
                program.write_text(broken)
                program.chmod(0o755)
                with self.assertRaisesRegex(description.DescriptionError,
                                            "--list-fields did not list the fields"):
                    description.parse(doc, program=program)
            with self.assertRaisesRegex(description.DescriptionError, "--list-fields: "):
                description.parse(doc, program=pathlib.Path(d, "missing"))

    def test_what_ombrisk_batch_or_this_machine_cannot_take_is_refused_with_its_limit(self):
        cases = [
            ({"axes": {"kepi": {"from": 0, "to": 1, "count": 10**9}}}, "count must be a whole "
             "number from 1 to 10000"),
            ({"axes": {"kepi": {"from": 0, "to": 1, "count": 10**6}}}, "from 1 to 10000"),
            ({"axes": {"kepi": list(range(10001))}}, "10001 values, at most 10000"),
            ({"replicates": 100001}, "replicates must be a whole number from 1 to 100000"),
            ({"replicates": 40000}, "160000 runs, at most 100000"),
            ({"axes": {"stomata": [10, 2501]}}, "stomata 2501 do not fit the 50 x 50 lattice "
             "(at most 2500)"),
            ({"size": None, "axes": {"stomata": [10001]}}, "the 100 x 100 lattice"),
            ({"size": None, "axes": {"size": [200, 50], "stomata": [3000]}}, "the 50 x 50 lattice"),
            ({"axes": {"kepi": [int("9" * 400)]}}, "too large a number"),
        ]
        for change, message in cases:
            with self.subTest(change=str(change)[:80]):
                with self.assertRaises(description.DescriptionError) as cm:
                    sweep(**change)
                self.assertIn(message, str(cm.exception))
        self.assertEqual(sweep(size=None, axes={"size": [50, 200], "stomata": [2500]}).runs, 6)

    def test_yaml_that_would_be_misread_or_break_the_reader_is_refused(self):
        cases = [
            ("steps: 10\naxes:\n  kepi: [0.1]\n  kepi: [0.2]\n", "the key 'kepi' is given twice"),
            ("steps: 10\nsteps: 20\n", "the key 'steps' is given twice"),
            ("steps: 10\nfields: {every: 5, every: 6}\n", "the key 'every' is given twice"),
            ("steps: 10\naxes: " + "[" * 5000 + "]" * 5000 + "\n", "nested too deeply"),
            ("steps: 10\naxes: " + "{a: " * 5000 + "1" + "}" * 5000 + "\n", "nested too deeply"),
        ]
        with tempfile.TemporaryDirectory() as d:
            p = pathlib.Path(d, "odd.yaml")
            for text, message in cases:
                with self.subTest(text=text[:40]):
                    p.write_text(text)
                    with self.assertRaises(description.DescriptionError) as cm:
                        description.load(p, BATCH)
                    self.assertIn(message, str(cm.exception))
                    self.assertIn("odd.yaml", str(cm.exception))

    def test_plot_defaults_to_the_first_two_axes(self):
        self.assertEqual(sweep().plot, description.Plot("mean_j", "kepi", "stomata"))
        self.assertEqual(sweep(plot={"x": "stomata"}).plot.series, "kepi")
        self.assertIsNone(sweep(axes={}).plot.x)


class ManifestTest(unittest.TestCase):
    def test_rows_replicates_outermost_with_one_seed_per_replicate(self):
        s = sweep(kin=0.05)
        table = manifest.rows(s)
        self.assertEqual(manifest.columns(s), ["run_id", "replicate", "seed", "size",
                                               "stomata", "steps", "kepi", "kin"])
        self.assertEqual([r["run_id"] for r in table], [str(i) for i in range(1, 13)])
        self.assertEqual([(r["replicate"], r["kepi"], r["stomata"]) for r in table[:5]],
                         [("1", "0.1", "10"), ("1", "0.1", "20"), ("1", "0.2", "10"),
                          ("1", "0.2", "20"), ("2", "0.1", "10")])
        seeds = [r["seed"] for r in table]
        self.assertEqual(len(set(seeds[:4])), 1)
        self.assertEqual(len(set(seeds[::4])), 3)
        self.assertTrue(all(r["kin"] == "0.05" and r["size"] == "50" for r in table))

    def test_seeds_are_fixed_by_the_description_alone(self):
        # The derivation is part of the format: these numbers must not change.
        self.assertEqual(description.replicate_seed(7, 1), 1417124074)
        self.assertEqual(description.replicate_seed(7, 2), 293927404)
        self.assertEqual(manifest.rows(sweep()), manifest.rows(sweep()))
        self.assertNotEqual(sweep(seed=8).seeds, sweep().seeds)
        self.assertEqual(sweep(seeds=[5, 9], replicates=None, seed=None).seeds, [5, 9])

    def test_seed_per_run(self):
        table = manifest.rows(sweep(seed_mode="run"))
        self.assertEqual(len({r["seed"] for r in table}), 12)
        self.assertEqual(table, manifest.rows(sweep(seed_mode="run")))

    def test_more_replicates_leave_the_earlier_chunks_as_they_were(self):
        small, large = sweep(replicates=2), sweep(replicates=3)
        h, t2, t3 = manifest.columns(small), manifest.rows(small), manifest.rows(large)
        self.assertEqual(t3[:8], t2)
        c = manifest.chunks(8, 4)
        self.assertEqual([manifest.chunk_digest(h, t2, x) for x in c],
                         [manifest.chunk_digest(h, t3, x) for x in c])
        self.assertNotEqual(manifest.chunk_digest(h, t3, c[0]),
                            manifest.chunk_digest(h, t3, c[1]))

    def test_chunks_cover_every_row_once(self):
        self.assertEqual([c.rows for c in manifest.chunks(10, 4)], ["1-4", "5-8", "9-10"])
        self.assertEqual([c.rows for c in manifest.chunks(8, 4)], ["1-4", "5-8"])
        self.assertEqual([c.rows for c in manifest.chunks(3, 50)], ["1-3"])
        self.assertEqual(manifest.chunk_list(manifest.chunks(5, 4)), "1 1-4\n2 5-5\n")

    def test_prepare_rewrites_only_what_changed(self):
        with tempfile.TemporaryDirectory() as d:
            manifest.prepare(sweep(), d)
            m = pathlib.Path(d, "manifest.csv")
            os.utime(m, (1000, 1000))
            manifest.prepare(sweep(), d)
            self.assertEqual(m.stat().st_mtime, 1000)
            manifest.prepare(sweep(replicates=4), d)
            self.assertNotEqual(m.stat().st_mtime, 1000)
            header, table = manifest.read_manifest(m)
            self.assertEqual(len(table), 16)
            self.assertEqual(pathlib.Path(d, "chunks.txt").read_text().splitlines()[-1], "4 13-16")
            self.assertEqual(sorted(os.listdir(d)), ["chunks.txt", "manifest.csv"])

    def test_a_prepare_forgets_only_the_spin_ups_that_changed(self):
        header = ["spinup", "seed", "kepi"]
        rows = [{"spinup": str(g), "seed": str(g), "kepi": "0.1"} for g in (1, 2, 3)]
        with tempfile.TemporaryDirectory() as d:
            d = pathlib.Path(d)
            states = [d / "states" / f"spinup_{g}.npz" for g in (1, 2, 3)]

            def made(actions="--steps 10\n"):
                manifest.write_atomic(d / "spinups.csv", manifest.to_csv(header, rows))
                manifest.write_atomic(d / manifest.SPINUP_ACTIONS, actions)
                for s in states:
                    s.write_bytes(b"state")

            made()
            changed = [dict(r) for r in rows[:2]]
            changed[1]["kepi"] = "0.2"  # spin-up 2 changed, 3 gone, 1 the same
            manifest.forget_changed_spinups(d, header, changed, "--steps 10\n")
            self.assertEqual([s.exists() for s in states], [True, False, False])
            made()
            manifest.forget_changed_spinups(d, header, rows, "--steps 20\n")  # the phase changed
            self.assertEqual([s.exists() for s in states], [False, False, False])
            made()
            manifest.forget_changed_spinups(d, header, rows, "--steps 10\n")
            self.assertEqual([s.exists() for s in states], [True, True, True])


    def test_files_follow_the_umask(self):
        before = os.umask(0o022)
        try:
            for mask in (0o022, 0o002, 0o077):
                os.umask(mask)
                with self.subTest(umask=oct(mask)), tempfile.TemporaryDirectory() as d:
                    manifest.prepare(sweep(), d)
                    script = pathlib.Path(d, "run-chunk")
                    manifest.write_atomic(script, "#!/bin/sh\n", mode=0o777)
                    modes = {p.name: p.stat().st_mode & 0o777 for p in pathlib.Path(d).iterdir()}
                    self.assertEqual(modes, {"manifest.csv": 0o666 & ~mask,
                                             "chunks.txt": 0o666 & ~mask,
                                             "run-chunk": 0o777 & ~mask})
        finally:
            os.umask(before)


class StabilityTest(unittest.TestCase):
    def test_the_limit_and_the_sweeps_that_reach_past_it(self):
        self.assertAlmostEqual(stability.kepi_limit(0.01), 1.99 / 9)
        self.assertEqual(stability.warnings(sweep()), [])  # kepi up to 0.2, kin 0.01
        self.assertEqual(stability.warnings(sweep(axes={"stomata": [10]})), [])  # the defaults
        past = stability.warnings(sweep(axes={"kepi": {"from": 0.1, "to": 0.3, "count": 5}}))
        self.assertEqual(len(past), 1)
        self.assertIn("kepi reaches 0.3 where kin is 0.01, past the step's stability limit "
                      "(2 - kin) / 9 = 0.2211", past[0])
        # A larger kin lowers the limit: only the kin whose limit 0.2 passes is named.
        past = stability.warnings(sweep(kepi=0.2, axes={"kin": [0.01, 0.2, 0.3]}))
        self.assertEqual(len(past), 1)
        self.assertIn("kepi reaches 0.2 where kin is 0.3, past the step's stability limit "
                      "(2 - kin) / 9 = 0.1889", past[0])

    def test_the_shipped_example_stays_inside_the_limit(self):
        example = description.load(SWEEPS / "examples" / "kepi-sweep.yaml", BATCH)
        self.assertEqual(stability.warnings(example), [])


def summary_text(header, table):
    return manifest.to_csv(header, table)


def fake_summary(table, extra=("mean_j", "diverged", "exit_status")):
    """The summary a run of these manifest rows would give, with made-up values."""
    header = ["manifest_row", "rows", "cols", "steps_run"] + list(table[0]) + list(extra)
    out = []
    for r in table:
        row = dict(r, manifest_row=r["run_id"], rows=r["size"], cols=r["size"],
                   steps_run=r["steps"])
        row["mean_j"] = str(float(r["kepi"]) * int(r["stomata"]) + int(r["replicate"]) / 100)
        row["diverged"] = "1" if r["run_id"] == "4" else "0"
        row["exit_status"] = "0"
        out.append(row)
    return header, out


class GatherTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.d = pathlib.Path(self.dir.name)
        self.header, self.table, self.chunks = manifest.prepare(sweep(), self.d)
        self.paths = []
        h, rows = fake_summary(self.table)
        for c in self.chunks:
            p = self.d / f"chunk_{c.number}.csv"
            p.write_text(summary_text(h, rows[c.first - 1:c.last]))
            self.paths.append(p)

    def tearDown(self):
        self.dir.cleanup()

    def test_results_in_manifest_order_whatever_the_chunk_order(self):
        n = gather.write_results(self.d / "manifest.csv", self.paths[::-1], self.d / "r.csv")
        self.assertEqual(n, 12)
        _, rows = gather.read_summary(self.d / "r.csv")
        self.assertEqual([r["run_id"] for r in rows], [str(i) for i in range(1, 13)])
        self.assertEqual(rows[5]["kepi"], "0.1")

    def test_a_missing_duplicated_or_wrong_run_is_refused(self):
        original = self.paths[1].read_text()

        def broken(edit):
            self.paths[1].write_text(original)
            h, rows = gather.read_summary(self.paths[1])
            edit(rows)
            self.paths[1].write_text(summary_text(h, rows))
            with self.assertRaises(gather.GatherError) as cm:
                gather.gather(self.d / "manifest.csv", self.paths)
            return str(cm.exception)

        self.assertIn("run_id 8 (manifest row 8) is in no summary", broken(lambda r: r.pop()))
        self.assertIn("run_id 1 is both in", broken(lambda r: r.append(dict(r[0], run_id="1"))))
        self.assertIn("run_id 99 is not in the manifest",
                      broken(lambda r: r.append(dict(r[0], run_id="99"))))
        msg = broken(lambda r: r[0].update(kepi="0.3"))
        self.assertIn("run_id 5: kepi is 0.3, the manifest asked for kepi 0.1", msg)
        msg = broken(lambda r: r[1].update(cols="100"))
        self.assertIn("run_id 6: cols is 100, the manifest asked for size 50", msg)
        msg = broken(lambda r: r[1].update(steps_run="199"))
        self.assertIn("steps_run is 199, the manifest asked for steps 200", msg)
        msg = broken(lambda r: r[1].update(manifest_row="5"))
        self.assertIn("run_id 6: manifest_row is 5", msg)

    def test_equal_numbers_written_differently_are_the_same(self):
        h, rows = gather.read_summary(self.paths[0])
        for r in rows:
            r["kepi"] = repr(float(r["kepi"])) + "0"
            r["stomata"] = r["stomata"] + ".0"
        self.paths[0].write_text(summary_text(h, rows))
        self.assertEqual(len(gather.gather(self.d / "manifest.csv", self.paths)[1]), 12)

    def test_ragged_or_mismatched_summaries_are_refused(self):
        self.paths[2].write_text(self.paths[2].read_text() + "1,2\n")
        with self.assertRaisesRegex(gather.GatherError, "line 6 does not have"):
            gather.gather(self.d / "manifest.csv", self.paths)
        h, rows = gather.read_summary(self.paths[0])
        self.paths[2].write_text(summary_text(h + ["more"], rows))
        with self.assertRaisesRegex(gather.GatherError, "columns differ"):
            gather.gather(self.d / "manifest.csv", self.paths)


class ReportTest(unittest.TestCase):
    def test_counts_times_points_and_plot(self):
        s = sweep()
        _, h = None, None
        with tempfile.TemporaryDirectory() as d:
            d = pathlib.Path(d)
            header, table, chunks = manifest.prepare(s, d)
            h, rows = fake_summary(table)
            rows[6]["mean_j"] = "nan"
            (d / "results.csv").write_text(summary_text(h, rows))
            timings = []
            for i, (start, end) in enumerate([(100.0, 103.0), (100.5, 102.0), (103.0, 104.5)]):
                p = d / f"t{i}.json"
                p.write_text(json.dumps({"start": start, "end": end}))
                timings.append(p)
            text = report.write_report(s, d / "results.csv", timings, d / "report.txt",
                                       d / "report.png")
            self.assertTrue((d / "report.png").read_bytes().startswith(b"\x89PNG"))
        lines = text.splitlines()
        self.assertEqual(lines[0], "Sweep sweep: 12 runs (2 kepi x 2 stomata x 3 replicates) "
                                   "in 3 chunks of up to 4")
        self.assertEqual(lines[1], "Diverged: 1 (run_id 4)")
        self.assertIn("Wall time: 4.50 s from the first chunk", lines[2])
        self.assertIn("add up to 6.00 s", lines[2])
        # kepi 0.1, 10 stomata: replicates give 1.01, 1.02, 1.03.
        self.assertIn("0.1  10  1.02  0.01  3  0", lines)
        # kepi 0.2, 20 stomata: run 4 (replicate 1) diverged.
        self.assertIn("0.2  20  4.025  0.00707  2  1", lines)
        # kepi 0.2, 10 stomata: run 7 (replicate 2) has no finite value.
        self.assertIn("0.2  10  2.02  0.0141  2  1", lines)

    def test_runs_whose_placement_fell_short_are_left_out_and_named(self):
        s = sweep()
        with tempfile.TemporaryDirectory() as d:
            d = pathlib.Path(d)
            _, table, _ = manifest.prepare(s, d)
            h, rows = fake_summary(table, extra=("mean_j", "diverged", "exit_status",
                                                 "stomata_placed"))
            for r in rows:
                r["stomata_placed"] = r["stomata"]
            rows[0]["stomata_placed"] = "3"  # kepi 0.1, 10 stomata, replicate 1
            rows[0]["exit_status"] = "3"
            (d / "results.csv").write_text(summary_text(h, rows))
            text = report.write_report(s, d / "results.csv", [], d / "r.txt", None)
        lines = text.splitlines()
        self.assertIn("Stomata not all placed by the spacing rule: 1 (run_id 1), left out of "
                      "the means below", lines)
        # Replicates 2 and 3 alone: 1.02 and 1.03.
        self.assertIn("0.1  10  1.025  0.00707  2  1", lines)

    def test_points_are_grouped_by_value_and_shown_short(self):
        table = [{"kepi": "0.10000000000000001", "mean_j": "1", "diverged": "0"},
                 {"kepi": "0.1", "mean_j": "3", "diverged": "0"},
                 {"kepi": "2.0", "mean_j": "5", "diverged": "0"}]
        self.assertEqual(list(report.point_statistics(table, "mean_j", ["kepi"]).items()),
                         [(("0.1",), (2.0, 2 ** 0.5, 2, 0)), (("2",), (5.0, 0.0, 1, 0))])

    def test_wall_time_of_this_run_of_the_workflow(self):
        with tempfile.TemporaryDirectory() as d:
            paths = []
            for i, (start, end) in enumerate([(100.0, 103.0), (103.0, 104.5)]):
                paths.append(pathlib.Path(d, f"chunk_{i + 1}.json"))
                paths[-1].write_text(json.dumps({"start": start, "end": end}))
            self.assertEqual(report.chunk_times(paths, started=101.0, now=110.0),
                             report.Times(9.0, 4.5, 2, 1, 1.5))
            self.assertEqual(report.chunk_timings(d, runs=9, chunk=4), paths)

    def test_an_observable_the_results_lack_is_named(self):
        s = sweep(plot={"observable": "total_j"})
        with tempfile.TemporaryDirectory() as d:
            d = pathlib.Path(d)
            _, table, _ = manifest.prepare(s, d)
            h, rows = fake_summary(table)
            (d / "results.csv").write_text(summary_text(h, rows))
            with self.assertRaisesRegex(ValueError, "no column 'total_j'.*mean_j"):
                report.write_report(s, d / "results.csv", [], d / "r.txt", d / "r.png")


FAKE_BATCH = textwrap.dedent("""\
    #!/usr/bin/env python3
    # Stands in for ombrisk-batch: copies the asked rows to the summary, or
    # fails as FAKE_MODE says.
    import csv, os, sys
    a = dict(zip(sys.argv[1::2], sys.argv[2::2]))
    mode = os.environ.get("FAKE_MODE", "")
    if mode == "hang":
        open(a["--summary"], "w").write("run_id\\n")
        import time
        time.sleep(120)
    if mode == "status2":
        print("ombrisk-batch: manifest row 6, column kepi: not a number", file=sys.stderr)
        sys.exit(2)
    first, last = map(int, a["--rows"].split("-"))
    rows = list(csv.DictReader(open(a["--manifest"])))[first - 1:last]
    if mode == "short":
        rows = rows[:-1]
    with open(a["--summary"], "a") as f:
        w = csv.DictWriter(f, fieldnames=list(rows[0]) + ["mean_j"])
        w.writeheader()
        for r in rows:
            w.writerow(dict(r, mean_j="1"))
    sys.exit(3 if mode == "status3" else 0)
    """)


class RunChunkTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.d = pathlib.Path(self.dir.name)
        manifest.prepare(sweep(), self.d)
        self.batch = self.d / "fake-batch"
        self.batch.write_text(FAKE_BATCH)
        self.batch.chmod(0o755)

    def tearDown(self):
        self.dir.cleanup()
        os.environ.pop("FAKE_MODE", None)

    def run_chunk(self, mode=""):
        os.environ["FAKE_MODE"] = mode
        err = io.StringIO()
        real, sys.stderr = sys.stderr, err
        try:
            status = run_chunk.run(str(self.batch), self.d / "manifest.csv", 2, 5, 8,
                                   self.d / "chunks/chunk_2.csv", self.d / "logs/chunk_2.log",
                                   self.d / "chunks/chunk_2.json", self.d / "failed")
        finally:
            sys.stderr = real
        return status, err.getvalue()

    def test_a_good_chunk_leaves_its_summary_and_times(self):
        status, _ = self.run_chunk()
        self.assertEqual(status, 0)
        with open(self.d / "chunks/chunk_2.csv") as f:
            self.assertEqual([r["run_id"] for r in csv.DictReader(f)], ["5", "6", "7", "8"])
        t = json.loads((self.d / "chunks/chunk_2.json").read_text())
        self.assertEqual((t["rows"], t["runs"], t["exit_status"]), ("5-8", 4, 0))
        self.assertFalse((self.d / "failed/chunk_2.txt").exists())
        self.assertIn("--rows 5-8", (self.d / "logs/chunk_2.log").read_text())

    def test_placement_out_of_attempts_is_still_a_result(self):
        self.assertEqual(self.run_chunk("status3")[0], 0)

    def test_a_failure_names_chunk_rows_and_error_and_leaves_no_summary(self):
        for mode, error in (("status2", "exit status 2:\nombrisk-batch: manifest row 6"),
                            ("short", "missing run_id 8")):
            with self.subTest(mode=mode):
                status, err = self.run_chunk(mode)
                self.assertEqual(status, 1)
                self.assertIn("chunk 2 (manifest rows 5-8) failed: ", err)
                self.assertIn(error, err)
                self.assertEqual((self.d / "failed/chunk_2.txt").read_text(), err)
                self.assertEqual(list((self.d / "chunks").glob("chunk_2.csv*")), [])
        # The same chunk run again after the cause is gone: the note goes.
        self.assertEqual(self.run_chunk()[0], 0)
        self.assertFalse((self.d / "failed/chunk_2.txt").exists())

    def test_a_chunk_reads_its_rows_as_csv_and_only_up_to_them(self):
        m = self.d / "m.csv"
        m.write_text('run_id,note\n1,"a,b"\n\n2,"two\nlines"\n3,c\n4,"unclosed\n')
        self.assertEqual(run_chunk.chunk_rows(m, 2, 3),
                         [{"run_id": "2", "note": "two\nlines"}, {"run_id": "3", "note": "c"}])
        m.write_text('run_id,note\n1,"a,b"\n\n2,"two\nlines"\n3,c\n')
        with self.assertRaisesRegex(ValueError, "the manifest has 3 rows, not 4"):
            run_chunk.chunk_rows(m, 3, 4)

    def test_a_program_that_cannot_start(self):
        self.batch.unlink()
        status, err = self.run_chunk()
        self.assertEqual(status, 1)
        self.assertIn("could not be started", err)

    def test_a_stopped_chunk_leaves_nothing_and_says_nothing(self):
        # Ctrl-C reaches the whole process group: the runner and the program.
        chunk = [sys.executable, str(SWEEPS / "ombrisk_sweep" / "run_chunk.py"), "--batch",
                 str(self.batch), "--manifest", "manifest.csv", "--chunk", "2", "--rows", "5-8",
                 "--summary", "chunks/chunk_2.csv", "--log", "logs/chunk_2.log", "--timing",
                 "chunks/chunk_2.json", "--failed-dir", "failed"]
        # Told alone (its program not), the runner stops its program before
        # it ends: otherwise it would wait for the program's two minutes.
        for signum, group in ((signal.SIGINT, True), (signal.SIGTERM, True),
                              (signal.SIGTERM, False)):
            with self.subTest(signal=signum.name, group=group):
                runner = subprocess.Popen(chunk, cwd=self.d, env=dict(os.environ, FAKE_MODE="hang"),
                                          stderr=subprocess.PIPE, text=True,
                                          start_new_session=True)
                part = self.d / "chunks/chunk_2.csv.part"
                for _ in range(600):
                    if part.exists() or runner.poll() is not None:
                        break
                    time.sleep(0.05)
                self.assertTrue(part.exists(), runner.stderr.read() if runner.poll() is not None
                                else "")
                (os.killpg if group else os.kill)(runner.pid, signum)
                _, err = runner.communicate(timeout=60)
                self.assertEqual((runner.returncode, err), (128 + signum, ""))
                self.assertEqual(sorted(p.name for p in (self.d / "chunks").iterdir()), [])
                self.assertFalse((self.d / "failed/chunk_2.txt").exists())


class SweepScriptTest(unittest.TestCase):
    def test_a_bad_description_makes_no_output_folder(self):
        script = SWEEPS.parent / "scripts" / "sweep"
        with tempfile.TemporaryDirectory() as d:
            bad = pathlib.Path(d, "bad.yaml")
            bad.write_text("steps: 10\nkepy: 1\n")
            out = pathlib.Path(d, "out")
            r = subprocess.run([str(script), str(bad), "--out", str(out), "--batch", str(BATCH)],
                               capture_output=True, text=True, check=False)
            self.assertNotEqual(r.returncode, 0)
            self.assertIn("unknown key 'kepy'", r.stderr)
            self.assertFalse(out.exists())


if __name__ == "__main__":
    unittest.main()
