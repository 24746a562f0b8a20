"""The package claims the Python versions that CI builds and tests: those that requires-python admits (.ci/run
builds on each of them), named one by one in the classifiers; a dependency whose private state the package reads is
bounded to the versions the tests run on."""

import re
import tomllib
from pathlib import Path

from importlib.metadata import version as installed_version

from packaging.requirements import Requirement
from packaging.specifiers import SpecifierSet

ROOT = Path(__file__).resolve().parents[2]


def test_classifiers_name_exactly_the_versions_that_requires_python_admits():
    project = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]
    admits = SpecifierSet(project["requires-python"])
    admitted = {f"3.{minor}" for minor in range(40) if f"3.{minor}.0" in admits}
    version = re.compile(r"Programming Language :: Python :: (3\.\d+)")
    named = {match[1] for match in map(version.fullmatch, project["classifiers"]) if match}
    assert admitted and named == admitted


def test_loguru_is_bounded_to_the_versions_the_tests_run_on():
    # The log check reads loguru's private state, which a later loguru may shape otherwise.
    project = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]
    (loguru,) = [r for r in map(Requirement, project["dependencies"]) if r.name == "loguru"]
    assert any(bound.operator == "<" for bound in loguru.specifier), loguru
    assert loguru.specifier.contains(installed_version("loguru")), (loguru, installed_version("loguru"))
