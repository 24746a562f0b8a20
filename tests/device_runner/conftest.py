"""Fixtures of the device engine's suites: an engine on a scripted adb runner (unit tests), an engine on the
simulated phone (end-to-end tests) and a private temporary folder. Time: the shared `fake_clock`."""

import tempfile
import time

import pytest

from engine_fakes import LOGIN, FakeAdb
from orvanta.runtime.device_runner import ADBRuntime


@pytest.fixture
def engine(tmp_path, fake_clock):
    """An engine whose adb runs go to a FakeAdb (engine.adb) showing the login screen."""
    runtime = ADBRuntime(log_path=str(tmp_path / "logs"))
    runtime.adb = FakeAdb(fake_clock, LOGIN)
    runtime._run_adb = runtime.adb
    return runtime


@pytest.fixture
def phone(sim, tmp_path, monkeypatch):
    """An engine driving the simulated phone (login screen in front) through the real adb client; the
    engine's fixed pauses are recorded in `phone.pauses` instead of slept."""
    pauses = []
    monkeypatch.setattr(time, "sleep", pauses.append)
    engine = ADBRuntime(serial=sim.serial, log_path=str(tmp_path / "logs"))
    engine.pauses = pauses
    return engine


@pytest.fixture
def temp_dir(tmp_path, monkeypatch):
    """The system's temporary folder, private to the test."""
    folder = tmp_path / "tmp"
    folder.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(folder))
    return folder
