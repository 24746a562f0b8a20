"""Desktop mirror: stand-in programs in place of scrcpy that stay alive, fail at once or ignore SIGTERM."""

import os
import stat
import sys
import textwrap

import pytest

from device_ops_support import pid_gone, wait_until
from orvanta.runtime.device_runner import ADBRuntime

pytestmark = pytest.mark.skipif(sys.platform == "win32", reason="POSIX stand-in programs")

TITLE_ARGS = ["--window-title", "Orvanta Live Mirror", "--always-on-top", "--stay-awake"]


def program(path, body):
    """An executable Python script at `path`."""
    path.write_text(f"#!{sys.executable}\n" + textwrap.dedent(body))
    path.chmod(path.stat().st_mode | stat.S_IXUSR)
    return path


@pytest.fixture
def argv_file(tmp_path):
    return tmp_path / "argv.txt"


@pytest.fixture
def staying(tmp_path, argv_file):
    """Writes its arguments, then runs until it is terminated."""
    return program(tmp_path / "scrcpy-alive", f"""
        import sys, time
        open({str(argv_file)!r}, "w").write("\\n".join(sys.argv[1:]))
        sys.stderr.write("INFO: mirroring\\n" * 5000)  # more than a pipe holds
        sys.stderr.flush()
        open({str(argv_file)!r} + ".drained", "w").close()
        time.sleep(300)
    """)


@pytest.fixture
def stubborn(tmp_path):
    """Ignores the terminate request."""
    return program(tmp_path / "scrcpy-stubborn", f"""
        import signal, time
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        open({str(tmp_path / "ready")!r}, "w").close()
        time.sleep(300)
    """)


@pytest.fixture
def engines(tmp_path):
    made = []

    def make(scrcpy_path, serial="emulator-5554"):
        engine = ADBRuntime(serial=serial, scrcpy_path=None if scrcpy_path is None else str(scrcpy_path),
                            log_path=str(tmp_path / "logs"))
        made.append(engine)
        return engine

    yield make
    for engine in made:  # never leave a mirror behind, whatever the test did
        proc = engine._mirror_proc
        if proc is not None:
            proc.kill()


def test_mirror_runs_until_stopped_and_leaves_no_process(engines, staying, argv_file, fake_clock, logs):
    engine = engines(staying)
    assert engine.start_mirroring() is None
    proc = engine._mirror_proc
    assert proc.poll() is None
    assert fake_clock.sleeps == [1.0]
    assert wait_until(argv_file.exists)
    wait_until(lambda: argv_file.read_text().endswith("emulator-5554"))
    assert argv_file.read_text().split("\n") == TITLE_ARGS + ["-s", "emulator-5554"]
    assert logs == [("INFO", f"Launching live desktop mirror via: {staying}"),
                    ("SUCCESS", "scrcpy launched successfully.")]
    # A running mirror's error output is read away, so a chatty mirror never blocks on it.
    assert wait_until(lambda: os.path.exists(f"{argv_file}.drained"))

    logs.clear()
    engine.stop_mirroring()
    assert engine._mirror_proc is None
    assert logs == [("INFO", "Closing live mirror...")]
    assert proc.returncode is not None
    assert wait_until(lambda: pid_gone(proc.pid))

    engine.stop_mirroring()  # a second stop does nothing
    assert logs == [("INFO", "Closing live mirror...")]


def test_without_serial_the_command_line_has_no_device_option(engines, staying, argv_file, fake_clock):
    engine = engines(staying, serial=None)
    engine.start_mirroring()
    assert wait_until(lambda: argv_file.exists() and argv_file.read_text().endswith("--stay-awake"))
    assert argv_file.read_text().split("\n") == TITLE_ARGS
    engine.stop_mirroring()


@pytest.mark.parametrize("error_text, logged", [
    ("ERROR: Could not find any ADB device\n", "scrcpy failed to start: ERROR: Could not find any ADB device"),
    ("", "scrcpy failed to start: "),
])
def test_mirror_that_exits_at_once_is_reported_with_its_error_output(engines, tmp_path, fake_clock, logs, error_text,
                                                                    logged):
    failing = program(tmp_path / "scrcpy-fails", f"""
        import sys
        sys.stderr.write({error_text!r})
        sys.exit(1)
    """)
    engine = engines(failing)
    # The pause after the start is where a failing mirror ends.
    fake_clock.on_sleep = lambda seconds: wait_until(lambda: engine._mirror_proc.poll() is not None)
    engine.start_mirroring()
    assert engine._mirror_proc is None
    assert logs[-1] == ("ERROR", logged)


def test_configured_scrcpy_that_does_not_exist_starts_nothing(engines, tmp_path, fake_clock, logs):
    missing = tmp_path / "no" / "scrcpy"
    engine = engines(missing)
    marker = object()
    engine._mirror_proc = marker
    engine.start_mirroring()
    assert engine._mirror_proc is marker
    assert fake_clock.sleeps == []
    assert logs == [("INFO", f"Launching live desktop mirror via: {missing}"),
                    ("ERROR", f"scrcpy executable not found at: {missing}")]
    engine._mirror_proc = None


@pytest.mark.parametrize("case", ["not executable", "bare name not on the search path"])
def test_scrcpy_that_cannot_be_started_logs_and_raises_nothing(engines, tmp_path, monkeypatch, fake_clock, logs, case):
    if case == "not executable":
        path = tmp_path / "scrcpy-plain"
        path.write_text("not a program")
        engine, shown, error = engines(path), str(path), f"[Errno 13] Permission denied: '{path}'"
    else:
        monkeypatch.setenv("PATH", str(tmp_path))
        engine, shown, error = engines(None), "scrcpy", "[Errno 2] No such file or directory: 'scrcpy'"
        assert engine.scrcpy_bin == "scrcpy"
    engine.start_mirroring()
    assert engine._mirror_proc is None
    assert logs[-2:] == [("ERROR", f"Error starting mirroring: {error}"),
                         ("WARNING", f"Ensure '{shown}' is installed and accessible.")]


def test_stop_kills_a_mirror_that_ignores_terminate(engines, stubborn, tmp_path, fake_clock, logs):
    engine = engines(stubborn)
    engine.start_mirroring()
    proc = engine._mirror_proc
    assert wait_until((tmp_path / "ready").exists)
    fake_clock.tick = 0.25  # the 2-second wait runs out on the fake fake_clock, not in real time
    logs.clear()
    engine.stop_mirroring()
    assert engine._mirror_proc is None
    assert logs[0] == ("INFO", "Closing live mirror...")
    level, message = logs[1]
    assert level == "DEBUG"
    assert message.startswith("Error closing mirror process: ") and "timed out after 2 seconds" in message
    assert wait_until(lambda: pid_gone(proc.pid))


def test_second_start_replaces_the_first_mirror_without_stopping_it(engines, staying, fake_clock):
    engine = engines(staying)
    engine.start_mirroring()
    first = engine._mirror_proc
    engine.start_mirroring()
    second = engine._mirror_proc
    assert first is not second
    engine.stop_mirroring()
    assert second.poll() is not None
    assert first.poll() is None  # the first window stays open
    first.terminate()
    assert first.wait(timeout=10) is not None


def test_windows_stop_ends_the_process_tree_with_taskkill(engines, staying, tmp_path, monkeypatch, fake_clock, logs):
    record = tmp_path / "taskkill.txt"
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    program(bin_dir / "taskkill", f"""
        import os, signal, sys
        open({str(record)!r}, "w").write(" ".join(sys.argv[1:]))
        os.kill(int(sys.argv[-1]), signal.SIGKILL)
    """)
    monkeypatch.setenv("PATH", f"{bin_dir}{os.pathsep}{os.environ['PATH']}")
    engine = engines(staying)
    engine.start_mirroring()
    proc = engine._mirror_proc
    engine.is_windows = True
    engine.stop_mirroring()
    assert record.read_text() == f"/F /T /PID {proc.pid}"
    assert engine._mirror_proc is None
    assert wait_until(lambda: pid_gone(proc.pid))
