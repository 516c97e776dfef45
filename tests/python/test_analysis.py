"""ombrisk.analysis: the same answers on a Model and on its arrays (saved
.npy files included), the hexagonal rule where square labelling goes wrong,
the correlation against a direct sum, and refusals that change nothing."""
import itertools

import numpy as np
import pytest

import ombrisk
import ombrisk.analysis as analysis


@pytest.fixture(scope="module")
def patchy():
    """A 60 x 60 leaf whose stomata settle open in some places, shut in others."""
    m = ombrisk.Model(seed=3)
    m.resize(100)
    m.place_stomata(1500, border=1, spacing=1.5)
    m.pminj, m.a, m.kepi, m.kin = -6.0, 3.0, 0.2, 0.03
    m.advance(1500)
    return m


def test_neighbours_and_distance_follow_the_hexagonal_rule():
    # An even column touches rows r and r + 1 beside it, an odd one r - 1 and r.
    assert analysis.neighbours(5, 5, 2, 2) == [(1, 2), (3, 2), (2, 1), (2, 3), (3, 1), (3, 3)]
    assert analysis.neighbours(5, 5, 2, 1) == [(1, 1), (3, 1), (1, 0), (1, 2), (2, 0), (2, 2)]
    assert analysis.neighbours(5, 5, 0, 0) == [(1, 0), (0, 1), (1, 1)]
    assert analysis.distance(0, 0, 0, 6) == 6
    assert analysis.distance(0, 0, 3, 6) == 6  # diagonal moves cover rows for free
    assert analysis.distance(3, 6, 0, 0) == 6
    with pytest.raises(ValueError):
        analysis.neighbours(5, 5, 5, 0)


def test_patches_join_hexagonal_neighbours_not_square_diagonals():
    # (0, 1) and (1, 2) are diagonal on a square grid but not neighbours here;
    # (0, 0) and (1, 1) are neighbours here.
    p = np.array([[0.0, 1.0, 0.0], [0.0, 0.0, 1.0]])
    r = analysis.patches(p, threshold=0.5)
    assert r.count == 2 and list(r.sizes) == [1, 1]
    assert r.labels.tolist() == [[0, 1, 0], [0, 0, 2]]
    p = np.array([[1.0, 0.0, 0.0], [0.0, 1.0, 0.0]])
    assert analysis.patches(p, threshold=0.5).count == 1
    below = analysis.patches(p, threshold=0.5, side="below")
    assert below.count == 2 and list(below.sizes) == [3, 1]  # (1, 0) touches neither


def test_a_model_and_its_saved_arrays_give_the_same_measures(patchy, tmp_path):
    m = patchy
    np.save(tmp_path / "p.npy", m.p)
    np.save(tmp_path / "j.npy", m.stoma_j)
    p = np.load(tmp_path / "p.npy", mmap_mode="r")
    j = np.load(tmp_path / "j.npy")
    rows, cols = np.asarray(m.stoma_rows).copy(), np.asarray(m.stoma_cols).copy()

    on_model = analysis.patches(m)
    assert on_model.threshold == pytest.approx(np.mean(p), rel=1e-12)
    on_array = analysis.patches(p, threshold=on_model.threshold)
    assert on_model.count == on_array.count > 1
    assert np.array_equal(on_model.labels, on_array.labels)
    assert on_model.sizes.sum() == np.count_nonzero(np.asarray(p) > on_model.threshold)

    c_model = analysis.clusters(m, distance=3)
    c_array = analysis.clusters(m.rows, m.cols, rows, cols, j, m.Jmax / 2, distance=3)
    assert c_model.count == c_array.count > 1
    assert np.array_equal(c_model.labels, c_array.labels)
    assert np.count_nonzero(c_model.labels) == np.count_nonzero(j > m.Jmax / 2)

    assert np.array_equal(analysis.correlation(m, 8).correlation,
                          analysis.correlation(p, 8).correlation)
    s_model = analysis.stoma_correlation(m, "j", max_distance=8)
    s_array = analysis.stoma_correlation(m.rows, m.cols, rows, cols, j, max_distance=8)
    assert np.array_equal(s_model.variogram[1:], s_array.variogram[1:], equal_nan=True)
    assert analysis.stoma_correlation(m, "open").length > 0


def test_correlation_matches_a_direct_sum_over_pairs():
    rng = np.random.default_rng(4)
    rows, cols = 6, 7
    p = rng.normal(size=(rows, cols)) + np.add.outer(np.arange(rows), np.arange(cols)) * 0.3
    got = analysis.correlation(p, max_distance=5)
    y = p - p.mean()
    cells = list(itertools.product(range(rows), range(cols)))
    for k in range(6):
        pairs = [(a, b) for a in cells for b in cells if analysis.distance(*a, *b) == k]
        assert got.pairs[k] == len(pairs)
        cov = sum(y[a] * y[b] for a, b in pairs) / len(pairs)
        assert got.correlation[k] == pytest.approx(cov / y.var(), abs=1e-10)
        gamma = sum((p[a] - p[b]) ** 2 for a, b in pairs) / (2 * len(pairs))
        assert got.variogram[k] == pytest.approx(gamma, abs=1e-10)
    assert got.length == pytest.approx(analysis.correlation_length(got.correlation))


def test_time_series_measures():
    t = np.arange(2000) * 5.0
    x = 3.0 + 0.7 * np.sin(2 * np.pi * t / 240.0)
    o = analysis.oscillation(x, interval=5.0)
    assert o.period == pytest.approx(240.0, rel=1e-3)
    assert o.amplitude == pytest.approx(0.7, rel=1e-2)
    assert np.isnan(analysis.oscillation(np.ones(50)).period)

    x = np.where(t <= 100, 1.0, 1.0 - 2.0 * (1 - np.exp(-(t - 100) / 50.0)))
    r = analysis.step_response(x, change_time=100, times=t)
    assert r.before == 1.0 and r.change == pytest.approx(-2.0)
    assert r.half_time == pytest.approx(50 * np.log(2), abs=0.5)
    assert r.wrong_way == 0.0 and r.overshoot == 0.0


def test_bad_input_is_refused_and_changes_nothing(patchy):
    m = patchy
    before = m.p.copy()
    bad = [
        lambda: analysis.patches(np.zeros(5), threshold=0.0),
        lambda: analysis.patches(np.zeros((0, 3))),
        lambda: analysis.patches(m, side="left"),
        lambda: analysis.patches(np.zeros((3, 3)), threshold=float("nan")),
        lambda: analysis.clusters(5, 5, [0, 5], [0, 0], [1.0, 1.0], 0.5),  # row 5 is outside
        lambda: analysis.clusters(5, 5, [0, 1], [0], [1.0, 1.0], 0.5),
        lambda: analysis.clusters(m, distance=-1),
        lambda: analysis.correlation(m, max_distance=-2),
        lambda: analysis.stoma_correlation(m, "width"),
        lambda: analysis.oscillation(np.ones(10), interval=0),
        lambda: analysis.step_response([1.0, 2.0, 3.0], 1.0, times=[0.0, 2.0, 1.0]),
    ]
    for call in bad:
        with pytest.raises(ValueError):
            call()
    assert np.array_equal(m.p, before)


def test_fields_saved_by_the_batch_program_give_its_trace_columns(batch_program, tmp_path):
    """ombrisk-batch's --fields frames analysed here give the patch and
    cluster columns its own --analysis wrote for the same steps."""
    r = batch_program("--seed", 4, "--size", 50, "--spacing", 1.5, "--stomata", 300,
                      "--set", "pminj=-6", "--set", "a=1.5", "--set", "kepi=0.15",
                      "--set", "kin=0.03", "--analysis", "patches,clusters",
                      "--cluster-distance", 3, "--every", 100, "--trace", tmp_path / "t.csv",
                      "--fields", tmp_path / "f.npy", "--steps", 400)
    assert r.returncode == 0, r.stderr
    import csv
    import json
    trace = list(csv.DictReader(open(tmp_path / "t.csv")))
    p = np.load(tmp_path / "f.npy", mmap_mode="r")
    j = np.load(tmp_path / "f_j.npy", mmap_mode="r")
    meta = json.load(open(tmp_path / "f.json"))
    cols, rows = np.array(meta["stomata"]).T  # (col, row) pairs
    assert len(trace) == p.shape[0] == 4
    for frame, line in enumerate(trace):
        patches = analysis.patches(p[frame])  # above the frame's mean, as the batch does
        assert patches.count == int(line["patch_count"])
        assert patches.largest == int(line["patch_largest"])
        assert patches.threshold == pytest.approx(float(line["patch_p"]), rel=1e-12)
        c = analysis.clusters(50, 50, rows, cols, j[frame], 0.5, distance=3)
        assert c.count == int(line["cluster_count"])
