"""State files and copies: a run goes on bit for bit from either, across the
module and ombrisk-batch; numpy reads the file; a bad file changes nothing."""
import copy
import json

import numpy as np
import pytest

import ombrisk


def small_run(seed=8):
    m = ombrisk.Model(seed=seed)
    m.resize(200)
    m.place_stomata(300, spacing=2)
    m.offset_from_mean = 1
    m.advance(40)
    return m


def test_a_run_goes_on_from_its_state_as_if_it_never_stopped(tmp_path, batch_program):
    whole = small_run()
    whole.advance(60)
    whole.save_state(tmp_path / "whole.npz")

    half = small_run()
    half.save_state(tmp_path / "half.npz")
    resumed = ombrisk.Model(seed=1)
    resumed.load_state(tmp_path / "half.npz")
    assert (resumed.seed, resumed.step, resumed.offset_from_mean) == (8, 40, 1)
    resumed.advance(60)
    resumed.save_state(tmp_path / "resumed.npz")
    assert (tmp_path / "resumed.npz").read_bytes() == (tmp_path / "whole.npz").read_bytes()

    # ombrisk-batch goes on from the module's state to the same bytes.
    result = batch_program("--load-state", tmp_path / "half.npz", "--steps", 60,
                           "--save-state", tmp_path / "batch.npz")
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "batch.npz").read_bytes() == (tmp_path / "whole.npz").read_bytes()


def test_numpy_reads_the_state_file(tmp_path):
    m = small_run()
    m.save_state(tmp_path / "s.npz")
    with np.load(tmp_path / "s.npz") as z:
        assert sorted(z.files) == ["p", "state.json", "stoma_col", "stoma_j", "stoma_row"]
        assert z["p"].dtype == np.dtype("<f8") and z["p"].shape == (200, 200)
        assert np.array_equal(z["p"], m.p)
        assert np.array_equal(z["stoma_j"], m.stoma_j)
        assert np.array_equal(z["stoma_col"], m.stoma_cols)
        assert np.array_equal(z["stoma_row"], m.stoma_rows)
        meta = json.loads(bytes(z["state.json"]))
    assert meta["format"] == "ombrisk-state" and meta["format_version"] == 1
    assert meta["step"] == 40 and meta["seed"] == 8 and meta["stoma_count"] == m.stoma_count
    assert meta["fields"]["kepi"] == m.kepi and meta["mean_p"] == m.mean_p
    assert meta["run"]["steps_run"] == 40


def test_a_copy_is_a_model_of_its_own():
    m = small_run()
    for c in (m.copy(), copy.copy(m), copy.deepcopy(m)):
        assert c.step == m.step and np.array_equal(c.p, m.p)
        c.advance(10)
        assert m.step == 40
        m2 = m.copy()
        m2.advance(10)
        assert np.array_equal(c.p, m2.p) and np.array_equal(c.stoma_j, m2.stoma_j)
        del c, m2
    # The generator is copied too: the same placement follows.
    c = m.copy()
    m.place_stomata(20)
    c.place_stomata(20)
    assert np.array_equal(c.stoma_cols, m.stoma_cols) and np.array_equal(c.stoma_rows, m.stoma_rows)


def test_a_refused_state_changes_nothing(tmp_path):
    m = small_run()
    m.save_state(tmp_path / "s.npz")
    data = (tmp_path / "s.npz").read_bytes()
    (tmp_path / "cut.npz").write_bytes(data[: len(data) // 2])
    other = ombrisk.Model(seed=2)
    other.advance(5)
    before = other.p.copy()
    with pytest.raises(ValueError, match="Error in state file .*cut.npz"):
        other.load_state(tmp_path / "cut.npz")
    assert other.step == 5 and other.seed == 2 and np.array_equal(other.p, before)
    with pytest.raises(FileNotFoundError):
        other.load_state(tmp_path / "none.npz")
    p = other.p
    with pytest.raises(BufferError):
        other.load_state(tmp_path / "s.npz")
    del p
    with pytest.raises(OSError):
        m.save_state(tmp_path / "no" / "such" / "s.npz")
