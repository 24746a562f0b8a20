"""Fakes for the mobile API: a recording executor and device engine behind a real Mobile and FlowContext."""

import pytest


class FakeExecutor:
    """Runs a queue by recording its records as ("execute", records, {}) and clearing it, as a run
    without error does; `fail_with` makes the next run raise instead and leave the queue as it is."""

    engine_class = None  # set by the fake_executor_class fixture

    def __init__(self):
        self.calls = []
        self.adb = self.engine_class(calls=self.calls)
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
def fake_executor_class(executor_module, monkeypatch, recording_engine):
    """Makes every Mobile built in the test get a FakeExecutor, whose engine is a RecordingEngine sharing its
    `calls`; returns the class."""
    executor_class = type("FakeExecutor", (FakeExecutor,), {"engine_class": recording_engine})
    monkeypatch.setattr(executor_module, "RuntimeExecutor", executor_class)
    return executor_class


@pytest.fixture
def fake_mobile(fake_executor_class):
    """A real Mobile whose executor is a FakeExecutor (its engine: `fake_mobile._executor.adb`)."""
    from orvanta.api.mobile import Mobile

    return Mobile()
