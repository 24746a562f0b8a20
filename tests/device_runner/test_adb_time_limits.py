"""No adb run waits without end: against an adb server that accepts connections and never answers, each run is
killed at its time limit (small ones here) and fails naming the command and the limit, with no adb left."""

import os
import time
from pathlib import Path

import pytest

import orvanta.runtime.device_runner as device_runner
from orvanta.errors import AdbTimeoutError, DeviceError
from orvanta.runtime.device_runner import ADBRuntime

SERIAL = "emulator-5554"


def adb_children():
    """The adb processes this test process started that are still there (zombies included)."""
    found = []
    for task in Path(f"/proc/{os.getpid()}/task").iterdir():
        for pid in (task / "children").read_text().split():
            try:
                if Path(f"/proc/{pid}/comm").read_text().strip() == "adb":
                    found.append(pid)
            except FileNotFoundError:
                pass
    return found


@pytest.fixture
def hung_engine(silent_adb_server, tmp_path, monkeypatch):
    monkeypatch.setattr(device_runner, "ADB_TIMEOUT", 0.5)
    monkeypatch.setattr(device_runner, "ADB_TRANSFER_TIMEOUT", 0.5)
    return ADBRuntime(serial=SERIAL, log_path=str(tmp_path / "logs"))


@pytest.mark.parametrize("operation, command", [
    (lambda e: e.press_back(), "shell input keyevent 4"),
    (lambda e: e.tap("Login"), "shell uiautomator dump /sdcard/view.xml"),
    (lambda e: e.swipe(1, 2, 3, 4), "shell input swipe 1 2 3 4 300"),
    (lambda e: e.get_current_app_info(), "shell dumpsys activity activities"),
], ids=["key", "tap", "swipe", "app_info"])
def test_a_run_the_server_never_answers_fails_at_its_limit_naming_it(hung_engine, operation, command):
    started = time.monotonic()
    with pytest.raises(AdbTimeoutError) as failure:
        operation(hung_engine)
    assert time.monotonic() - started < 10
    assert str(failure.value) == f"adb did not answer within 0.5 s: `adb -s {SERIAL} {command}` was stopped"
    assert (failure.value.limit, failure.value.command) == (0.5, command.split())
    assert isinstance(failure.value, DeviceError)
    assert adb_children() == []


@pytest.mark.parametrize("args, setting", [
    (["pull", "/sdcard/x.mp4", "x.mp4"], "ADB_TRANSFER_TIMEOUT"),
    (["push", "x.apk", "/data/local/tmp/x.apk"], "ADB_TRANSFER_TIMEOUT"),
    (["install", "-r", "x.apk"], "ADB_TRANSFER_TIMEOUT"),
    (["shell", "ls"], "ADB_TIMEOUT"),
    (["logcat", "-d"], "ADB_TIMEOUT"),
])
def test_file_transfers_have_a_limit_of_their_own(silent_adb_server, tmp_path, monkeypatch, args, setting):
    for name in ("ADB_TIMEOUT", "ADB_TRANSFER_TIMEOUT"):
        monkeypatch.setattr(device_runner, name, 0.3 if name == setting else 600.0)
    engine = ADBRuntime(serial=SERIAL, log_path=str(tmp_path / "logs"))
    with pytest.raises(AdbTimeoutError) as failure:
        engine._run_adb(args)
    assert failure.value.limit == 0.3


def test_the_limits_a_run_gets_by_default():
    assert (device_runner.ADB_TIMEOUT, device_runner.ADB_TRANSFER_TIMEOUT) == (60.0, 600.0)


def test_a_limit_leaves_a_slow_but_answering_phone_alone(sim, tmp_path, monkeypatch):
    monkeypatch.setattr(device_runner, "ADB_TIMEOUT", 5.0)
    sim.faults.slow = {"input keyevent": 0.3}
    engine = ADBRuntime(serial=sim.serial, log_path=str(tmp_path / "logs"))
    engine.press_back()
    assert sim.journal_commands()[-1] == "input keyevent 4"


def test_a_mobile_flow_on_a_hung_server_fails_instead_of_hanging(project_dir, silent_adb_server, monkeypatch):
    from orvanta.api.mobile import Mobile

    monkeypatch.setattr(device_runner, "ADB_TIMEOUT", 0.5)
    mobile = Mobile()
    with pytest.raises(AdbTimeoutError, match="shell uiautomator dump /sdcard/view.xml` was stopped"):
        mobile.verify_text("Welcome")
    assert adb_children() == []
