"""Closing Orvanta Studio at any moment ends the program cleanly: a run of script lines, a refresh, a live action
or Ctrl-C in the terminal; each time the exit banner, the device session closed, no traceback, no abort, no
report of leaked objects and no process left. The Studio runs as a program on the simulated phone under Xvfb."""

import os
import re
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

from devicesim import guard

ROOT = Path(__file__).resolve().parent.parent.parent

# devicesim.studio with the Studio's first refresh followed by some work and, `delay` ms after the work began,
# the window manager's close request (or SIGINT, as Ctrl-C in the terminal sends it).
DRIVER = textwrap.dedent("""
    import os, signal, sys, threading
    import orvanta.recorder as studio

    work, ending, delay = sys.argv[1], sys.argv[2], int(sys.argv[3])
    real_refresh = studio.VisualRecorder.refresh_screen
    begun = []

    def refresh(self, is_auto=False):
        real_refresh(self, is_auto)
        if begun:
            return
        begun.append(True)
        root = self.root

        def end():
            self.record_log.edit_modified(False)  # recorded steps are not the point here: no question at close
            if ending == "close":
                root.tk.call(root.protocol("WM_DELETE_WINDOW"))
            else:  # from another thread, as the terminal's Ctrl-C comes while the main loop waits for events
                threading.Thread(target=os.kill, args=(os.getpid(), signal.SIGINT)).start()

        def begin():
            if self._refreshing:  # the first capture first
                root.after(20, begin)
                return
            if work == "run":
                self.record_log.delete("1.0", "end")
                lines = ['mobile.press_back()', 'print("step")', 'mobile.swipe(500, 1500, 500, 700, 200)']
                self.record_log.insert("1.0", "\\n".join(lines * 4) + "\\n")
                self.record_log.edit_modified(False)
                self.set_pointer(1)
                self.run_execution()
            elif work == "action":
                self.action_back()
            elif work == "refresh":
                real_refresh(self)
            root.after(delay, end)

        root.after(0, begin)

    studio.VisualRecorder.refresh_screen = refresh
    import devicesim.studio
    sys.exit(devicesim.studio.main([]))
""")

CASES = [("run", "close", delay) for delay in (0, 150, 400, 900, 1600, 2600, 4000)] + \
        [("refresh", "close", delay) for delay in (0, 40, 120, 300)] + \
        [("action", "close", delay) for delay in (0, 300, 1200)] + \
        [("run", "interrupt", delay) for delay in (100, 1500)] + [("refresh", "interrupt", 30)]


@pytest.mark.parametrize("work, ending, delay", CASES, ids=[f"{w}-{e}-{d}ms" for w, e, d in CASES])
def test_closing_at_any_moment_ends_cleanly(tmp_path, xdisplay, work, ending, delay):
    for folder in ("devicesim", "examples"):
        shutil.copytree(ROOT / folder, tmp_path / folder, ignore=shutil.ignore_patterns("__pycache__", ".orvanta"))
    env = dict(os.environ, COLUMNS="200", **xdisplay.environment())
    assert env.get("ORVANTA_LEAK_WARNINGS")  # nanobind's report of leaked objects stays on
    result = subprocess.run([sys.executable, "-c", DRIVER, work, ending, str(delay)], cwd=tmp_path, env=env,
                            capture_output=True, text=True, timeout=120)
    output = result.stdout + result.stderr
    assert result.returncode == (130 if ending == "interrupt" else 0), output
    for sign in ("Traceback", "leaked", "terminate called", "FATAL", "Fatal Python error", "Exception in Tkinter"):
        assert sign not in output, output
    lines = [line for line in result.stdout.splitlines() if line != "step"]
    farewell = ("Visual Inspector & Recorder interrupted (Ctrl-C)." if ending == "interrupt"
                else "Visual Inspector & Recorder exited successfully.")
    assert lines[-2:] == [farewell, "The simulated phone is stopped."]
    assert "Automation session ended." in result.stderr  # the device session was closed
    port = int(re.search(r"ANDROID_ADB_SERVER_PORT=(\d+)", result.stdout).group(1))
    assert guard.kill_strays(port) == []
