"""Per-stoma arrays, per-cell maps and noise from Python: uniform bits when they
hold the uniform value, the same run on every thread count, and refusals that
leave the model as it was."""
import io
import zipfile

import numpy as np
import pytest

import ombrisk


def small_model(seed=4):
    m = ombrisk.Model(seed=seed)
    m.resize(200)
    m.place_stomata(400)
    m.offset_from_mean = 1
    return m


def test_arrays_and_maps_of_the_uniform_values_give_the_uniform_run():
    uniform, varied = small_model(), small_model()
    varied.Jmax = np.full(varied.stoma_count, uniform.Jmax)
    varied.kin = np.full((200, 200), uniform.kin)
    varied.leaf_p = np.zeros((200, 200))
    assert varied.heterogeneous and not uniform.heterogeneous
    uniform.advance(30)
    varied.advance(30)
    assert np.array_equal(uniform.p, varied.p) and np.array_equal(uniform.stoma_j, varied.stoma_j)
    varied.Jmax = 2.0  # one value: uniform again
    assert varied.varying("Jmax") is None and varied.varying("kin") is not None


def test_a_noisy_spread_leaf_runs_alike_on_every_thread_count():
    runs = []
    for threads in (1, 2, 3):
        ombrisk.set_threads(threads)
        m = small_model()
        m.draw_spread("pminj", "normal", mean=-9.0, sd=1.0, seed=2)
        m.j_noise_sd, m.noise_seed = 0.01, 9
        m.advance(40)
        runs.append((m.p.copy(), m.stoma_j.copy()))
    ombrisk.set_threads(0)
    for p, j in runs[1:]:
        assert np.array_equal(p, runs[0][0]) and np.array_equal(j, runs[0][1])
    assert not np.array_equal(runs[0][1], small_model().stoma_j)


@pytest.mark.parametrize("name, value, words", [
    ("Jmax", np.ones(3), "3 values for 400 stomata"),
    ("Jo", np.full(400, np.nan), "not a finite number"),
    ("a", -np.ones(400), "must be above 0"),
    ("Jmax", np.ones((20, 20)), "1-D"),
    ("kin", np.ones((200, 199)), "200 x 199"),
    ("kin", np.ones(40000), "2-D"),
    ("leaf_p", np.full((200, 200), np.inf), "not a finite number"),
    ("kepi", np.ones(400), "one value"),
])
def test_bad_arrays_are_refused_and_change_nothing(name, value, words):
    m = small_model()
    before = getattr(m, name)
    with pytest.raises(ValueError, match=words):
        setattr(m, name, value)
    assert getattr(m, name) == before and not m.heterogeneous


def test_bad_spreads_and_noise_are_refused():
    m = small_model()
    with pytest.raises(ValueError, match="must not be negative"):
        m.j_noise_sd = -0.1
    with pytest.raises(ValueError, match="0 or more"):
        m.draw_spread("Jmax", "normal", mean=1.0, sd=-1.0)
    with pytest.raises(ValueError, match="normal"):
        m.draw_spread("Jmax", "uniform", mean=1.0, sd=0.1)
    assert not m.heterogeneous


def varied_model():
    m = small_model()
    m.draw_spread("Jmax", "log-normal", mean=1.0, sd=0.3, seed=5)
    vein = np.full((200, 200), 0.005)
    vein[:, 100] = 0.05
    m.kin = vein
    m.leaf_p = np.linspace(-1.0, 0.0, 200 * 200).reshape(200, 200)
    m.j_noise_sd, m.noise_seed = 0.02, 3
    m.advance(20)
    return m


def test_states_and_copies_keep_the_arrays_and_go_on_bit_for_bit(tmp_path):
    whole, first = varied_model(), varied_model()
    whole.advance(25)
    path = tmp_path / "varied.npz"
    first.save_state(path)
    with np.load(path) as z:  # the arrays as numpy reads them
        assert np.array_equal(z["stoma_Jmax"], first.varying("Jmax"))
        assert z["kin_map"].shape == (200, 200) and "stoma_Jo" not in z
    copy = first.copy()
    loaded = ombrisk.Model()
    loaded.load_state(path)
    for m in (first, copy, loaded):
        assert m.heterogeneous and np.array_equal(m.varying("leaf_p"), first.varying("leaf_p"))
        m.advance(25)
        assert np.array_equal(m.p, whole.p) and np.array_equal(m.stoma_j, whole.stoma_j)
    assert loaded.j_noise_sd == 0.02


def test_a_state_whose_arrays_the_model_cannot_hold_is_refused(tmp_path):
    m = varied_model()
    path = tmp_path / "varied.npz"
    m.save_state(path)
    jmax = m.varying("Jmax")
    jmax[7] = -1.0
    one = io.BytesIO()
    np.save(one, jmax)
    bad = tmp_path / "bad.npz"
    with zipfile.ZipFile(path) as good, zipfile.ZipFile(bad, "w", zipfile.ZIP_STORED) as out:
        for name in good.namelist():
            out.writestr(name, one.getvalue() if name == "stoma_Jmax.npy" else good.read(name))
    target = small_model()
    before = target.p.copy()
    with pytest.raises(ValueError, match=r"stoma_Jmax.npy: Jmax\[7\] must be above 0"):
        target.load_state(bad)
    assert not target.heterogeneous and np.array_equal(target.p, before)
