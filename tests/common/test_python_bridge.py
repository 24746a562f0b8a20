import subprocess
import sys

import pytest
from loguru import logger

import orvanta
import orvanta.errors as errors
from orvanta import _common


@pytest.fixture
def log_records():
    records = []
    sink = logger.add(lambda message: records.append(message.record), level="DEBUG", format="{message}")
    yield records
    logger.remove(sink)


def test_log_levels_pass_the_message_unformatted(log_records):
    for level in ["debug", "info", "success", "warning", "error"]:
        _common.log(level, "text with {braces} and {0}")
    assert [(r["level"].name, r["message"]) for r in log_records] == [
        (level.upper(), "text with {braces} and {0}") for level in ["debug", "info", "success", "warning", "error"]
    ]


def test_clock_goes_through_the_time_module_at_call_time(monkeypatch):
    import time

    slept = []
    monkeypatch.setattr(time, "sleep", slept.append)
    monkeypatch.setattr(time, "time", lambda: 1234.5)
    monkeypatch.setattr(time, "monotonic", lambda: 42.0)
    _common.sleep(0.35)
    assert slept == [0.35]
    assert (_common.time(), _common.monotonic()) == (1234.5, 42.0)


@pytest.mark.parametrize(
    "cls", [errors.OrvantaError, errors.WaitTimeoutError, errors.VisualDifferenceError, errors.RestCallerError]
)
def test_error_classes_carry_one_message(cls):
    with pytest.raises(cls) as caught:
        raise cls("the whole message")
    assert str(caught.value) == "the whole message"
    assert caught.value.args == ("the whole message",)
    assert not issubclass(cls, OSError)


def test_error_base_accepts_subclasses_with_own_fields():
    class Collected(errors.OrvantaError):
        def __init__(self, failures):
            self.failures = failures
            super().__init__(f"{len(failures)} failures")

    error = Collected(["a", "b"])
    assert (str(error), error.failures) == ("2 failures", ["a", "b"])


def test_console_script_help():
    result = subprocess.run([sys.executable, "-m", "orvanta.cli", "--help"], capture_output=True, text=True)
    assert result.returncode == 0
    assert "init" in result.stdout and "studio" in result.stdout
    assert orvanta.BOILERPLATE_DIR.name == "boilerplate"
