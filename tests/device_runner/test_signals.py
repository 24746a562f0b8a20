"""A signal sent to the Python process ends the engine's blocking waits: the exception of the signal's
handler (KeyboardInterrupt, or a test runner's own) propagates, and no child process is left behind."""

import json
import os
import signal
import subprocess
import sys
import time

import pytest

SCRIPT = r'''
import json, os, signal, socket, sys, threading
from orvanta.runtime.device_runner import ADBRuntime

case, handler, ready, adb = sys.argv[1:5]


class RunnerTimeout(BaseException):
    """What a test runner's time-out handler raises."""


if handler == "runner":
    def on_signal(signum, frame):
        raise RunnerTimeout()
    signal.signal(signal.SIGINT, on_signal)
else:
    # Python's own handler: a run started in the background inherits SIGINT ignored.
    signal.signal(signal.SIGINT, signal.default_int_handler)

received = []
if case == "console":
    # An emulator console that accepts the connection and never says a word.
    server = socket.create_server(("localhost", 0))
    port = server.getsockname()[1]

    def console():
        peer, _ = server.accept()
        with open(ready, "w") as f:
            f.write("connected")
        while data := peer.recv(4096):
            received.append(data.decode())
        peer.close()

    listener = threading.Thread(target=console, daemon=True)
    listener.start()
    engine = ADBRuntime(serial=f"emulator-{port}", adb_path=adb, log_path=os.path.dirname(ready))
else:
    engine = ADBRuntime(adb_path=adb, log_path=os.path.dirname(ready))

try:
    if case == "console":
        engine.set_location(1.5, 2.5)
    elif case == "pause":
        # The Mobile API's pause between polls, with the real time.sleep: it pauses natively.
        from orvanta.api import mobile
        with open(ready, "w") as f:
            f.write("pausing")
        mobile.sleep(600)
    else:
        engine._run_adb(["devices"])
    raised = None
except BaseException as error:
    raised = type(error).__name__
if case == "console":
    listener.join(10)
try:
    left = os.waitpid(-1, os.WNOHANG)
except ChildProcessError:
    left = None
print(json.dumps({"raised": raised, "children_left": left, "console_received": received}))
'''


def wait_for_file(path, process, limit=60.0):
    deadline = time.monotonic() + limit
    while not (path.exists() and path.read_text()):
        assert process.poll() is None, process.communicate()
        assert time.monotonic() < deadline, "the engine never reached its wait"
        time.sleep(0.01)


@pytest.mark.parametrize("handler, expected", [("default", "KeyboardInterrupt"), ("runner", "RunnerTimeout")])
@pytest.mark.parametrize("case", ["adb", "console", "pause"])
def test_sigint_ends_a_wait_on_a_silent_peer(tmp_path, case, handler, expected):
    ready = tmp_path / "ready"
    adb = tmp_path / "adb"
    # An adb that never answers; the console case never gets as far as running it.
    adb.write_text(f"#!/bin/sh\necho $$ > '{ready}'\nexec sleep 600\n")
    adb.chmod(0o755)
    script = tmp_path / "engine_waits.py"
    script.write_text(SCRIPT)
    child = subprocess.Popen([sys.executable, str(script), case, handler, str(ready), str(adb)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        wait_for_file(ready, child)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
    finally:
        # A failed run must not leave the engine's process or its fake adb behind (one process group).
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        child.communicate()
    outcome = json.loads(out.strip().splitlines()[-1])
    # The adb child was ended and reaped before the exception left the engine; the console never got
    # the command the engine would have sent after its wait.
    assert outcome == {"raised": expected, "children_left": None, "console_received": []}, err
