"""An engine on the simulated phone, for the end-to-end suites of this folder."""

import time

import pytest

from orvanta.runtime.device_runner import ADBRuntime


@pytest.fixture
def phone(sim, tmp_path, monkeypatch):
    """An engine driving the simulated phone (login screen in front) through the real adb client; the
    engine's fixed pauses are recorded in `phone.pauses` instead of slept."""
    pauses = []
    monkeypatch.setattr(time, "sleep", pauses.append)
    engine = ADBRuntime(serial=sim.serial, log_path=str(tmp_path / "logs"))
    engine.pauses = pauses
    return engine
