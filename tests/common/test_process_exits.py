"""How a process that uses Orvanta ends: what it prints at exit and what it leaves running."""

import os
import signal
import subprocess
import sys
import time

import pytest

HELD_BY_DAEMON_THREAD = r"""
import threading, time
from orvanta.runtime.device_runner import ADBRuntime

engine = ADBRuntime(adb_path="adb")
started = threading.Event()

def hold(obj):
    started.set()
    time.sleep(60)

threading.Thread(target=hold, args=(engine,), daemon=True).start()
started.wait()
"""


@pytest.mark.parametrize("asked, reported", [(None, False), ("1", True)])
def test_leak_report_at_exit_only_where_asked(asked, reported):
    # A daemon thread that still holds an object when the script ends is no leak: nothing is reported in
    # normal use, while the test session (which sets the variable) keeps nanobind's check on.
    env = {k: v for k, v in os.environ.items() if k != "ORVANTA_LEAK_WARNINGS"}
    if asked is not None:
        env["ORVANTA_LEAK_WARNINGS"] = asked
    done = subprocess.run([sys.executable, "-c", HELD_BY_DAEMON_THREAD], env=env, capture_output=True,
                          text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert ("nanobind: leaked" in done.stderr) is reported, done.stderr


ENDS_HUNG = r"""
import sys, threading
from orvanta import _common
from orvanta.runtime.device_runner import ADBRuntime

folder = sys.argv[1]
engine = ADBRuntime(adb_path=folder + "/adb", log_path=folder)
# A long-lived child started from a thread that ends at once: it must outlive that thread.
starter = threading.Thread(target=engine.start_log_capture)
starter.start()
starter.join()
_common.run(["sh", "-c", "echo $$ > " + folder + "/hung.pid; exec sleep 300"])
"""

# An adb whose `logcat -c` answers and whose capture runs until it is ended.
CAPTURING_ADB = """#!/bin/sh
if [ "$1 $2" = "logcat -c" ]; then exit 0; fi
echo $$ > "$(dirname "$0")/capture.pid"
exec sleep 300
"""


def running(pid):
    """True while the process exists and has not ended (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def wait_until(condition, seconds=30.0):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="children tied to their parent's end on Linux")
@pytest.mark.parametrize("ending", [signal.SIGTERM, signal.SIGKILL])
def test_children_die_with_the_process_that_started_them(tmp_path, ending):
    adb = tmp_path / "adb"
    adb.write_text(CAPTURING_ADB)
    adb.chmod(0o755)
    script = subprocess.Popen([sys.executable, "-c", ENDS_HUNG, str(tmp_path)], stderr=subprocess.PIPE)
    pids = []
    try:
        files = [tmp_path / "capture.pid", tmp_path / "hung.pid"]
        assert wait_until(lambda: all(f.exists() and f.read_text().strip() for f in files)), script.stderr
        pids = [int(f.read_text()) for f in files]
        assert all(running(pid) for pid in pids)  # the capture outlived the thread that started it
        script.send_signal(ending)
        script.wait(30)
        assert wait_until(lambda: not any(running(pid) for pid in pids)), [p for p in pids if running(p)]
    finally:
        script.kill()
        script.wait()
        script.stderr.close()
        for pid in pids:
            if running(pid):
                os.kill(pid, signal.SIGKILL)
