"""Fakes for the mobile API: a recording device engine and executor behind a real Mobile and FlowContext."""

import pytest


class RecordingEngine:
    """Stands in for the device engine: records every call in `calls`, answers from `answers`.

    An answer may be a value or a callable that receives the call's arguments.
    """

    def __init__(self, calls):
        self.calls = calls
        self.answers = {}

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)

        def call(*args, **kwargs):
            self.calls.append((name, args, kwargs))
            answer = self.answers.get(name)
            return answer(*args, **kwargs) if callable(answer) else answer

        return call


class FakeExecutor:
    """Runs a queue by recording its records as ("execute", records, {}) and clearing it, as a run
    without error does; `fail_with` makes the next run raise instead and leave the queue as it is."""

    def __init__(self):
        self.calls = []
        self.adb = RecordingEngine(self.calls)
        self.fail_with = None

    def execute(self, context):
        self.calls.append(("execute", tuple(context.commands), {}))
        if self.fail_with is not None:
            error, self.fail_with = self.fail_with, None
            raise error
        context.clear()

    @property
    def flushes(self):
        return [call[1] for call in self.calls if call[0] == "execute"]


@pytest.fixture
def executor_module():
    """The module from which Mobile takes RuntimeExecutor."""
    import orvanta.runtime.executor

    return orvanta.runtime.executor


@pytest.fixture
def fake_executor_class(executor_module, monkeypatch):
    """Makes every Mobile built in the test get a FakeExecutor; returns the class."""
    monkeypatch.setattr(executor_module, "RuntimeExecutor", FakeExecutor)
    return FakeExecutor


@pytest.fixture
def fake_mobile(fake_executor_class):
    """A real Mobile whose executor is a FakeExecutor (its engine: `fake_mobile._executor.adb`)."""
    from orvanta.api.mobile import Mobile

    return Mobile()


@pytest.fixture
def fake_clock(monkeypatch):
    """Wall clock that only `time.sleep` moves; `sleeps` lists the pauses asked for."""

    class Clock:
        def __init__(self):
            self.now = 1000.0
            self.sleeps = []

        def time(self):
            return self.now

        def sleep(self, seconds):
            self.sleeps.append(seconds)
            self.now += seconds

    clock = Clock()
    monkeypatch.setattr("time.time", clock.time)
    monkeypatch.setattr("time.sleep", clock.sleep)
    return clock
