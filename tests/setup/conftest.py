import os
import types

import pytest

import orvanta
from orvanta.setup import SetupManager


@pytest.fixture(autouse=True)
def no_boilerplate(tmp_path, monkeypatch):
    """The package's template folder points at a missing folder unless a test gives one."""
    monkeypatch.setattr(orvanta, "BOILERPLATE_DIR", tmp_path / "no-boilerplate")


@pytest.fixture
def scaffold(capsys):
    """scaffold(project_folder=..., overwrite=...) runs full_setup with those attributes and returns the lines
    it printed; scaffold(args) takes any arguments object."""

    def run(args=None, **attributes):
        capsys.readouterr()
        SetupManager().full_setup(args if args is not None else types.SimpleNamespace(**attributes))
        return capsys.readouterr().out.splitlines()

    return run


@pytest.fixture
def tree():
    """tree(folder): every entry below `folder` as relative path -> text of a file, "/" for a folder, or
    "-> target" for a symbolic link (not followed)."""

    def shown(path):
        if path.is_symlink():
            return f"-> {os.readlink(path)}"
        return "/" if path.is_dir() else path.read_text(encoding="utf-8")

    def snapshot(folder):
        return {path.relative_to(folder).as_posix(): shown(path) for path in sorted(folder.rglob("*"))}

    return snapshot
