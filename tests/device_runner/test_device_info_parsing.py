"""Device information and foreground app over canned adb outputs (a replaced `_run_adb`)."""

import pytest

from engine_fakes import FakeAdb
from orvanta.runtime.device_runner import ADBRuntime


@pytest.fixture
def engine(tmp_path):
    def make(answers=None, fail=None, serial="emulator-5554"):
        runtime = ADBRuntime(serial=serial, log_path=str(tmp_path / "logs"))
        runtime._run_adb = FakeAdb(answers=answers, fail=fail)
        return runtime

    return make


PROPS = {
    "shell getprop ro.build.version.release": "14\n",
    "shell getprop ro.product.model": "Pixel 8 Pro\n",
    "shell getprop ro.product.manufacturer": "Google\n",
}


@pytest.mark.parametrize("size, density, resolution, dpi", [
    ("Physical size: 1344x2992\n", "Physical density: 480\n", "1344x2992", "480"),
    ("Physical size: 1344x2992\nOverride size: 1008x2244\n", "Physical density: 480\nOverride density: 360\n",
     "1008x2244", "360"),
    ("", "", "unknown", "unknown"),
    ("garbage without colon", "480", "unknown", "unknown"),
])
def test_device_info(engine, logs, size, density, resolution, dpi):
    runtime = engine({**PROPS, "shell wm size": size, "shell wm density": density})
    info = runtime.get_device_info()
    assert info == {"os_version": "14", "model": "Pixel 8 Pro", "manufacturer": "Google", "resolution": resolution,
                    "density": dpi, "serial": "emulator-5554"}
    assert list(info) == ["os_version", "model", "manufacturer", "resolution", "density", "serial"]
    assert [c[2:] for c in runtime._run_adb.calls] == [
        ["ro.build.version.release"], ["ro.product.model"], ["ro.product.manufacturer"], ["size"], ["density"]]
    assert logs == [("INFO", "Retrieving device information..."), ("DEBUG", f"Device Info: {info!r}")]


def test_device_info_without_answers_and_without_serial(engine):
    info = engine(serial=None).get_device_info()
    assert info == {"os_version": "", "model": "", "manufacturer": "", "resolution": "unknown",
                    "density": "unknown", "serial": None}


ACTIVITIES = "shell dumpsys activity activities"
DISPLAYS = "shell dumpsys window displays"
WINDOWS = "shell dumpsys window windows"
TOP = "shell dumpsys activity top"
VISIBLE = "shell dumpsys window visible-apps"


@pytest.mark.parametrize("answers, expected, commands_run", [
    ({ACTIVITIES: "  Stack #1:\n    mResumedActivity: ActivityRecord{9c3e u0 com.example.app/.ui.MainActivity t42}\n"},
     ("com.example.app", "com.example.app.ui.MainActivity"), 1),
    ({ACTIVITIES: "topResumedActivity=ActivityRecord{1 u0 com.android.launcher3/"
                  "com.android.launcher3.uioverrides.QuickstepLauncher t1}"},
     ("com.android.launcher3", "com.android.launcher3.uioverrides.QuickstepLauncher"), 1),
    # Keyword lines win over earlier lines; CR LF and lone CR split lines too.
    ({ACTIVITIES: "Task{a.b/c.d}\r\n  mFocusedApp=ActivityRecord{x u0 org.demo/.Home t3}\rother x.y/z"},
     ("org.demo", "org.demo.Home"), 1),
    # No keyword anywhere: the first pair of the whole output decides.
    ({ACTIVITIES: "header\n  intent={cmp=first.pkg/.First}\n  second.pkg/.Second"},
     ("first.pkg", "first.pkg.First"), 1),
    # Blank output or no pair: the next command is asked.
    ({ACTIVITIES: "  \n\t\n", DISPLAYS: "nothing here", WINDOWS: "mCurrentFocus=Window{7 u0 com.w/com.w.Main}"},
     ("com.w", "com.w.Main"), 3),
    ({TOP: "ACTIVITY com.t/.TopActivity 1234 pid=99"}, ("com.t", "com.t.TopActivity"), 4),
    # Last resort: visible apps, no keyword filter.
    ({VISIBLE: "visible: com.v/.Visible"}, ("com.v", "com.v.Visible"), 5),
    ({}, ("unknown", "unknown"), 5),
])
def test_current_app(engine, logs, answers, expected, commands_run):
    runtime = engine(answers)
    app = runtime.get_current_app_info()
    assert (app["package"], app["activity"]) == expected
    assert list(app) == ["package", "activity"]
    assert len(runtime._run_adb.calls) == commands_run
    assert logs == []


def test_current_app_when_adb_cannot_start_logs_each_command_and_answers_unknown(engine, logs):
    runtime = engine(fail=FileNotFoundError(2, "No such file or directory"))
    assert runtime.get_current_app_info() == {"package": "unknown", "activity": "unknown"}
    commands = (["shell", "dumpsys", "activity", "activities"], ["shell", "dumpsys", "window", "displays"],
                ["shell", "dumpsys", "window", "windows"], ["shell", "dumpsys", "activity", "top"])
    assert logs == [("ERROR", f"Error running app info command {cmd!r}: [Errno 2] No such file or directory")
                    for cmd in commands]
    assert len(runtime._run_adb.calls) == 5


def test_current_app_lets_keyboard_interrupt_through(engine):
    with pytest.raises(KeyboardInterrupt):
        engine(fail=KeyboardInterrupt()).get_current_app_info()


def test_current_app_mapping_is_new_each_time(engine):
    runtime = engine()
    first = runtime.get_current_app_info()
    first["package"] = "changed"
    assert runtime.get_current_app_info()["package"] == "unknown"


def test_active_screens_priority_first_without_duplicates(engine):
    runtime = engine({
        ACTIVITIES: ("* Task{1 a.b/.Listed}\n"
                     "  mResumedActivity: ActivityRecord{1 u0 com.app/.Main t1}\n"
                     "  two on a line: com.app/.One and com.app/com.app.Two\n"
                     "  unknown/unknown\n"),
        WINDOWS: "  mCurrentFocus=Window{2 u0 a.b/.Listed}\n  com.app/.Main again\n",
    })
    assert runtime.get_all_active_screens() == [
        "com.app.Main", "a.b.Listed", "com.app.One", "com.app.Two"]
    assert len(runtime._run_adb.calls) == 2


def test_active_screens_keep_names_of_a_command_that_fails(engine):
    class HalfBroken(FakeAdb):
        def __call__(self, args):
            if args[-1] == "windows":
                raise OSError("adb went away")
            return super().__call__(args)

    runtime = engine()
    runtime._run_adb = HalfBroken(answers={ACTIVITIES: "mResumedActivity: x.y/.Z"})
    assert runtime.get_all_active_screens() == ["x.y.Z"]


@pytest.mark.parametrize("meminfo, top, memory_mb, cpu", [
    ("  TOTAL   131072   TOTAL SWAP PSS: 12", "1234 u0_a1 10 -10 1.2G 90M S 12.5% 3.1 com.example.app", 128.0, "12.5%"),
    ("TOTAL 128", "S 7% x", 0.12, "7%"),      # exact halves go to the even neighbour
    ("TOTAL 640", "", 0.62, "0%"),
    ("TOTAL 384", "S 0.0% x", 0.38, "0.0%"),
    ("TOTAL: n/a", "no figure", 0.0, "0%"),
])
def test_performance_stats(engine, meminfo, top, memory_mb, cpu):
    runtime = engine({"shell dumpsys meminfo com.example.app | grep TOTAL": meminfo,
                      "shell top -n 1 -b | grep com.example.app": top})
    assert runtime.get_performance_stats("com.example.app") == {"memory_mb": memory_mb, "cpu_percent": cpu}


def test_performance_stats_quote_the_package_for_the_device_shell(engine):
    runtime = engine()
    runtime.get_performance_stats("com.x; reboot")
    assert runtime._run_adb.calls == [
        ["shell", "dumpsys", "meminfo", "'com.x; reboot'", "|", "grep", "TOTAL"],
        ["shell", "top", "-n", "1", "-b", "|", "grep", "'com.x; reboot'"],
    ]
