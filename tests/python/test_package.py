"""The package as users meet it: its version, its stubs, the model's repr and
the summary read into pandas with every number exact."""
import ast
import csv
import json
import pathlib

import numpy as np
import pytest

import ombrisk

PACKAGE = pathlib.Path(ombrisk.__file__).parent


def stub_names(stub, within=None):
    """The public names a stub file declares, at its top level or in one class."""
    tree = ast.parse((PACKAGE / stub).read_text())
    body = tree.body
    if within:
        body = next(n for n in body if isinstance(n, ast.ClassDef) and n.name == within).body
    names = set()
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
        elif isinstance(node, ast.ImportFrom):
            names.update(a.asname or a.name for a in node.names)
    return {n for n in names if not n.startswith("_") or n == "__init__"}


def public(names):
    return {n for n in names if not n.startswith("_")}


def test_the_version_is_ombrisk_batchs(batch_program):
    assert batch_program("--version").stdout == f"ombrisk-batch {ombrisk.__version__}\n"


def test_the_stubs_declare_every_public_name_and_only_those():
    assert public(ombrisk.__all__) <= stub_names("__init__.pyi")
    assert (PACKAGE / "py.typed").exists()
    model_names = public(vars(ombrisk.Model))
    declared = stub_names("__init__.pyi", "Model") - {"__init__"}
    # picture() exists only where the window's drawing (Qt) was built.
    assert model_names - declared == set()
    assert declared - model_names <= {"picture"}
    analysis_functions = public(dir(ombrisk.analysis))
    declared = {n for n in stub_names("analysis.pyi") if n[0].islower()} - {"overload"}
    assert analysis_functions == declared - {"numpy", "Model"}


def test_repr_shows_the_lattice_the_stomata_and_the_step():
    m = ombrisk.Model(seed=3)
    m.resize(50)
    m.place_stomata(7)
    m.advance(4)
    assert repr(m) == "<ombrisk.Model 50 x 50 lattice, 7 stomata, step 4>"


def test_the_summary_reads_back_every_double_exactly_with_its_dtype(batch_program, tmp_path):
    pandas = pytest.importorskip("pandas")
    summary = tmp_path / "summary.csv"
    for seed, kepi, kin in ((1, 0.15, 0.0), (2, 0.3, 0.01)):
        done = batch_program("--seed", seed, "--summary", summary, "--analysis", "patches",
                             "--size", 50, "--set", f"kepi={kepi}", "--set", f"kin={kin}",
                             "--steps", 300)
        assert done.returncode in (0, 3), done.stderr
    with open(summary, newline="") as f:
        rows = list(csv.DictReader(f))
    assert [r["kepi"] for r in rows] == ["0.15", "0.3"]
    df = ombrisk.read_summary(summary)
    # Every number the file holds is the double its shortest text names.
    for r, (_, row) in zip(rows, df.iterrows()):
        for name in ("mean_p", "p_min", "total_j", "patch_p", "patch_fraction"):
            assert row[name] == float(r[name]), name
    assert len(df[df.kepi == 0.15]) == 1
    # kin=0 written "0" is still a real column; a flag or a count is whole.
    assert df.kin.dtype == np.float64 and df.kin.tolist() == [0.0, 0.01]
    for name in ("seed", "rows", "steps_run", "step", "diverged", "auto_p_range", "patch_count"):
        assert df[name].dtype == np.int64, name
    assert str(df.version.dtype) == "string"
    # The second run diverges (kepi far above the stability limit), the first does not.
    assert str(df.diverged_step.dtype) == "Int64"
    assert df.diverged.tolist() == [0, 1]
    assert pandas.isna(df.diverged_step[0]) and df.diverged_step[1] > 0
    assert pandas.isna(df.manifest_row).all()


def test_every_public_name_has_a_docstring_of_its_own():
    for name in ombrisk.__all__:
        if name.startswith("_"):
            continue
        obj = getattr(ombrisk, name)
        lines = [line for line in (obj.__doc__ or "").splitlines() if line.strip()]
        # pybind11 puts a function's signature first; its own words follow.
        if callable(obj) and not isinstance(obj, type):
            lines = lines[1:]
        assert lines, name
    for name, member in vars(ombrisk.Model).items():
        if name.startswith("_"):
            continue
        doc = member.__doc__ or ""
        if not isinstance(member, property):
            doc = "\n".join(doc.splitlines()[1:])
        assert doc.strip(), name


def test_the_stubs_type_every_listed_field_by_its_kind(batch_program):
    # The stub names the fields by hand (a stub is a static file); this ties it
    # to the one table: a real field is a float, a flag or a whole number an int.
    listing = json.loads(batch_program("--list-fields").stdout)["fields"]
    model = next(n for n in ast.parse((PACKAGE / "__init__.pyi").read_text()).body
                 if isinstance(n, ast.ClassDef) and n.name == "Model")
    types = {}
    for node in model.body:
        if isinstance(node, ast.AnnAssign):
            types[node.target.id] = ast.unparse(node.annotation)
        elif isinstance(node, ast.FunctionDef) and node.returns is not None:
            types.setdefault(node.name, ast.unparse(node.returns))
    for f in listing:
        assert types.get(f["name"]) == ("float" if f["kind"] in ("real", "spread") else "int"), \
            f["name"]
