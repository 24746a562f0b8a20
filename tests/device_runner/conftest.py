"""Fixtures of the device engine's unit tests: a fake clock and an engine on a scripted adb runner."""

import time

import pytest

from engine_fakes import LOGIN, FakeAdb, FakeClock
from orvanta.runtime.device_runner import ADBRuntime


@pytest.fixture
def clock(monkeypatch):
    fake = FakeClock()
    monkeypatch.setattr(time, "time", fake.time)
    monkeypatch.setattr(time, "monotonic", fake.monotonic)
    monkeypatch.setattr(time, "sleep", fake.sleep)
    return fake


@pytest.fixture
def engine(tmp_path, clock):
    """An engine whose adb runs go to a FakeAdb (engine.adb) showing the login screen."""
    runtime = ADBRuntime(log_path=str(tmp_path / "logs"))
    runtime.adb = FakeAdb(clock, LOGIN)
    runtime._run_adb = runtime.adb
    return runtime
