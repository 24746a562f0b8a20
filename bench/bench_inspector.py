"""The Studio inspector's refresh (device check, screenshot, element list) against the simulated phone: the
recorder's and the engine's own share of the time beside the adb child processes that the refresh runs.

The refresh runs as in the window, on its worker thread, up to the hand-back to the Tk thread (the render is
left out: it needs a display). The simulated phone runs in a process of its own, so the CPU time this process
spends during a refresh is the recorder's and the engine's own work: its share of the refresh's wall time is the
figure. Beside it, the same adb command lines run alone through the process runner, one after another."""

import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from orvanta import _common

ROUNDS = 15


class HandBack:
    """Stands in for the Tk root: `after` tells the bench that the worker has handed its result back."""

    def __init__(self):
        self.done = threading.Event()

    def after(self, delay, callback):
        self.done.set()


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def main():
    from devicesim import guard
    from devicesim.fixtures import PROJECT_YAML, SAMPLE_PACKAGE
    from devicesim.server import DEFAULT_SERIAL
    from loguru import logger

    logger.remove()  # the engine's debug lines would be timed too
    root = Path(__file__).resolve().parent.parent
    phone = subprocess.Popen([sys.executable, "-m", "devicesim"], cwd=root, stdout=subprocess.PIPE, text=True)
    port = int(phone.stdout.readline().rsplit(":", 1)[1])
    old_cwd, old_port = os.getcwd(), os.environ.get("ANDROID_ADB_SERVER_PORT")
    os.environ["ANDROID_ADB_SERVER_PORT"] = str(port)
    try:
        with tempfile.TemporaryDirectory() as folder:
            os.chdir(folder)
            with open("orvanta.yaml", "w", encoding="utf-8") as config:
                config.write(PROJECT_YAML.format(serial=DEFAULT_SERIAL, package=SAMPLE_PACKAGE))
            measure(DEFAULT_SERIAL, folder)
    finally:
        os.chdir(old_cwd)
        phone.terminate()
        phone.wait(10)
        phone.stdout.close()
        guard.kill_strays(port)
        if old_port is None:
            os.environ.pop("ANDROID_ADB_SERVER_PORT", None)
        else:
            os.environ["ANDROID_ADB_SERVER_PORT"] = old_port


def measure(serial, folder):
    import orvanta.recorder as recorder

    window = recorder.VisualRecorder()
    window._capture_ai_evidence_copy = lambda label: None
    adb = window.mobile._executor.adb
    picture = os.path.join(folder, "direct.png")
    prefix = [adb.adb_bin, "-s", serial]
    children = [[adb.adb_bin, "devices"], prefix + ["shell", "screencap", "-p", "/sdcard/screen.png"],
                prefix + ["pull", "/sdcard/screen.png", picture],
                prefix + ["shell", "uiautomator", "dump", "/sdcard/view.xml"],
                prefix + ["shell", "cat", "/sdcard/view.xml"]]

    def refresh():
        adb.invalidate_hierarchy_cache()  # a fresh dump each time, as after an action
        window.root = HandBack()
        window._refreshing = False
        start, cpu = time.perf_counter(), cpu_seconds()
        window.refresh_screen(is_auto=True)
        window.root.done.wait(60)
        return time.perf_counter() - start, cpu_seconds() - cpu

    def direct():
        start = time.perf_counter()
        for argv in children:
            _common.run(argv)
        return time.perf_counter() - start

    refresh(), direct()  # warm both paths
    ours, theirs = [], []
    for _ in range(ROUNDS):  # alternate so machine noise hits both alike
        ours.append(refresh())
        theirs.append(direct())
    total = statistics.median(wall for wall, _ in ours)
    own = statistics.median(cpu / wall for wall, cpu in ours)
    adb_time = statistics.median(theirs)
    print(f"inspector refresh          {total * 1e3:8.1f} ms (median of {ROUNDS})")
    print(f"its adb children alone     {adb_time * 1e3:8.1f} ms, ratio refresh/children = {total / adb_time:.2f}")
    print(f"own share of the refresh = {own * 100:.1f} % (CPU time of this process; goal: <= 5 %)")
    window.mobile._executor.stop_session()
    shutil.rmtree(window.temp_dir, ignore_errors=True)


if __name__ == "__main__":
    import sys
    from pathlib import Path

    sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
    main()
