"""The package's loguru records carry the logging module's dotted name, so a user can silence or filter them by
name; a message that costs something to build is built only when a sink takes its level."""

import os
import re
import subprocess
import sys
import textwrap
import time
from pathlib import Path

import pytest
from loguru import logger

from orvanta import _common
from orvanta.runtime.device_runner import ADBRuntime

ROOT = Path(__file__).resolve().parents[2]


class CountedText:
    """A value whose text form counts how often it was asked for."""

    def __init__(self):
        self.asked = 0

    def __str__(self):
        self.asked += 1
        return "(540, 1200)"


@pytest.fixture
def engine(tmp_path):
    """An engine that holds a fresh dump and coordinates for 'Login' from it: find_coordinates answers from them
    and logs a debug line that shows them, without running adb."""
    runtime = ADBRuntime(log_path=str(tmp_path / "logs"))
    runtime._screen_mutated = False
    runtime._cached_xml = "<hierarchy />"
    runtime._last_dump_time = time.time()
    runtime._known_coords["Login"] = CountedText()
    return runtime


@pytest.fixture
def records():
    """Every record that reaches a DEBUG sink during the test, as (name, function, line, message)."""
    seen = []
    sink = logger.add(lambda m: seen.append((m.record["name"], m.record["function"], m.record["line"],
                                             m.record["message"])), level="DEBUG")
    yield seen
    logger.remove(sink)


@pytest.fixture
def only_sink(monkeypatch):
    """No loguru sink for the test (the default one neither), and a function that adds one at a level; the
    sinks of before are back afterwards."""
    monkeypatch.setattr(logger._core, "handlers", {})
    monkeypatch.setattr(logger._core, "min_level", float("inf"))
    return lambda level: logger.add(lambda m: None, level=level)


@pytest.fixture
def disabled():
    """disabled(name) runs logger.disable(name) for the test only."""
    names = []

    def disable(name):
        names.append(name)
        logger.disable(name)

    yield disable
    for name in names:
        logger.enable(name)


def log_from_both(engine):
    _common.log("info", "from the shared helpers")
    engine.find_coordinates("Login")


def test_records_carry_the_dotted_name_of_the_module_that_logs(engine, records):
    log_from_both(engine)
    assert records == [
        ("orvanta._common", "<native>", 0, "from the shared helpers"),
        ("orvanta.runtime.device_runner", "<native>", 0, "Locator coordinate cache hit for 'Login': (540, 1200)"),
    ]


@pytest.mark.parametrize("name, left", [
    ("orvanta", []),
    ("orvanta.runtime", ["orvanta._common"]),
    ("orvanta.runtime.device_runner", ["orvanta._common"]),
    ("orvanta._common", ["orvanta.runtime.device_runner"]),
    ("orvanta.runtime.device", ["orvanta._common", "orvanta.runtime.device_runner"]),
    ("test_log", ["orvanta._common", "orvanta.runtime.device_runner"]),
])
def test_disable_silences_the_named_part_of_the_package(engine, records, disabled, name, left):
    disabled(name)
    log_from_both(engine)
    assert [record[0] for record in records] == left


@pytest.mark.parametrize("sink, disable, expected", [
    (None, None, {"debug": False, "info": False, "error": False}),
    ("DEBUG", None, {"debug": True, "info": True, "error": True}),
    ("INFO", None, {"debug": False, "info": True, "error": True}),
    ("SUCCESS", None, {"info": False, "success": True, "warning": True}),
    ("ERROR", None, {"warning": False, "error": True}),
    ("DEBUG", "orvanta", {"debug": False, "error": False}),
    ("DEBUG", "orvanta._common", {"debug": False, "error": False}),
    ("DEBUG", "orvanta.runtime", {"debug": True, "error": True}),
])
def test_enabled_answers_for_the_sinks_and_names_of_the_moment(only_sink, disabled, sink, disable, expected):
    if sink is not None:
        only_sink(sink)
    if disable is not None:
        disabled(disable)
    assert {level: _common.log_enabled(level) for level in expected} == expected


def test_enabled_follows_sinks_added_and_removed(only_sink):
    assert not _common.log_enabled("info")
    sink = only_sink("INFO")
    assert _common.log_enabled("info") and not _common.log_enabled("debug")
    logger.remove(sink)
    assert not _common.log_enabled("error")


class RaisesWhenAsked:
    """A value whose truth and comparisons raise, as a state loguru never keeps would."""

    def __bool__(self):
        raise RuntimeError("not a loguru state")

    def __lt__(self, other):
        raise RuntimeError("not a loguru state")

    __gt__ = __lt__


@pytest.mark.parametrize("attribute, value", [
    ("activation_list", None),
    ("activation_list", [("orvanta",)]),
    ("activation_list", [1]),
    ("activation_list", [(None, False)]),
    ("activation_list", [("orvanta.", RaisesWhenAsked())]),
    ("enabled", None),
    ("handlers", RaisesWhenAsked()),
    ("min_level", RaisesWhenAsked()),
    ("min_level", "DEBUG"),
])
def test_enabled_answers_yes_when_loguru_state_is_a_surprise(only_sink, monkeypatch, attribute, value):
    # A name loguru has not met is decided by the activation list; every other shape is read first.
    only_sink("DEBUG")
    monkeypatch.setattr(logger._core, "enabled", {})
    monkeypatch.setattr(logger._core, attribute, value)
    assert _common.log_enabled("debug") is True


@pytest.mark.parametrize("sink, built", [(None, 0), ("INFO", 0), ("DEBUG", 1)])
def test_a_debug_message_is_built_only_when_a_sink_takes_debug(engine, only_sink, sink, built):
    if sink is not None:
        only_sink(sink)
    coords = engine._known_coords["Login"]
    assert engine.find_coordinates("Login") is coords
    assert coords.asked == built


def test_a_run_with_the_package_disabled_prints_nothing_of_it(tmp_path):
    # A whole test run on the simulated phone, loguru's output on the terminal (-s). At its end the test enables
    # the package again and taps once more, to show what the disable silenced.
    (tmp_path / "conftest.py").write_text('from loguru import logger\n\nlogger.disable("orvanta")\n')
    (tmp_path / "test_phone.py").write_text(textwrap.dedent("""
        import sys

        from loguru import logger


        def test_login(mobile):
            mobile.launch_app("com.orvanta.sample").fill("Username", "ada").tap("Login").execute()
            assert mobile.is_visible("Password")
            print("--- enabled ---", file=sys.stderr, flush=True)
            logger.enable("orvanta")
            mobile.tap("Password").execute()
    """))
    result = subprocess.run([sys.executable, "-m", "pytest", "-s", "-q", "-p", "no:cacheprovider",
                             "-p", "devicesim.fixtures", "test_phone.py"],
                            cwd=tmp_path, env=dict(os.environ, PYTHONPATH=str(ROOT)), capture_output=True,
                            text=True, timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    silenced, enabled = result.stderr.split("--- enabled ---\n")
    # No record at all (the default format: "time | LEVEL | name:function:line - message"), nothing of orvanta.
    assert not re.search(r"\| (DEBUG|INFO|SUCCESS|WARNING|ERROR) +\|", silenced), silenced
    assert "orvanta" not in silenced + result.stdout, result.stdout + silenced
    assert "| orvanta.runtime.device_runner:<native>:0 - Tapped on 'Password'\n" in enabled
    assert "| orvanta.runtime.executor:<native>:0 - Automation session ended.\n" in enabled
