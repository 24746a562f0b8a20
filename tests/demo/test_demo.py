"""The demo runner on a copy of the example project: the suite's result, the evidence list, the cleanup."""

import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from devicesim import guard

ROOT = Path(__file__).resolve().parent.parent.parent


@pytest.fixture
def checkout(tmp_path):
    """The demo runner and the example project, copied so the run leaves the working tree alone."""
    shutil.copytree(ROOT / "devicesim", tmp_path / "devicesim", ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copytree(ROOT / "examples", tmp_path / "examples", ignore=shutil.ignore_patterns(".orvanta"))
    return tmp_path


def run_demo(checkout, *pytest_args):
    result = subprocess.run([sys.executable, "-m", "devicesim.demo", *pytest_args], cwd=checkout,
                            capture_output=True, text=True, timeout=240)
    port = int(re.search(r"ANDROID_ADB_SERVER_PORT=(\d+)", result.stdout).group(1))
    return result, port


def test_demo_runs_the_suite_and_lists_its_evidence(checkout):
    result, port = run_demo(checkout, "-k", "test_login_screen_shows_the_form or test_add_an_item")

    assert result.returncode == 0, result.stdout + result.stderr
    assert re.search(r"^=+ 2 passed, \d+ deselected", result.stdout, re.M)
    evidence = result.stdout.split("Evidence of the run:\n", 1)[1]
    assert evidence.splitlines() == [
        "Screenshots (examples/.orvanta/screenshots/):",
        f"  added_button.png  ({(checkout / 'examples/.orvanta/screenshots/added_button.png').stat().st_size} bytes)",
        f"  login_form.png  ({(checkout / 'examples/.orvanta/screenshots/login_form.png').stat().st_size} bytes)",
        "Device logs (examples/.orvanta/logs/):",
        f"  network_capture.log  ({(checkout / 'examples/.orvanta/logs/network_capture.log').stat().st_size} bytes)",
        "Run log and test report:",
        "  examples/.orvanta/demo_run.log",
        "  examples/.orvanta/report.xml",
        "The simulated phone is stopped.",
    ]
    assert (checkout / "examples/.orvanta/screenshots/login_form.png").read_bytes().startswith(b"\x89PNG")
    run_log = (checkout / "examples/.orvanta/demo_run.log").read_text()
    assert "2 passed" in run_log and run_log in result.stdout
    assert guard.adb_processes(port) == []


def test_demo_exits_with_the_status_of_pytest(checkout):
    result, port = run_demo(checkout, "-k", "no_such_test")

    assert result.returncode == 5
    assert "The simulated phone is stopped." in result.stdout
    assert guard.adb_processes(port) == []
