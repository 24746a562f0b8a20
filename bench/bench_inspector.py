"""The Studio's screen refresh on the simulated phone, from the request to the picture painted.

The window is the real one on a private X server; the phone runs in a process of its own. A refresh is
timed from refresh_screen() until the Tk thread has shown the new picture and element list (the evidence copy
included; a failure stops the benchmark). Beside it, call by call in turn: the same adb command lines alone
through the process runner, and Tk's own decoding of the same PNG file (tk.PhotoImage), which the window must
do. This process's CPU time during a refresh is the Studio's, the engine's and Tk's work; less the decoding,
its share of the refresh's wall time is the figure."""

import gc
import os
import shutil
import statistics
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "tests"))
from phone import cpu_seconds, simulated_phone  # noqa: E402
from timing import spread  # noqa: E402

REPEATS = 15
GOAL = 5.0  # per cent


def main():
    from tk_harness import VirtualDisplay
    from loguru import logger

    print(__doc__.splitlines()[0])
    logger.remove()  # the engine's debug lines would be timed too
    display = VirtualDisplay().start()
    saved = {name: os.environ.get(name) for name in ("DISPLAY", "XAUTHORITY")}
    os.environ.update(display.environment())
    try:
        with simulated_phone() as (serial, folder):
            measure(serial, folder)
    finally:
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        display.stop()
        logger.add(sys.stderr)


def open_window():
    """The Studio window laid out as its start lays it out, without its own main loop and first capture."""
    import tkinter

    import orvanta.recorder as recorder

    window = recorder.VisualRecorder()
    window.refresh_screen = lambda is_auto=False: None
    real_mainloop = tkinter.Tk.mainloop
    tkinter.Tk.mainloop = lambda self, n=0: None
    try:
        window._start_gui()
    finally:
        tkinter.Tk.mainloop = real_mainloop
        del window.refresh_screen
    window.root.update()
    return window


def measure(serial, folder):
    import tkinter

    from orvanta import _common

    window = open_window()
    root = window.root
    failures = []
    shown = window._on_refresh_success

    def painted(elements, is_auto=False):
        shown(elements, is_auto)
        root.update_idletasks()  # the canvas drawn
        root.quit()

    def failed(error, is_auto=False):
        failures.append(error)
        root.quit()

    window._on_refresh_success = painted
    window._on_refresh_failure = failed
    adb = window.mobile._executor.adb
    picture = os.path.join(folder, "direct.png")
    prefix = [adb.adb_bin, "-s", serial]
    children = [[adb.adb_bin, "devices"], prefix + ["shell", "screencap", "-p", "/sdcard/screen.png"],
                prefix + ["pull", "/sdcard/screen.png", picture],
                prefix + ["shell", "uiautomator", "dump", "/sdcard/view.xml"],
                prefix + ["shell", "cat", "/sdcard/view.xml"]]

    def refresh():
        adb.invalidate_hierarchy_cache()  # a fresh dump each time, as after an action
        before = getattr(window, "tk_image", None)
        window.refresh_screen(is_auto=True)
        root.mainloop()
        assert not failures, failures
        assert window.tk_image is not before and window.elements, "no new picture shown"

    def direct():
        for argv in children:
            assert _common.run(argv).returncode == 0

    def decode():
        tkinter.PhotoImage(file=window.screenshot_path, master=root)

    refresh(), direct(), decode()  # warm every path
    figures = {refresh: [], direct: [], decode: []}
    gc.collect()
    gc.disable()  # a Tk object freed on the worker thread would abort the process (the Studio's tests do this too)
    try:
        for _ in range(REPEATS):
            for function, sink in figures.items():
                wall, cpu = time.perf_counter(), cpu_seconds()
                function()
                sink.append((time.perf_counter() - wall, cpu_seconds() - cpu))
            gc.collect()
    finally:
        gc.enable()
    wall = {f: [w for w, _ in values] for f, values in figures.items()}
    cpu = {f: [c for _, c in values] for f, values in figures.items()}
    whole = statistics.median(cpu[refresh]) / statistics.median(wall[refresh]) * 100
    own = (statistics.median(cpu[refresh]) - statistics.median(cpu[decode])) / statistics.median(wall[refresh]) * 100
    print(f"ms, min / median / max of {REPEATS}")
    print(f"refresh to picture painted, wall   {spread(wall[refresh])}")
    print(f"its adb runs alone, wall           {spread(wall[direct])}")
    print(f"Tk's decoding of the PNG, wall     {spread(wall[decode])}")
    print(f"Tk's decoding of the PNG, CPU      {spread(cpu[decode])}")
    print(f"this process's CPU per refresh     {spread(cpu[refresh])}")
    print(f"whole CPU share of the refresh = {whole:.1f} %; without Tk's decoding = {own:.1f} % "
          f"(goal: <= {GOAL:.0f} %)")
    window.mobile._executor.stop_session()
    root.destroy()
    shutil.rmtree(window.temp_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
