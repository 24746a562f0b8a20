"""Fixtures shared by the device information, management, capture, media and location tests."""

import os
import threading
import time

import pytest
from loguru import logger


@pytest.fixture
def logs():
    """Every loguru message as (level, message), in order."""
    records = []
    handler = logger.add(lambda m: records.append((m.record["level"].name, m.record["message"])), level="DEBUG",
                         format="{message}")
    yield records
    logger.remove(handler)


class FakeClock:
    """time.sleep records its pauses and returns at once; time.monotonic moves on with every pause and,
    when `tick` is set, by `tick` on every reading, so time-outs run out without waiting."""

    def __init__(self):
        self.now = 1000.0
        self.tick = 0.0
        self.sleeps = []
        self.on_sleep = None

    def sleep(self, seconds):
        self.sleeps.append(seconds)
        self.now += seconds
        if self.on_sleep is not None:
            self.on_sleep(seconds)

    def monotonic(self):
        self.now += self.tick
        return self.now


@pytest.fixture
def clock(monkeypatch):
    fake = FakeClock()
    monkeypatch.setattr(time, "sleep", fake.sleep)
    monkeypatch.setattr(time, "monotonic", fake.monotonic)
    return fake


def wait_until(condition, seconds=10.0):
    """Real-time polling for something another process does (not one of the engine's pauses)."""
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        if condition():
            return True
        threading.Event().wait(0.02)  # time.sleep may be faked by the test
    return condition()


def pid_gone(pid):
    """True when no process with this id exists, not even as a zombie waiting to be reaped."""
    return not os.path.exists(f"/proc/{pid}")
