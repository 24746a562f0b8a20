"""How a process that uses Orvanta ends: what it prints at exit and what it leaves running."""

import os
import subprocess
import sys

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
