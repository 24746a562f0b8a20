"""Screen recording round trip against the simulated device."""

import os
import sys

import pytest

from device_ops_support import pid_gone, wait_until
from orvanta.runtime.device_runner import ADBRuntime

DEVICE_VIDEO = "/sdcard/orvanta_rec.mp4"


@pytest.fixture
def engine(sim, recording_adb, tmp_path):
    return ADBRuntime(serial=sim.serial, adb_path=recording_adb.path, log_path=str(tmp_path / "logs"))


def recording_on(dev):
    return any(p.name == "screenrecord" for p in list(dev.procs))


@pytest.mark.skipif(sys.platform == "win32", reason="process checks through /proc")
def test_recording_round_trip(engine, sim, recording_adb, fake_clock, logs, tmp_path):
    dev = sim.device()
    before = child_pids()
    # The pause after the start is where the device-side recorder comes up.
    fake_clock.on_sleep = lambda seconds: wait_until(lambda: recording_on(dev))
    assert engine.start_recording() is None
    assert fake_clock.sleeps == [2.0]
    assert recording_on(dev)
    assert recording_adb.calls() == [["-s", sim.serial, "shell", "screenrecord", DEVICE_VIDEO, "--time-limit", "180"]]
    recorder_children = child_pids() - before
    assert recorder_children

    local = tmp_path / "run.mp4"
    sim.clear_journal()
    # The pause after the interrupt is where the recorder finishes its file.
    fake_clock.on_sleep = lambda seconds: wait_until(lambda: DEVICE_VIDEO in dev.files)
    assert engine.stop_recording(str(local)) is None
    assert fake_clock.sleeps == [2.0, 2.0]
    assert local.read_bytes()[4:8] == b"ftyp"
    assert DEVICE_VIDEO not in dev.files
    assert not recording_on(dev)
    assert [c[2:] for c in recording_adb.calls()[1:]] == [
        ["shell", "pkill", "-INT", "screenrecord"], ["pull", DEVICE_VIDEO, str(local)], ["shell", "rm", DEVICE_VIDEO]]
    # On the device: the interrupt, then the copy, then the deletion.
    device_side = [e.command or e.service for e in sim.journal if e.service.startswith(("shell", "sync:"))]
    assert device_side[0] == "pkill -INT screenrecord" and device_side[-1] == f"rm {DEVICE_VIDEO}"
    assert f"RECV {DEVICE_VIDEO}" in device_side[1:-1]
    assert logs == [("INFO", "Starting screen recording on device..."),
                    ("INFO", f"Stopping recording and saving to: {local}")]
    # The adb child of the recording ended by itself and was reaped.
    assert wait_until(lambda: all(pid_gone(pid) for pid in recorder_children))


def child_pids():
    """Ids of this process's children, zombies included."""
    me = os.getpid()
    found = set()
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == me:
                found.add(int(entry))
    return found


def test_stop_without_a_recording_says_nothing_was_saved(engine, sim, recording_adb, fake_clock, logs, tmp_path):
    local = tmp_path / "none.mp4"
    engine.stop_recording(str(local))
    assert [c[2:] for c in recording_adb.calls()] == [
        ["shell", "pkill", "-INT", "screenrecord"], ["pull", DEVICE_VIDEO, str(local)]]
    assert not local.exists()
    assert [m for level, m in logs if level == "ERROR"] == [
        f"Recording not saved: {DEVICE_VIDEO} could not be copied to '{local}': adb: error: failed to stat remote "
        f"object '{DEVICE_VIDEO}': No such file or directory"]


def test_a_video_that_could_not_be_copied_stays_on_the_phone(engine, sim, recording_adb, fake_clock, logs,
                                                              tmp_path):
    dev = sim.device()
    fake_clock.on_sleep = lambda seconds: wait_until(lambda: recording_on(dev))
    engine.start_recording()
    fake_clock.on_sleep = lambda seconds: wait_until(lambda: DEVICE_VIDEO in dev.files)
    local = tmp_path / "clips" / "run1.mp4"  # a folder that does not exist
    engine.stop_recording(str(local))
    assert not local.exists()
    assert DEVICE_VIDEO in dev.files
    assert ["shell", "rm", DEVICE_VIDEO] not in [c[2:] for c in recording_adb.calls()]
    (error,) = [m for level, m in logs if level == "ERROR"]
    assert error.startswith(f"Recording not saved: {DEVICE_VIDEO} could not be copied to '{local}': adb: error: ")


def test_start_recording_with_a_missing_adb_raises(tmp_path, fake_clock):
    engine = ADBRuntime(adb_path=str(tmp_path / "no-adb"), log_path=str(tmp_path / "logs"))
    with pytest.raises(FileNotFoundError):
        engine.start_recording()
    assert fake_clock.sleeps == []


def test_a_second_recording_is_refused_while_one_runs(engine, sim, fake_clock, tmp_path):
    from orvanta.errors import OrvantaError

    dev = sim.device()
    started = lambda seconds: wait_until(lambda: recording_on(dev))  # noqa: E731
    saved = lambda seconds: wait_until(lambda: DEVICE_VIDEO in dev.files)  # noqa: E731
    fake_clock.on_sleep = started
    engine.start_recording()
    with pytest.raises(OrvantaError, match="A screen recording is already running on this device"):
        engine.start_recording()
    assert [p.name for p in dev.procs].count("screenrecord") == 1
    fake_clock.on_sleep = saved
    engine.stop_recording(str(tmp_path / "first.mp4"))
    # A stopped recording leaves the way free.
    fake_clock.on_sleep = started
    engine.start_recording()
    fake_clock.on_sleep = saved
    engine.stop_recording(str(tmp_path / "second.mp4"))
    assert (tmp_path / "first.mp4").is_file() and (tmp_path / "second.mp4").is_file()
