"""Protocol sweeps end to end with the real ombrisk-batch: the example
humidity-step sweep at a small size, once with its spin-up shared and once
with every run from scratch, and once prepared and run as job array tasks
(the spin-ups, then the chunks); the results and the traces are the same
bytes, and a rerun does nothing. Bad protocols are refused naming the key.

  python3 test_protocols.py OMBRISK_BATCH SOURCE_DIR WORK_DIR"""

import csv
import os
import pathlib
import shutil
import subprocess
import sys
import unittest

BATCH, ROOT, WORK = (pathlib.Path(a).resolve() for a in sys.argv[1:4])
del sys.argv[1:4]
sys.path.insert(0, str(ROOT / "sweeps"))
from ombrisk_sweep import description  # noqa: E402

EXAMPLE = ROOT / "sweeps" / "examples" / "humidity-step.yaml"


def small(text: str, share: bool) -> str:
    """The example at a size CI runs in seconds."""
    text = (text.replace("size: 200", "size: 50").replace("stomata: 400", "stomata: 30")
            .replace("steps: 5000", "steps: 300").replace("steps: 2000", "steps: 200")
            .replace("replicates: 3", "replicates: 2"))
    return text + ("" if share else "share_spinup: false\n")


def sweep(desc, out):
    return subprocess.run([str(ROOT / "scripts" / "sweep"), str(desc), "--out", str(out),
                           "--batch", str(BATCH), "--cores", "2"], capture_output=True, text=True)


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


class ProtocolSweepTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)
        text = EXAMPLE.read_text()
        cls.out = {}
        for share in (True, False):
            desc = WORK / f"humidity-{share}.yaml"
            desc.write_text(small(text, share))
            out = WORK / f"out-{share}"
            done = sweep(desc, out)
            assert done.returncode == 0, done.stderr[-3000:]
            cls.out[share] = out

    def test_shared_spin_up_gives_the_results_from_scratch(self):
        shared, scratch = self.out[True], self.out[False]
        self.assertEqual(sorted(p.name for p in (shared / "states").glob("*.npz")),
                         ["spinup_1.npz", "spinup_2.npz"])  # one per replicate
        self.assertFalse((scratch / "states").exists())
        a, b = read_csv(shared / "results.csv"), read_csv(scratch / "results.csv")
        self.assertEqual(len(a), 10)
        for ra, rb in zip(a, b):
            self.assertEqual(ra.pop("spinup"), "1" if ra["replicate"] == "1" else "2")
            self.assertEqual(ra, rb)
            self.assertEqual(ra["spinup.step"], "300")
            self.assertEqual(ra["perturb.step"], "500")
            self.assertEqual(float(ra["leaf_p"]), float(ra["perturb.leaf_p"]))
        traces = sorted(p.name for p in (shared / "traces").iterdir())
        self.assertEqual(len(traces), 10)
        for name in traces:
            self.assertEqual((shared / "traces" / name).read_bytes(),
                             (scratch / "traces" / name).read_bytes(), name)
        # 20 lines: steps 310 to 500 of the perturbation, after the header.
        self.assertEqual(len((shared / "traces" / traces[0]).read_text().splitlines()), 21)
        self.assertTrue((shared / "report_time.png").stat().st_size > 0)

    def test_a_rerun_does_nothing(self):
        before = {p: p.stat().st_mtime_ns for p in (self.out[True] / "states").iterdir()}
        done = sweep(WORK / "humidity-True.yaml", self.out[True])
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        self.assertNotIn("rule spinup", done.stdout + done.stderr)
        self.assertEqual(before, {p: p.stat().st_mtime_ns for p in (self.out[True] / "states").iterdir()})

    def test_prepared_spin_ups_then_chunks_as_job_arrays(self):
        out = WORK / "prepared"
        shutil.rmtree(out, ignore_errors=True)
        desc = WORK / "humidity-True.yaml"
        done = subprocess.run([str(ROOT / "scripts" / "sweep"), str(desc), "--out", str(out),
                               "--batch", str(BATCH), "--prepare"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("runs spin-up G (1 to 2)", done.stdout)
        chunks = [line.split()[0] for line in (out / "chunks.txt").read_text().splitlines()]

        def task(script, k):
            env = dict(os.environ, SLURM_ARRAY_TASK_ID=k)
            return subprocess.run([str(out / script)], env=env, cwd=WORK, capture_output=True,
                                  text=True)

        # A chunk started before its spin-up says so and leaves nothing.
        early = task("run-chunk", "1")
        self.assertEqual(early.returncode, 1)
        self.assertIn("states/spinup_1.npz", early.stderr)
        self.assertIn("run-spinup 1", early.stderr)
        self.assertFalse((out / "chunks" / "chunk_1.csv").exists())
        self.assertEqual(task("run-spinup", "3").returncode, 2)  # there are two

        for g in ("1", "2"):
            self.assertEqual(task("run-spinup", g).returncode, 0)
        for k in chunks:
            ran = task("run-chunk", k)
            self.assertEqual(ran.returncode, 0, ran.stderr)
        gather = sweep(desc, out)
        self.assertEqual(gather.returncode, 0, gather.stderr[-2000:])
        self.assertNotIn("wildcards: k=", gather.stderr)
        self.assertNotIn("rule spinup", gather.stdout + gather.stderr)
        shared = self.out[True]
        self.assertEqual((out / "results.csv").read_bytes(), (shared / "results.csv").read_bytes())
        for trace in (shared / "traces").iterdir():
            self.assertEqual((out / "traces" / trace.name).read_bytes(), trace.read_bytes())

        # A description whose spin-up changes forgets the states made for it.
        changed = WORK / "humidity-changed.yaml"
        changed.write_text(desc.read_text().replace("steps: 300", "steps: 310"))
        again = subprocess.run([str(ROOT / "scripts" / "sweep"), str(changed), "--out", str(out),
                                "--batch", str(BATCH), "--prepare"], capture_output=True, text=True)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(list((out / "states").glob("*.npz")), [])

    def test_bad_protocols_are_refused(self):
        base = {"name": "x", "size": 50, "seed": 1}
        cases = [
            ({"protocol": []}, "protocol must be a list"),
            ({"protocol": [{"name": "a-b", "steps": 1}]}, "letters, digits"),
            ({"protocol": [{"name": "a", "steps": 1}, {"name": "a", "steps": 1}]}, "given twice"),
            ({"protocol": [{"name": "a", "steps": -1}]}, "steps must be"),
            ({"protocol": [{"name": "a", "steps": 1, "set": {"nothing": 1}}]}, "'nothing' is not"),
            ({"protocol": [{"name": "a", "steps": 1, "trace": {"every": 5}},
                           {"name": "b", "steps": 1}]}, "cannot be traced"),
            ({"protocol": [{"name": "a", "steps": 1}], "steps": 5}, "each phase gives"),
            ({"protocol": [{"name": "a", "steps": 1}, {"name": "b", "steps": 1}],
              "axes": {"b.nothing": [1]}}, "unknown parameter 'b.nothing'"),
            ({"protocol": [{"name": "a", "steps": 1}, {"name": "b", "steps": 1, "set": {"kepi": 1}}],
              "axes": {"b.kepi": [1, 2]}}, "both set in its phase and an axis"),
            ({"share_spinup": True, "steps": 1}, "needs a protocol"),
        ]
        for extra, words in cases:
            with self.subTest(words=words):
                with self.assertRaises(description.DescriptionError) as e:
                    description.parse({**base, **extra}, "d.yaml", program=str(BATCH))
                self.assertIn(words, str(e.exception))


if __name__ == "__main__":
    unittest.main()
