"""The package claims the Python versions that CI builds and tests: those that requires-python admits (.ci/run
builds on each of them), named one by one in the classifiers."""

import re
import tomllib
from pathlib import Path

from packaging.specifiers import SpecifierSet

ROOT = Path(__file__).resolve().parents[2]


def test_classifiers_name_exactly_the_versions_that_requires_python_admits():
    project = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]
    admits = SpecifierSet(project["requires-python"])
    admitted = {f"3.{minor}" for minor in range(40) if f"3.{minor}.0" in admits}
    version = re.compile(r"Programming Language :: Python :: (3\.\d+)")
    named = {match[1] for match in map(version.fullmatch, project["classifiers"]) if match}
    assert admitted and named == admitted
