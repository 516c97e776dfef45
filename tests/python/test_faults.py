"""The module under threads, forks and odd input: what once hung, truncated
or misreported."""
import errno
import os
import subprocess
import sys

import numpy as np
import pytest

import ombrisk

# Far beyond what these programs take (well under a second); reached only
# when they hang.
HANG = 120


def run_python(code):
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          timeout=HANG, check=False)


def test_first_arrays_from_two_threads_at_once_do_not_deadlock():
    # numpy is not imported first: the module's first arrays bring it in.
    calls = ["m.p", "m.stoma_j"]
    if hasattr(ombrisk.Model, "picture"):
        calls.append("m.picture()")
    for call in calls:
        code = f"""
import threading, ombrisk
models = [ombrisk.Model(seed=i) for i in (1, 2)]
threads = [threading.Thread(target=lambda m=m: {call}) for m in models]
[t.start() for t in threads]
[t.join() for t in threads]
print("done")
"""
        r = run_python(code)
        assert r.returncode == 0 and r.stdout == "done\n", (call, r.stderr)


def test_picture_in_a_child_forked_after_a_picture():
    if not hasattr(ombrisk.Model, "picture"):
        pytest.skip("built without pictures")
    code = """
import multiprocessing, ombrisk
def draw(seed):
    return ombrisk.Model(seed=seed).picture().tobytes()
here = [draw(s) for s in (1, 2)]
with multiprocessing.get_context("fork").Pool(2) as pool:
    there = pool.map(draw, [1, 2])
print(here == there)
"""
    r = run_python(code)
    assert r.returncode == 0 and r.stdout == "True\n", r.stderr


def test_whole_numbers_of_any_kind_and_nothing_else():
    m = ombrisk.Model(seed=3)
    m.offset_from_mean = np.int64(1)
    assert m.offset_from_mean == 1
    m.auto_p_range = np.uint8(0)
    assert m.auto_p_range == 0
    for value in (np.int64(2), np.float64(1.0), 1.0, "1"):
        with pytest.raises(ValueError):
            m.offset_from_mean = value
    assert m.offset_from_mean == 1

    with pytest.raises(ValueError, match=r"cols\[0\] is not a whole number"):
        m.set_stomata([1.7], [2])
    with pytest.raises(ValueError, match=r"rows\[1\] is not a whole number"):
        m.set_stomata([1, 2], [2, float("nan")])
    assert list(m.stoma_cols) == [10, 10, 20, 30, 50, 60, 60, 80, 80, 80]
    m.set_stomata(np.array([3.0, 4.0]), np.array([5, 6], dtype=np.int16))
    assert list(m.stoma_cols) == [3, 4] and list(m.stoma_rows) == [5, 6]

    before = ombrisk.threads()
    for count in (-1, 1025):
        with pytest.raises(ValueError, match="from 0 to 1024"):
            ombrisk.set_threads(count)
    assert ombrisk.threads() == before


def test_file_errors_carry_the_systems_reason(tmp_path):
    m = ombrisk.Model(seed=3)
    with pytest.raises(FileNotFoundError) as missing:
        m.load(tmp_path / "missing.dat")
    assert missing.value.errno == errno.ENOENT
    assert missing.value.filename == str(tmp_path / "missing.dat")
    with pytest.raises(IsADirectoryError) as folder:
        m.load(tmp_path)
    assert folder.value.errno == errno.EISDIR
    assert "Cannot find file" in str(folder.value) and os.strerror(errno.EISDIR) in str(folder.value)
    with pytest.raises(IsADirectoryError):
        m.save(tmp_path)
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    with pytest.raises(OSError, match="a pipe that nothing writes to"):
        m.load(fifo)
    if os.geteuid() != 0:  # root reads anything
        locked = tmp_path / "locked.dat"
        m.save(locked)
        locked.chmod(0)
        with pytest.raises(PermissionError) as denied:
            m.load(locked)
        assert denied.value.errno == errno.EACCES
    assert m.stoma_count == 10 and m.rows == 100
