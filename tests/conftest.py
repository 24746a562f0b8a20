import time

import pytest
from loguru import logger

# The simulated device's fixtures (sim, project_dir, recording_adb, ...), the Tk harness (xdisplay,
# tk_env, tk_root, dialogs) and the loopback HTTP stand-ins (stand_in, refused_url) for every suite.
pytest_plugins = ["devicesim.fixtures", "tests.tk_harness", "tests.stand_in_http"]


@pytest.fixture
def logs():
    """(level, message) of every loguru record made during the test, in order."""
    records = []
    sink = logger.add(lambda m: records.append((m.record["level"].name, m.record["message"])), level="DEBUG")
    yield records
    logger.remove(sink)


class FakeClock:
    """time.sleep records its pauses, moves the clock on and returns at once. With `tick` set, every
    monotonic reading also moves it on, so time-outs counted on it run out without waiting; `on_sleep`
    is called with each pause (to let another process catch up)."""

    def __init__(self):
        self.now = 1_700_000_000.0
        self.sleeps = []
        self.tick = 0.0
        self.on_sleep = None

    def advance(self, seconds):
        self.now += seconds

    def sleep(self, seconds):
        self.sleeps.append(seconds)
        self.now += seconds
        if self.on_sleep is not None:
            self.on_sleep(seconds)

    def time(self):
        return self.now

    def monotonic(self):
        self.now += self.tick
        return self.now


@pytest.fixture
def fake_clock(monkeypatch):
    """A FakeClock installed as time.time, time.monotonic and time.sleep for the whole test."""
    clock = FakeClock()
    monkeypatch.setattr(time, "time", clock.time)
    monkeypatch.setattr(time, "monotonic", clock.monotonic)
    monkeypatch.setattr(time, "sleep", clock.sleep)
    return clock


@pytest.fixture
def agent_env(monkeypatch):
    """No VELMORA_AGENT_* variable from the outside; `agent_env(NAME=value, ...)` sets some (a value of None
    removes the variable)."""
    import os

    for name in list(os.environ):
        if name.startswith("VELMORA_AGENT_"):
            monkeypatch.delenv(name)

    def set_variables(**variables):
        for name, value in variables.items():
            if value is None:
                monkeypatch.delenv("VELMORA_AGENT_" + name, raising=False)
            else:
                monkeypatch.setenv("VELMORA_AGENT_" + name, value)

    return set_variables
