"""A new project from the installed `orvanta` program, checked and run against the simulated phone."""

import subprocess
import sys
from pathlib import Path

from devicesim import guard

ORVANTA = Path(sys.executable).with_name("orvanta")

# Put beside the generated project's tests: the simulated phone is instant, so the engine's fixed pauses and the
# polling waits (the failing run's 10-second visibility check) move a fake clock on instead of waiting.
FAKE_CLOCK = """
import time

import pytest


@pytest.fixture(autouse=True)
def fake_clock(monkeypatch):
    now = [time.time()]
    monkeypatch.setattr(time, "time", lambda: now[0])
    monkeypatch.setattr(time, "monotonic", lambda: now[0])
    monkeypatch.setattr(time, "sleep", lambda seconds: now.__setitem__(0, now[0] + seconds))
"""


def orvanta(cwd, *args):
    return subprocess.run([str(ORVANTA), *args], cwd=cwd, capture_output=True, text=True, timeout=240,
                          stdin=subprocess.DEVNULL)


def test_new_project_runs_its_sample_test_on_the_simulated_phone(sim, tmp_path):
    init = orvanta(tmp_path, "init", "demo-project")
    assert init.returncode == 0, init.stderr
    project = tmp_path / "demo-project"
    sample = (project / "tests/test_sample.py").read_bytes()
    (project / "conftest.py").write_text(FAKE_CLOCK)

    doctor = orvanta(project, "doctor")
    assert doctor.returncode == 0, doctor.stdout + doctor.stderr
    assert "  ok      device: emulator-5554\n" in doctor.stdout

    devices = orvanta(project, "devices")
    assert (devices.returncode, devices.stdout) == (0, "Attached devices (1):\n  emulator-5554  sdk_gphone64_x86_64\n")

    # A misspelt key: the run warns once, at its line of orvanta.yaml.
    config = project / "orvanta.yaml"
    config.write_text(config.read_text().replace("\ntimeout: 30\n", "\ntimout: 30\n"))
    passed = orvanta(project, "run")
    assert passed.returncode == 0, passed.stdout + passed.stderr
    output = passed.stdout + passed.stderr
    assert output.count("unknown key 'timout'") == 1
    assert "orvanta.yaml:24: ConfigKeyWarning: orvanta.yaml: unknown key 'timout' (did you mean 'timeout'?)" in output
    assert "tests/test_sample.py::test_google_search_sample PASSED" in passed.stdout
    assert (project / ".orvanta/screenshots/sample_test_success.png").read_bytes().startswith(b"\x89PNG")
    assert "am start -a android.intent.action.VIEW -d https://www.google.com" in sim.journal_commands()

    report = orvanta(project, "report")
    assert report.returncode == 0
    assert report.stdout.startswith("Last orvanta run: 1 tests: 1 passed, 0 failed, 0 errors, 0 skipped")
    assert "\n  sample_test_success.png\n" in report.stdout

    # Without the looked-for host name on the result page the same test fails (here in one xdist worker).
    sim.faults.no_github_result = True
    failed = orvanta(project, "run", "-n", "1", "-s")
    assert failed.returncode == 1, failed.stdout + failed.stderr
    assert "AssertionError: github.com not found" in failed.stdout
    assert orvanta(project, "report").stdout.startswith("Last orvanta run: 1 tests: 0 passed, 1 failed")

    assert (project / "tests/test_sample.py").read_bytes() == sample
    sim.close_clients()
    assert guard.adb_processes(sim.port) == []
