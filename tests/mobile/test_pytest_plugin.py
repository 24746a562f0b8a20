"""The `mobile` fixture, seen from whole pytest runs in a separate process on a recording fake executor."""

import os
import re
import subprocess
import sys
import textwrap

import pytest

# Installed by the inner run's conftest: an executor that writes what happens to it into events.txt.
FAKE_EXECUTOR = '''
import orvanta.runtime.executor as executor_module


def event(text):
    with open("events.txt", "a") as log:
        log.write(text + "\\n")


class Executor:
    def __init__(self):
        event("init")
        self.adb = None

    def start_session(self):
        event("start_session")

    def stop_session(self):
        event("stop_session")

    def execute(self, context):
        records = [f"{type(r).__name__}({', '.join(map(repr, vars(r).values()))})" for r in context.commands]
        event("execute " + " ".join(records))
        for record in context.commands:
            if getattr(record, "target", None) == "explode":
                raise RuntimeError("device refused")
        context.clear()


executor_module.RuntimeExecutor = Executor

# No device stands behind the fake: the session's device check has nothing to look for.
import orvanta.cli

orvanta.cli.session_problem = lambda: None
'''


def run_pytest(folder, tests, conftest=FAKE_EXECUTOR, env=None):
    if conftest is not None:
        (folder / "conftest.py").write_text(conftest)
    (folder / "test_inner.py").write_text(textwrap.dedent(tests))
    result = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p", "no:randomly", "test_inner.py"],
        cwd=folder, capture_output=True, text=True, timeout=120, env=env,
    )
    events_file = folder / "events.txt"
    events = events_file.read_text().splitlines() if events_file.exists() else []
    return result, events


def summary(result):
    return result.stdout.strip().splitlines()[-1]


def test_one_session_for_the_run_and_a_flush_at_the_end_of_each_test(tmp_path):
    result, events = run_pytest(tmp_path, """
        def test_first(mobile):
            mobile.tap("A").screenshot("first")

        def test_second(mobile):
            mobile.execute()
            mobile.tap("B").screenshot("second")

        def test_nothing_queued(mobile):
            pass
    """)
    assert "3 passed" in summary(result), result.stdout
    assert events == [
        "init",
        "start_session",
        "execute TapCommand('A') ScreenshotCommand('first')",
        "execute ",
        "execute TapCommand('B') ScreenshotCommand('second')",
        "execute ",
        "stop_session",
    ]


@pytest.mark.parametrize(
    "failing_test, outcome",
    [
        ("mobile.tap('left over'); assert False", "1 failed, 1 passed"),
        ("mobile.tap('left over').tap('explode'); mobile.execute()", "1 failed, 1 passed"),
        ("import pytest; mobile.tap('left over'); pytest.skip('not today')", "1 passed, 1 skipped"),
        ("mobile.tap('left over').tap('explode')", "1 failed, 1 passed"),
    ],
    ids=["assertion", "failed-flush-in-test", "skip", "failed-final-flush"],
)
def test_a_failing_test_leaves_no_records_for_the_next(tmp_path, failing_test, outcome):
    result, events = run_pytest(tmp_path, f"""
        def test_failing(mobile):
            {failing_test}

        def test_next(mobile):
            assert mobile._context.commands == []
            mobile.tap("next")
    """)
    assert outcome in summary(result), result.stdout
    assert events[-2:] == ["execute TapCommand('next')", "stop_session"]
    assert events.count("start_session") == 1
    # The failing test's records ran at most inside the flush that failed, never after it.
    assert [line for line in events if "left over" in line and "explode" not in line] == []


def test_a_run_that_does_not_use_mobile_needs_no_configuration_or_framework_import(tmp_path):
    result, events = run_pytest(tmp_path, """
        import sys

        def test_plain():
            assert "orvanta.api.mobile" not in sys.modules
            assert "orvanta.runtime.executor" not in sys.modules
    """, conftest=None)
    assert "1 passed" in summary(result), result.stdout + result.stderr
    assert events == []


def test_screenshots_of_every_test_of_a_run_remain_on_the_simulated_phone(project_dir, sim):
    old_shot = project_dir / ".orvanta" / "screenshots" / "from_an_earlier_run.png"
    old_shot.parent.mkdir(parents=True)
    old_shot.write_bytes(b"old")
    # The engine's fixed pauses are skipped: the simulated phone answers at once.
    no_pauses = "import time\ntime.sleep = lambda seconds: None\n"
    result, _ = run_pytest(project_dir, """
        def test_login(mobile):
            mobile.launch_app("com.orvanta.sample").fill("Username", "alice").fill("Password", "pw")
            mobile.tap("Login").screenshot("after_login")

        def test_settings(mobile):
            mobile.tap("Settings").screenshot("settings")
            mobile.execute()
            mobile.press_back().take_screenshot("back_home")
    """, conftest=no_pauses)

    assert "2 passed" in summary(result), result.stdout + result.stderr
    shots = project_dir / ".orvanta" / "screenshots"
    assert sorted(path.name for path in shots.iterdir()) == ["after_login.png", "back_home.png", "settings.png"]
    for path in shots.iterdir():
        assert path.read_bytes().startswith(b"\x89PNG")
    assert sim.device().screen == "home"


def without_adb_on_path(sim, project_dir, tmp_path):
    (tmp_path / "empty").mkdir()
    return dict(os.environ, PATH=str(tmp_path / "empty"))


def set_config(project_dir, old, new):
    path = project_dir / "orvanta.yaml"
    path.write_text(path.read_text().replace(old, new))


# What stops the run, and the lines of `orvanta doctor` it shows.
FIRST_RUN = [
    ("adb not on PATH", without_adb_on_path,
     ["orvanta: adb: adb not found", "fix: install the Android SDK platform-tools ("]),
    ("adb path wrong", lambda sim, d, t: set_config(d, "adb_path: ''", "adb_path: '/no/such/adb'"),
     ["orvanta: adb: /no/such/adb not found", "fix: install the Android SDK platform-tools ("]),
    ("no device", lambda sim, d, t: sim.remove_device(sim.serial),
     ["orvanta: device: no device is attached", "fix: connect a phone with USB debugging on"]),
    ("other device configured", lambda sim, d, t: set_config(d, "emulator-5554", "emulator-9999"),
     ["orvanta: device: the configured device emulator-9999 is not attached (attached: emulator-5554)",
      "fix: attach that device, or change devices[0].udid in orvanta.yaml"]),
]


@pytest.mark.parametrize("breaks, lines", [row[1:] for row in FIRST_RUN], ids=[row[0] for row in FIRST_RUN])
def test_a_run_that_cannot_reach_its_device_stops_at_its_start_with_the_doctors_words(
        sim, project_dir, tmp_path, breaks, lines):
    env = breaks(sim, project_dir, tmp_path)
    result, _ = run_pytest(project_dir, """
        def test_first(mobile):
            mobile.tap("Login").execute()

        def test_second(mobile):
            pass
    """, conftest=None, env=env)
    output = result.stdout.splitlines()
    assert result.returncode != 0
    for line in lines:
        assert any(text.startswith(line) for text in output), result.stdout
    assert "(`orvanta doctor` checks the whole set-up)" in output
    assert re.fullmatch(r"1 error in [\d.]+s", summary(result)), result.stdout  # the second test never ran
    assert "Interrupted: orvanta: " in result.stdout and "Traceback" not in result.stdout
    assert "FileNotFoundError" not in result.stdout


def test_a_failed_assertion_on_a_query_names_the_method(sim, project_dir):
    result, _ = run_pytest(project_dir, """
        def test_search(mobile):
            assert mobile.is_visible("github.com", timeout=0)
    """, conftest=None)
    assert "1 failed" in summary(result), result.stdout
    assert re.search(r"where False = <bound method Mobile\.is_visible of <orvanta\.api\.mobile\.Mobile object "
                     r"at 0x[0-9a-f]+>>\('github\.com', timeout=0\)", result.stdout), result.stdout
    assert "nb_bound_method" not in result.stdout


def test_a_phone_unplugged_in_a_test_fails_that_test_and_the_next_saying_so(sim, project_dir):
    sim.faults.unplug_on = "input swipe"  # the cable goes as the swipe starts
    result, _ = run_pytest(project_dir, """
        def test_login(mobile):
            mobile.fill("Username", "ada").swipe(500, 1500, 500, 500).tap("Login")

        def test_next(mobile):
            mobile.press_back()
    """, conftest=None)
    assert "2 failed" in summary(result), result.stdout
    errors = [line.split("E   ", 1)[1].strip() for line in result.stdout.splitlines() if line.startswith("E   ")]
    gone = ("orvanta.errors.DeviceUnreachableError: Device emulator-5554 is not attached (adb does not find it): "
            "`adb -s emulator-5554 shell ")
    assert len(errors) == 2, result.stdout
    assert errors[0].startswith(gone) and errors[0].endswith("` failed: error: device 'emulator-5554' not found")
    assert errors[1] == gone + "input keyevent 4` failed: error: device 'emulator-5554' not found"


def test_a_run_on_an_adb_server_that_never_answers_stops_at_its_start_saying_so(project_dir, silent_adb_server):
    result, _ = run_pytest(project_dir, """
        def test_first(mobile):
            mobile.tap("Login")
    """, conftest="import orvanta.devices.manager as manager\nmanager.ADB_TIMEOUT = 0.5\n")
    assert result.returncode != 0
    assert ("orvanta: device: adb did not answer within 0.5 s: `adb devices -l` was stopped (adb's server may hang: "
            "`adb kill-server` ends it)") in result.stdout.splitlines(), result.stdout
    assert re.fullmatch(r"1 error in [\d.]+s", summary(result)), result.stdout


def test_a_projects_own_mobile_fixture_is_left_alone(tmp_path):
    result, events = run_pytest(tmp_path, """
        import pytest

        @pytest.fixture
        def mobile():
            return "not the framework's"

        def test_own(mobile):
            assert mobile == "not the framework's"
    """)
    assert "1 passed" in summary(result), result.stdout
    assert events == []
