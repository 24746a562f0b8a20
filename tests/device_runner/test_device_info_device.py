"""Foreground app and active screens over the dumpsys formats of the simulated device, fallbacks included."""

import pytest

from orvanta.errors import DeviceUnreachableError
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


@pytest.mark.parametrize("read", [
    lambda e: e.get_current_app_info(),
    lambda e: e.get_device_info(),
    lambda e: e.get_all_active_screens(),
    lambda e: e.get_performance_stats("com.orvanta.sample"),
], ids=["app", "device", "screens", "performance"])
def test_offline_device_fails_the_reading_instead_of_answering_nothing(engine, sim, read):
    sim.faults.offline = True
    with pytest.raises(DeviceUnreachableError, match=f"Device {sim.serial} is offline: `adb -s {sim.serial} shell "):
        read(engine)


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
