"""Foreground app and active screens over the dumpsys formats of the simulated device, fallbacks included."""

import pytest

from orvanta.runtime.device_runner import ADBRuntime

ACTIVITIES = ("activity", "activities")
DISPLAYS = ("window", "displays")
WINDOWS = ("window", "windows")
TOP = ("activity", "top")
VISIBLE = ("window", "visible-apps")


@pytest.fixture
def engine(sim, tmp_path):
    return ADBRuntime(serial=sim.serial, log_path=str(tmp_path / "logs"))


def silence(engine, *commands):
    """The device prints nothing for these dumpsys commands; every other command answers as usual.
    Returns the list of the dumpsys commands run."""
    real = engine._run_adb
    asked = []

    def run(args):
        result = real(args)
        key = tuple(args[2:4])
        asked.append(key)
        if key in commands:
            result.stdout = ""
        return result

    engine._run_adb = run
    return asked


def foreground(dev):
    act = dev.foreground()
    return {"package": act.package, "activity": act.cls}


@pytest.mark.parametrize("silenced", [
    (), (ACTIVITIES,), (ACTIVITIES, DISPLAYS), (ACTIVITIES, DISPLAYS, WINDOWS), (ACTIVITIES, DISPLAYS, WINDOWS, TOP),
], ids=["activities", "displays", "windows", "top", "visible-apps"])
@pytest.mark.parametrize("screen", ["login", "settings", "browser", "launcher"])
def test_foreground_app_from_each_dumpsys_format(engine, sim, logs, silenced, screen):
    sim.device().go_to(screen)
    asked = silence(engine, *silenced)
    assert engine.get_current_app_info() == foreground(sim.device())
    assert asked == [ACTIVITIES, DISPLAYS, WINDOWS, TOP, VISIBLE][:len(silenced) + 1]
    assert logs == []


def test_foreground_app_unknown_when_nothing_answers(engine, logs):
    asked = silence(engine, ACTIVITIES, DISPLAYS, WINDOWS, TOP, VISIBLE)
    assert engine.get_current_app_info() == {"package": "unknown", "activity": "unknown"}
    assert len(asked) == 5
    assert logs == []


def test_offline_device_reads_as_no_answer(engine, sim, logs):
    sim.faults.offline = True
    assert engine.get_current_app_info() == {"package": "unknown", "activity": "unknown"}
    assert engine.get_device_info() == {"os_version": "", "model": "", "manufacturer": "", "resolution": "unknown",
                                        "density": "unknown", "serial": sim.serial}
    assert engine.get_all_active_screens() == []
    assert engine.get_performance_stats("com.orvanta.sample") == {"memory_mb": 0.0, "cpu_percent": "0%"}
    assert [level for level, _ in logs] == ["INFO", "DEBUG"]


@pytest.mark.parametrize("fault", ["crlf", "invalid_utf8"])
def test_readings_survive_line_ends_and_bytes_of_any_kind(engine, sim, fault):
    setattr(sim.faults, fault, True)
    dev = sim.device()
    assert engine.get_current_app_info() == foreground(dev)
    info = engine.get_device_info()
    assert (info["os_version"], info["resolution"], info["density"]) == (
        dev.props["ro.build.version.release"], "1080x2400", "420")
    assert engine.get_all_active_screens()[0] == foreground(dev)["activity"]


def test_active_screens_put_the_foreground_first_without_duplicates(engine, sim):
    dev = sim.device()
    dev.go_to("settings")
    screens = engine.get_all_active_screens()
    assert screens[0] == foreground(dev)["activity"]
    assert len(screens) == len(set(screens))
    assert "unknown" not in screens
    assert all("/" not in name for name in screens)
    launcher = next(t for t in dev.tasks if t.package == "com.android.launcher3").activities[-1].cls
    assert launcher in screens[1:]
