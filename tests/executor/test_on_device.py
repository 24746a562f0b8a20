"""The executor with the real engine and the real adb client against the simulated phone."""

import time

import pytest

from orvanta.commands import core as c
from orvanta.runtime.queue import FlowContext


@pytest.fixture
def no_pauses(monkeypatch):
    monkeypatch.setattr(time, "sleep", lambda seconds: None)


def queue_of(*records):
    context = FlowContext()
    for record in records:
        context.add_command(record)
    return context


def test_queued_fill_and_tap_reach_the_simulated_phone(project_dir, sim, no_pauses):
    from orvanta.runtime.executor import RuntimeExecutor

    executor = RuntimeExecutor()
    assert executor.adb.serial == sim.serial
    context = queue_of(c.FillCommand("Username", "alice"), c.FillCommand("Password", "s3cret"),
                       c.TapCommand("Login"))
    executor.execute(context)

    device = sim.device()
    assert device.screen == "home"
    assert "Welcome, alice!" in device.dump_xml()
    commands = sim.journal_commands()
    assert "input text alice" in commands and "input text s3cret" in commands
    assert sum(command.startswith("input tap ") for command in commands) == 3
    assert context.commands == []
    assert not list((project_dir / ".orvanta" / "temp").iterdir())


def test_discovered_device_is_used_with_exact_adb_arguments(project_dir, sim, recording_adb, no_pauses):
    from orvanta.runtime.executor import RuntimeExecutor

    (project_dir / "orvanta.yaml").write_text(f"tools:\n  adb_path: '{recording_adb.path}'\n"
                                              "devices:\n  - app_package: com.orvanta.sample\n")
    executor = RuntimeExecutor()
    assert recording_adb.calls() == [["devices", "-l"]]
    assert executor.adb.serial == sim.serial

    recording_adb.clear()
    executor.execute(queue_of(c.CloseAppCommand(), c.PressKeyCommand("Back")))
    assert recording_adb.calls() == [
        ["-s", sim.serial, "shell", "am", "force-stop", "com.orvanta.sample"],
        ["-s", sim.serial, "shell", "input", "keyevent", "4"],
    ]


@pytest.fixture
def recording_pauses(sim, monkeypatch):
    """Instead of the engine's 2-second recording pauses, wait only until the phone is where the pause is meant
    to let it get: the screen recording running after its start, and its video written after its stop."""
    real_sleep = time.sleep
    device = sim.device()

    def settled():
        running = any(proc.name == "screenrecord" for proc in device.procs)
        if "pkill -INT screenrecord" in sim.journal_commands():
            return not running and "/sdcard/orvanta_rec.mp4" in device.files
        return running

    def sleep(seconds):
        deadline = time.monotonic() + 10
        while seconds == 2 and not settled() and time.monotonic() < deadline:
            real_sleep(0.01)

    monkeypatch.setattr(time, "sleep", sleep)


def test_a_recorded_session_leaves_its_video(project_dir, sim, recording_pauses, monkeypatch):
    from orvanta.runtime.executor import RuntimeExecutor

    monkeypatch.setattr(time, "time", lambda: 1_700_000_000.5)
    text = (project_dir / "orvanta.yaml").read_text().replace("record_video: false", "record_video: true")
    (project_dir / "orvanta.yaml").write_text(text + "press_home_on_start: true\n")
    executor = RuntimeExecutor()
    executor.execute(queue_of(c.BackCommand()))

    video = project_dir / ".orvanta" / "recordings" / "test_session_1700000000.mp4"
    assert video.is_file() and video.read_bytes()[4:8] == b"ftyp"
    commands = sim.journal_commands()
    assert [command for command in commands if command.startswith(("input", "pkill", "rm"))] == [
        "input keyevent 3", "input keyevent 4", "pkill -INT screenrecord", "rm /sdcard/orvanta_rec.mp4"]
    assert "screenrecord /sdcard/orvanta_rec.mp4 --time-limit 180" in commands


def test_a_manual_recording_inside_a_recorded_session_is_refused_and_the_session_video_kept(
        project_dir, sim, recording_pauses, monkeypatch):
    from orvanta.errors import OrvantaError
    from orvanta.runtime.executor import RuntimeExecutor

    monkeypatch.setattr(time, "time", lambda: 1_700_000_000.5)
    text = (project_dir / "orvanta.yaml").read_text().replace("record_video: false", "record_video: true")
    (project_dir / "orvanta.yaml").write_text(text)
    executor = RuntimeExecutor()
    with pytest.raises(OrvantaError, match="A screen recording is already running on this device"):
        executor.execute(queue_of(c.StartRecordingCommand(), c.BackCommand(), c.StopRecordingCommand("manual")))

    recordings = project_dir / ".orvanta" / "recordings"
    video = recordings / "test_session_1700000000.mp4"
    assert video.is_file() and video.read_bytes()[4:8] == b"ftyp"
    assert not (recordings / "manual.mp4").exists()
    commands = sim.journal_commands()
    assert commands.count("screenrecord /sdcard/orvanta_rec.mp4 --time-limit 180") == 1
    assert commands.count("pkill -INT screenrecord") == 1


def test_a_recording_named_into_a_subfolder_lands_there(project_dir, sim, recording_pauses):
    from orvanta.runtime.executor import RuntimeExecutor

    executor = RuntimeExecutor()
    executor.execute(queue_of(c.StartRecordingCommand(), c.BackCommand(), c.StopRecordingCommand("clips/run1"),
                              c.ScreenshotCommand("sub/dir/x")))
    video = project_dir / ".orvanta" / "recordings" / "clips" / "run1.mp4"
    assert video.is_file() and video.read_bytes()[4:8] == b"ftyp"
    assert "/sdcard/orvanta_rec.mp4" not in sim.device().files
    shot = project_dir / ".orvanta" / "screenshots" / "sub" / "dir" / "x.png"
    assert shot.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
