"""A tap as a test step (mobile.tap then execute) on the simulated phone with a DEBUG sink: own CPU per step.

The phone runs in a process of its own. Three contenders run call by call in turn: the step as a test takes
it; the same adb command lines alone through the process runner (dump, cat, tap); and the same step with
every adb run answered at once with the record the process runner made of the device's answer. The last one's
CPU time is the framework's own work (engine, flow runtime with its flow file, logging), without the children;
its share of the real step's wall time is the figure."""

import statistics
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from phone import cpu_seconds, simulated_phone  # noqa: E402
from timing import spread  # noqa: E402

REPEATS = 25
GOAL = 2.0  # per cent
TARGET = "Sign in to continue"  # a label: tapping it leaves the screen as it is


def main():
    from loguru import logger

    print(__doc__.splitlines()[0])
    with simulated_phone() as (serial, folder):
        logger.remove()
        with tempfile.NamedTemporaryFile("w", suffix=".log", dir=folder, delete=False) as sink_file:
            pass
        sink = logger.add(sink_file.name, level="DEBUG")
        try:
            measure(serial)
        finally:
            logger.remove(sink)
            logger.add(sys.stderr)


def measure(serial):
    from devicesim.fixtures import SAMPLE_PACKAGE

    from orvanta import _common
    from orvanta.api.mobile import Mobile

    mobile = Mobile()
    mobile._executor.start_session()  # as the test run's fixture does: one session for the whole run
    mobile.launch_app(SAMPLE_PACKAGE).execute()
    adb = mobile._executor.adb
    prefix = [adb.adb_bin, "-s", serial]
    device_runs = type(adb)._run_adb.__get__(adb)  # the engine's own runner
    answers = {}

    def answered_at_once(args):
        """The device's answer to these arguments, recorded once, handed over as the runner makes it."""
        key = tuple(args)
        if key not in answers:
            answers[key] = device_runs(args)
        done = answers[key]
        return _common.completed(done.args, done.returncode, done.stdout.encode(), done.stderr.encode())

    def step():
        mobile.tap(TARGET).execute()

    def instant_step():
        adb._run_adb = answered_at_once
        try:
            mobile.tap(TARGET).execute()
        finally:
            del adb._run_adb

    def children():
        for argv in (prefix + ["shell", "uiautomator", "dump", "/sdcard/view.xml"],
                     prefix + ["shell", "cat", "/sdcard/view.xml"],
                     prefix + ["shell", "input", "tap", str(point[0]), str(point[1])]):
            completed = _common.run(argv)
            assert completed.returncode == 0, completed

    step()
    point = adb.find_coordinates(TARGET)
    assert point is not None
    for warm in (step, instant_step, children):
        warm()
    figures = {step: [], children: [], instant_step: []}
    for _ in range(REPEATS):
        for function, sink in figures.items():
            wall, cpu = time.perf_counter(), cpu_seconds()
            function()
            sink.append((time.perf_counter() - wall, cpu_seconds() - cpu))
    # Every step tapped the label: the device saw the tap, the screen stayed.
    assert adb.find_coordinates(TARGET, force_refresh=True) == point
    walls = {function: [w for w, _ in values] for function, values in figures.items()}
    own = [c for _, c in figures[instant_step]]
    share = statistics.median(own) / statistics.median(walls[step]) * 100
    print(f"min / median / max of {REPEATS}, ms")
    print(f"step (tap + execute), wall      {spread(walls[step])}")
    print(f"its adb runs alone, wall        {spread(walls[children])}")
    print(f"framework's own CPU per step    {spread(own)}")
    print(f"own CPU / step wall (medians) = {share:.2f} % (goal: < {GOAL:.0f} %)")
    mobile._executor.stop_session()


if __name__ == "__main__":
    main()
