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


# Scripts that end while daemon threads wait in native code. Each prints "main exits" and nothing else: the
# package's records are off, so anything on stderr comes from the runtime (an abort, a fatal error).
QUIET = "from loguru import logger; logger.remove()\n"

WAITS_AT_EXIT = {
    "run": """
import threading, time, orvanta._common as c
def w(): c.run(['sleep', '3'])
for i in range(4): threading.Thread(target=w, daemon=True).start()
time.sleep(0.3); print('main exits', flush=True)
""",
    # Many waits waking every tenth of a second: one of them is likely to look for a signal after the
    # interpreter has finalized, when the interpreter answers every thread that it holds the GIL.
    "run, many threads": """
import threading, time, orvanta._common as c
def w(): c.run(['sleep', '3'])
for i in range(32): threading.Thread(target=w, daemon=True).start()
time.sleep(0.3); print('main exits', flush=True)
""",
    "pause": QUIET + """
import threading, time
from orvanta.api import mobile
def w():
    while True: mobile.sleep(0.01)
for i in range(4): threading.Thread(target=w, daemon=True).start()
time.sleep(0.3); print('main exits', flush=True)
""",
    "capture wait": QUIET + """
import os, threading, time
from orvanta.runtime.device_runner import ADBRuntime
engine = ADBRuntime(adb_path=os.environ["CAPTURING_ADB"], log_path=os.path.abspath("logs"))
assert engine.start_log_capture()
threading.Thread(target=engine._log_proc.wait, daemon=True).start()
time.sleep(0.3); print('main exits', flush=True)
""",
    "is_present polling": QUIET + """
import threading, time
from orvanta.api.mobile import Mobile
mobile = Mobile()
threading.Thread(target=mobile.is_present, args=("Nothing such", 60), daemon=True).start()
time.sleep(1.0); print('main exits', flush=True)
""",
    "slow adb": QUIET + """
import threading, time
from orvanta.api.mobile import Mobile
mobile = Mobile()
threading.Thread(target=mobile.is_present, args=("Login",), daemon=True).start()
time.sleep(0.5); print('main exits', flush=True)
""",
    "console wait": QUIET + """
import os, threading, time
from orvanta.runtime.device_runner import ADBRuntime
engine = ADBRuntime(serial=os.environ["CONSOLE_SERIAL"], log_path=os.path.abspath("logs"))
threading.Thread(target=engine.set_location, args=(1.5, 2.5), daemon=True).start()
time.sleep(0.5); print('main exits', flush=True)
""",
}


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="stand-in adb and the simulated phone")
@pytest.mark.parametrize("case", list(WAITS_AT_EXIT))
def test_a_script_ends_cleanly_while_daemon_threads_wait_in_native_code(case, sim, project_dir, emulator_console):
    # Python 3.11-3.13 end a daemon thread that takes the GIL back after the interpreter began to end, and that
    # unwinding through native frames aborted the process. Ten runs at once (each in a project folder of its
    # own, as a session start empties folders), as the abort came in most of them.
    adb = project_dir / "capturing-adb" / "adb"
    adb.parent.mkdir()
    adb.write_text(CAPTURING_ADB)
    adb.chmod(0o755)
    sim.faults.slow = {"uiautomator": 3.0}
    env = {k: v for k, v in os.environ.items() if k != "ORVANTA_LEAK_WARNINGS"}
    env.update(CAPTURING_ADB=str(adb), CONSOLE_SERIAL=emulator_console("silent").serial)
    folders = [project_dir / f"run{number}" for number in range(10)]
    for folder in folders:
        folder.mkdir()
        (folder / "orvanta.yaml").write_text((project_dir / "orvanta.yaml").read_text())
    runs = [subprocess.Popen([sys.executable, "-c", WAITS_AT_EXIT[case]], cwd=folder, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for folder in folders]
    ends = []
    try:
        for run in runs:
            out, err = run.communicate(timeout=60)
            ends.append((run.returncode, out, err))
    finally:
        for run in runs:
            run.kill()
            run.wait()
    assert ends == [(0, "main exits\n", "")] * 10


AT_EXIT_AFTER_THE_GATE = r"""
import atexit, threading

def late():
    # Runs after the package's own exit function (registered later, run earlier): the gate is closed by now.
    import orvanta._common as c
    print(c.run(["echo", "the thread that ends the interpreter goes on"]).stdout, end="", flush=True)
    c.sleep(0.01)

atexit.register(late)
import orvanta._common as c
threading.Thread(target=c.run, args=(["sleep", "3"],), daemon=True).start()
"""


def test_the_thread_that_ends_the_interpreter_still_waits_natively_after_the_gate_closed():
    env = {k: v for k, v in os.environ.items() if k != "ORVANTA_LEAK_WARNINGS"}
    done = subprocess.run([sys.executable, "-c", AT_EXIT_AFTER_THE_GATE], env=env, capture_output=True, text=True,
                          timeout=60)
    assert (done.returncode, done.stdout, done.stderr) == (0, "the thread that ends the interpreter goes on\n", "")


FORKS_WHILE_THREADS_PASS = r"""
import os, sys, threading, time
import orvanta._common as c

def w():
    while True:
        c.sleep(0)  # lets the GIL go and takes it back, over and over
for i in range(4): threading.Thread(target=w, daemon=True).start()
time.sleep(0.1)
children = []
for k in range(10):
    pid = os.fork()
    if pid == 0:
        sys.exit(0)  # an ordinary end: the exit gate closes in the child too
    children.append(pid)
    time.sleep(0.01)
deadline = time.monotonic() + 10
hung = 0
for pid in children:
    while not os.waitpid(pid, os.WNOHANG)[0]:
        if time.monotonic() > deadline:
            hung += 1
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            break
        time.sleep(0.01)
print("hung children:", hung, flush=True)
"""


@pytest.mark.skipif(not hasattr(os, "fork"), reason="fork")
def test_a_child_forked_while_threads_retake_the_gil_ends():
    # The threads that were on their way back to the GIL in the parent do not exist in the child: its exit must
    # not wait for them.
    env = {k: v for k, v in os.environ.items() if k != "ORVANTA_LEAK_WARNINGS"}
    done = subprocess.run([sys.executable, "-W", "ignore", "-c", FORKS_WHILE_THREADS_PASS], env=env,
                          capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stdout) == (0, "hung children: 0\n"), done.stderr
