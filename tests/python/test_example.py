"""The analysis examples run end to end on a small leaf."""
import os
import pathlib
import subprocess
import sys

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
EXAMPLE = EXAMPLES / "patches.py"


def test_patches_example_writes_its_figure(tmp_path):
    env = dict(os.environ, MPLCONFIGDIR=str(tmp_path / "mpl"))
    result = subprocess.run([sys.executable, str(EXAMPLE), "--size", "50", "--stomata", "200",
                             "--steps", "300", "--out", str(tmp_path / "figures")],
                            capture_output=True, text=True, env=env, check=False)
    assert result.returncode == 0, result.stderr
    assert "patches" in result.stdout
    figure = tmp_path / "figures" / "patches.png"
    assert figure.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_step_response_example_writes_its_figure(tmp_path):
    env = dict(os.environ, MPLCONFIGDIR=str(tmp_path / "mpl"))
    result = subprocess.run([sys.executable, str(EXAMPLES / "step_response.py"), "--size", "50",
                             "--stomata", "300", "--settle", "300", "--after", "100",
                             "--out", str(tmp_path / "figures")],
                            capture_output=True, text=True, env=env, check=False)
    assert result.returncode == 0, result.stderr
    assert "half-time" in result.stdout
    figure = tmp_path / "figures" / "step_response.png"
    assert figure.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_heterogeneous_leaf_example_writes_its_figure(tmp_path):
    env = dict(os.environ, MPLCONFIGDIR=str(tmp_path / "mpl"))
    result = subprocess.run([sys.executable, str(EXAMPLES / "heterogeneous_leaf.py"), "--size",
                             "50", "--stomata", "200", "--steps", "200",
                             "--out", str(tmp_path / "figures")],
                            capture_output=True, text=True, env=env, check=False)
    assert result.returncode == 0, result.stderr
    assert "heterogeneous True" in result.stdout
    figure = tmp_path / "figures" / "heterogeneous_leaf.png"
    assert figure.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
