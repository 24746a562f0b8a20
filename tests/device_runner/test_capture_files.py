"""Log and network capture against a stand-in adb program: what the capture files hold and how they are read."""

import json
import os
import signal
import stat
import subprocess
import sys
import textwrap
import threading

import pytest

from device_ops_support import pid_gone, wait_until
from orvanta.runtime.device_runner import ADBRuntime, ChildProcess

pytestmark = pytest.mark.skipif(sys.platform == "win32", reason="POSIX stand-in program")

NETWORK_TAGS = ["OkHttp:I", "Retrofit:I", "Volley:I", "chromium:I", "*:S"]


@pytest.fixture
def fake_adb(tmp_path, monkeypatch):
    """An adb stand-in: records its arguments; `logcat -d ...` prints $FAKE_DUMP (or $FAKE_CRASH for the
    crash buffer); a streaming `logcat` writes the bytes of $FAKE_FEED to stdout and $FAKE_FEED_ERR to
    stderr, then runs until it is terminated."""
    calls = tmp_path / "calls.jsonl"
    script = tmp_path / "adb"
    script.write_text(f"#!{sys.executable}\n" + textwrap.dedent(f"""
        import json, os, sys, time
        args = sys.argv[1:]
        with open({str(calls)!r}, "a") as f:
            f.write(json.dumps(args) + "\\n")
        if args[:1] == ["-s"]:
            args = args[2:]
        if args == ["logcat", "-c"]:
            sys.exit(0)
        if "-d" in args:
            crash = "crash" in args
            sys.stdout.write(os.environ.get("FAKE_CRASH" if crash else "FAKE_DUMP", ""))
            sys.exit(0)
        sys.stdout.buffer.write(os.fsencode(os.environ.get("FAKE_FEED", "")))
        sys.stdout.flush()
        sys.stderr.buffer.write(os.fsencode(os.environ.get("FAKE_FEED_ERR", "")))
        sys.stderr.flush()
        open({str(tmp_path / "fed")!r} + str(os.getpid()), "w").close()
        time.sleep(300)
    """))
    script.chmod(script.stat().st_mode | stat.S_IXUSR)

    class Adb:
        path = str(script)

        def calls(self):
            return [json.loads(line) for line in calls.read_text().splitlines()] if calls.exists() else []

        def feed(self, data: bytes, err: bytes = b""):
            monkeypatch.setenv("FAKE_FEED", os.fsdecode(data))
            monkeypatch.setenv("FAKE_FEED_ERR", os.fsdecode(err))

        def fed(self, proc):
            return wait_until(lambda: (tmp_path / f"fed{proc.pid}").exists())

    return Adb()


@pytest.fixture
def engine(tmp_path, fake_adb):
    runtime = ADBRuntime(serial="emulator-5554", adb_path=fake_adb.path, log_path=str(tmp_path / "logs"))
    yield runtime
    for name in ("_log_proc", "_network_proc"):
        proc = getattr(runtime, name)
        if proc is not None:
            proc.kill()
            proc.wait()


def test_general_capture_writes_both_streams_and_stop_deletes_its_file(engine, fake_adb, logs):
    fake_adb.feed(b"I/Tag: first line\n", b"E/Tag: on stderr\n")
    assert engine.start_log_capture() is True
    proc = engine._log_proc
    assert isinstance(proc, ChildProcess)
    assert fake_adb.fed(proc)
    assert fake_adb.calls() == [["-s", "emulator-5554", "logcat", "-c"],
                                ["-s", "emulator-5554", "logcat", "*:V"]]
    assert proc.args == [fake_adb.path, "-s", "emulator-5554", "logcat", "*:V"]
    log_file = engine._log_file
    assert open(log_file, "rb").read() == b"I/Tag: first line\nE/Tag: on stderr\n"
    assert engine.get_logs() == ["I/Tag: first line", "E/Tag: on stderr"]

    engine.stop_log_capture()
    assert engine._log_proc is None
    assert not os.path.exists(log_file)
    assert logs == [("INFO", "Starting background logcat capture..."), ("INFO", "Stopping background logcat capture.")]
    assert wait_until(lambda: pid_gone(proc.pid))
    assert proc.returncode is not None


def test_a_capture_whose_command_holds_nul_starts_nothing(engine, fake_adb):
    engine._run_adb = lambda args: None  # the `logcat -c` before the start
    engine.cmd_prefix = [fake_adb.path, "-s", "emulator-5554\0"]
    with pytest.raises(ValueError, match="^embedded null byte$"):
        engine.start_log_capture()
    assert engine._log_proc is None
    assert fake_adb.calls() == []


@pytest.mark.parametrize("timeout", [float("inf"), 1e300, 2.0 ** 63])
def test_a_wait_with_a_limit_beyond_any_clock_waits_for_the_end(engine, fake_adb, timeout):
    # Popen.wait waits on such a limit: the child here runs until it is killed a moment later.
    assert engine.start_log_capture() is True
    proc = engine._log_proc
    assert fake_adb.fed(proc)
    killer = threading.Timer(0.2, proc.kill)
    killer.start()
    try:
        assert proc.wait(timeout=timeout) == -signal.SIGKILL
    finally:
        killer.cancel()


def test_a_wait_with_a_nan_limit_is_refused(engine, fake_adb):
    assert engine.start_log_capture() is True
    proc = engine._log_proc
    with pytest.raises(ValueError, match=r"^Invalid value NaN \(not a number\)$"):
        proc.wait(timeout=float("nan"))
    assert proc.poll() is None


def test_child_handle_type_is_there_before_any_child_starts():
    # A fresh interpreter, where no engine has started a child yet.
    code = "import orvanta.runtime.device_runner as m; print(isinstance(m.ChildProcess, type), m.ChildProcess.__module__)"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert out.split() == ["True", "orvanta.runtime.device_runner"]


@pytest.mark.parametrize("content, filters, expected", [
    (b"  a OkHttp line  \r\nplain\rlast", None, ["a OkHttp line", "plain", "last"]),
    (b"a OkHttp line\nplain\n", [], ["a OkHttp line", "plain"]),
    (b"a OkHttp line\nplain\n", ["okhttp"], ["a OkHttp line"]),
    (b"a OkHttp line\nplain\n", ["PLAIN", "okhttp"], ["a OkHttp line", "plain"]),
    (b"a OkHttp line\n\nplain\n", [""], ["a OkHttp line", "", "plain"]),
    (b"\xc3\x9cBER cut \xe2\x82\nbinary \xff\xfe tail\n", None, ["\u00dcBER cut", "binary  tail"]),
    (b"\xc3\x9cBER \xe2\x82\n", ["\u00fcber"], ["\u00dcBER"]),
])
def test_get_logs_reads_the_capture_file(engine, content, filters, expected):
    os.makedirs(os.path.dirname(engine._log_file), exist_ok=True)
    with open(engine._log_file, "wb") as f:
        f.write(content)
    assert engine.get_logs(filters) == expected
    assert engine.get_logs(filters=filters) == expected


def test_get_logs_without_capture_file_uses_a_one_shot_dump(engine, fake_adb, monkeypatch):
    monkeypatch.setenv("FAKE_DUMP", "one\n  two  \n")
    assert engine.get_logs() == ["one", "two", ""]
    assert fake_adb.calls()[-1] == ["-s", "emulator-5554", "logcat", "-d"]
    monkeypatch.setenv("FAKE_DUMP", "")
    assert engine.get_logs() == [""]
    assert engine.get_logs(["x"]) == []


def test_restart_stops_the_first_child_and_starts_an_empty_file(engine, fake_adb, logs):
    fake_adb.feed(b"old line\n")
    engine.start_log_capture()
    first = engine._log_proc
    assert fake_adb.fed(first)
    fake_adb.feed(b"")
    engine.start_log_capture()
    second = engine._log_proc
    assert fake_adb.fed(second)
    assert second is not first
    assert open(engine._log_file, "rb").read() == b""
    assert logs == [("INFO", "Starting background logcat capture..."),
                    ("INFO", "Starting background logcat capture..."),
                    ("INFO", "Stopping background logcat capture.")]
    assert wait_until(lambda: pid_gone(first.pid))
    assert second.poll() is None


def test_custom_path_capture_in_a_new_folder_is_kept_and_not_read(engine, fake_adb, tmp_path, monkeypatch):
    custom = tmp_path / "new" / "deeper" / "mine.log"
    fake_adb.feed(b"captured\n")
    engine.start_log_capture(str(custom))
    assert fake_adb.fed(engine._log_proc)
    assert custom.read_bytes() == b"captured\n"
    monkeypatch.setenv("FAKE_DUMP", "from the dump\n")
    assert engine.get_logs() == ["from the dump", ""]
    engine.stop_log_capture()
    assert custom.exists()


def test_empty_custom_path_selects_the_default_file(engine, fake_adb):
    fake_adb.feed(b"x\n")
    engine.start_network_capture("")
    assert fake_adb.fed(engine._network_proc)
    assert open(engine._network_file, "rb").read() == b"x\n"
    assert engine._network_proc.args[-6:] == ["logcat"] + NETWORK_TAGS


def test_stop_without_capture_logs_nothing_and_still_deletes_the_general_file(engine, logs):
    os.makedirs(os.path.dirname(engine._log_file), exist_ok=True)
    open(engine._log_file, "w").close()
    engine.stop_network_capture()
    engine.stop_log_capture()
    assert logs == []
    assert not os.path.exists(engine._log_file)


def test_network_capture_file_outlives_the_capture(engine, fake_adb, logs):
    lines = [
        "I OkHttp  : --> GET /api/items",
        "I OkHttp  : <-- 200 https://api.example.com/items (12ms)",
        "I chromium: URL loaded",
        "I chromium: the url in mixed case Url",
        "D Other   : nothing",
    ]
    fake_adb.feed(("\n".join(lines) + "\n").encode())
    assert engine.start_network_capture() is True
    proc = engine._network_proc
    assert fake_adb.fed(proc)
    engine.stop_network_capture()
    assert logs == [("INFO", "Starting persistent network capture..."), ("INFO", "Stopping network capture.")]
    expected = [line.strip() for line in lines[:3]]
    assert engine.get_api_calls() == expected
    assert os.path.exists(engine._network_file)
    assert wait_until(lambda: pid_gone(proc.pid))


def test_api_calls_without_capture_file_use_a_filtered_dump(engine, fake_adb, monkeypatch):
    monkeypatch.setenv("FAKE_DUMP", "  --> POST /login  \nnothing\n")
    assert engine.get_api_calls() == ["--> POST /login"]
    assert fake_adb.calls()[-1] == ["-s", "emulator-5554", "logcat", "-d"] + NETWORK_TAGS


@pytest.mark.parametrize("crash, dump, expected, commands", [
    ("  FATAL EXCEPTION: main  \nProcess: com.x\n\tat java.lang.IllegalStateException\n", "E x Exception",
     ["  FATAL EXCEPTION: main  ", "\tat java.lang.IllegalStateException"], 1),
    (" \n\n \t\n", "E AndroidRuntime: FATAL EXCEPTION: main\nW fine\n  java.lang.NullPointerException: boom\n",
     ["E AndroidRuntime: FATAL EXCEPTION: main", "  java.lang.NullPointerException: boom"], 2),
    ("", "", [], 2),
])
def test_crash_logs(engine, fake_adb, monkeypatch, logs, crash, dump, expected, commands):
    monkeypatch.setenv("FAKE_CRASH", crash)
    monkeypatch.setenv("FAKE_DUMP", dump)
    assert engine.get_crash_logs() == expected
    assert fake_adb.calls() == [["-s", "emulator-5554", "logcat", "-b", "crash", "-d"],
                                ["-s", "emulator-5554", "logcat", "-d", "*:E"]][:commands]
    assert logs == [("INFO", "Checking for crash logs...")]


def test_start_with_a_missing_adb_raises(tmp_path):
    runtime = ADBRuntime(adb_path=str(tmp_path / "missing-adb"), log_path=str(tmp_path / "logs"))
    with pytest.raises(FileNotFoundError):
        runtime.start_log_capture()
    assert runtime._log_proc is None


def test_start_when_the_capture_child_cannot_start_raises_and_leaves_the_file_truncated(engine, tmp_path):
    os.makedirs(os.path.dirname(engine._network_file), exist_ok=True)
    with open(engine._network_file, "w") as f:
        f.write("old")
    engine.cmd_prefix = [str(tmp_path / "gone")]  # the one-shot clear still goes through the stand-in
    engine._run_adb = lambda args: None
    with pytest.raises(FileNotFoundError):
        engine.start_network_capture()
    assert engine._network_proc is None
    assert open(engine._network_file).read() == ""
