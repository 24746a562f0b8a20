"""A device that adb cannot reach fails the operation with an error naming the device, its state and the
command; other failed runs keep their operation's answer but never log success."""

import stat
import subprocess
import textwrap

import pytest

from orvanta.errors import DeviceError, DeviceUnreachableError
from orvanta.runtime.device_runner import ADBRuntime

SERIAL = "emulator-5554"


def unplug(sim):
    sim.remove_device(sim.serial)


def unauthorize(sim):
    sim.remove_device(sim.serial)
    sim.add_device(sim.serial, "unauthorized")


def offline(sim):
    sim.faults.offline = True


# (operation, the first adb arguments of the run that meets the gone device)
OPERATIONS = [
    (lambda e, tmp: e.tap("Login"), ["shell", "input", "tap"]),
    (lambda e, tmp: e.type_text("ada"), ["shell", "input", "text"]),
    (lambda e, tmp: e.swipe(500, 1500, 500, 500), ["shell", "input", "swipe"]),
    (lambda e, tmp: e.press_back(), ["shell", "input", "keyevent"]),
    (lambda e, tmp: e.launch_app("com.orvanta.sample"), ["shell", "monkey"]),
    (lambda e, tmp: e.take_screenshot(str(tmp / "shot.png")), ["shell", "screencap"]),
    (lambda e, tmp: e.get_element_text("Welcome"), ["shell", "uiautomator", "dump"]),
    (lambda e, tmp: e.get_current_app_info(), ["shell", "dumpsys"]),
    (lambda e, tmp: e.is_present("Login"), ["shell", "uiautomator", "dump"]),
]


@pytest.mark.parametrize("operation, command", OPERATIONS,
                         ids=["tap", "type", "swipe", "back", "launch", "screenshot", "get_text", "app_info",
                              "is_present"])
def test_every_operation_on_a_gone_phone_fails_naming_device_state_and_command(phone, sim, logs, tmp_path,
                                                                               operation, command):
    if command == ["shell", "input", "tap"]:
        phone.get_screen_hierarchy()  # a held dump: "Login" is known, the tap needs no dump
    unplug(sim)
    with pytest.raises(DeviceUnreachableError) as failure:
        operation(phone, tmp_path)
    error = failure.value
    assert (error.serial, error.state, error.command[:len(command)]) == (SERIAL, "not found", command)
    assert str(error).startswith(f"Device {SERIAL} is not attached (adb does not find it): "
                                 f"`adb -s {SERIAL} {' '.join(command)}")
    assert str(error).endswith(f"` failed: error: device '{SERIAL}' not found")
    assert not [m for _, m in logs if m.startswith(("Tapped on", "App launched"))]


@pytest.mark.parametrize("breaks, state, opening", [
    (offline, "offline", f"Device {SERIAL} is offline"),
    (unauthorize, "unauthorized", f"Device {SERIAL} is unauthorized: accept the USB debugging prompt on the phone"),
    (unplug, "not found", f"Device {SERIAL} is not attached (adb does not find it)"),
])
def test_the_error_says_what_adb_said_of_the_device(phone, sim, breaks, state, opening):
    breaks(sim)
    with pytest.raises(DeviceUnreachableError) as failure:
        phone.press_home()
    assert failure.value.state == state
    assert str(failure.value).startswith(opening + f": `adb -s {SERIAL} shell input keyevent 3` failed: error: ")


def test_a_phone_gone_between_dump_and_read_fails_instead_of_reading_an_empty_screen(phone, sim):
    real = phone._run_adb

    def cable_pulled_after_the_dump(args):
        record = real(args)
        if args[:3] == ["shell", "uiautomator", "dump"]:
            unplug(sim)
        return record

    phone._run_adb = cable_pulled_after_the_dump
    with pytest.raises(DeviceUnreachableError, match="`adb -s emulator-5554 shell cat /sdcard/view.xml` failed"):
        phone.get_screen_hierarchy()
    assert phone._cached_xml is None


def test_a_command_cut_by_the_unplugging_passes_and_the_next_one_fails(phone, sim):
    # The adb client exits 0 for the command that was running when the cable went: the next run tells.
    sim.faults.unplug_on = "input swipe"
    phone.swipe(500, 1500, 500, 500)
    with pytest.raises(DeviceUnreachableError):
        phone.press_back()


def test_typed_text_stays_out_of_the_error(phone, sim):
    unplug(sim)
    with pytest.raises(DeviceUnreachableError) as failure:
        phone.type_text("hunter2 secret")
    assert "hunter2" not in str(failure.value)
    assert f"`adb -s {SERIAL} shell input text <text>` failed" in str(failure.value)


@pytest.fixture
def stand_in_adb(tmp_path, monkeypatch):
    """An adb program that prints $OUT on stdout and $ERR on stderr and exits with $CODE."""
    script = tmp_path / "adb"
    script.write_text(textwrap.dedent("""\
        #!/bin/sh
        printf '%s' "$OUT"
        printf '%s' "$ERR" >&2
        exit "$CODE"
        """))
    script.chmod(script.stat().st_mode | stat.S_IEXEC)

    def answer(code, out="", err=""):
        monkeypatch.setenv("CODE", str(code))
        monkeypatch.setenv("OUT", out)
        monkeypatch.setenv("ERR", err)

    answer.path = str(script)
    return answer


@pytest.mark.parametrize("code, out, err, state", [
    (1, "", "error: device offline\n", "offline"),
    (1, "adb: error: failed to get feature set: device offline\n", "", "offline"),
    (255, "Performing Push Install\n", "error: device offline\n", "offline"),
    (1, "", "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n", "unauthorized"),
    (1, "", "error: device 'emulator-5554' not found\n", "not found"),
    (1, "", "error: device not found\n", "not found"),
    (1, "", "error: no devices/emulators found\n", "no device"),
    (1, "", "error: no devices found\n", "no device"),
    (1, "", "error: more than one device/emulator\n", "more than one device"),
    (1, "", "* daemon not running; starting now at tcp:5037\nadb: error: cannot connect to daemon\n",
     "adb server not reachable"),
    (1, "", "error: protocol fault (couldn't read status): Connection reset by peer\n", "adb server not reachable"),
    (1, "", "error: closed\n", "disconnected"),
    # Not a device that cannot be reached: the record comes back for the operation to read.
    (0, "", "error: device offline\n", None),
    (1, "device offline\n", "", None),
    (1, "", "Error: Unknown command: frobnicate\n", None),
    (1, "", "error: unknown host service\n", None),
    (1, "", "/system/bin/sh: cat: /sdcard/x: No such file or directory\n", None),
    (1, "", "", None),
])
def test_only_adbs_own_words_for_an_unreachable_device_raise(stand_in_adb, tmp_path, code, out, err, state):
    stand_in_adb(code, out, err)
    engine = ADBRuntime(serial=SERIAL, adb_path=stand_in_adb.path, log_path=str(tmp_path / "logs"))
    if state is None:
        record = engine._run_adb(["shell", "ls"])
        assert (record.returncode, record.stdout, record.stderr) == (code, out, err)
        return
    with pytest.raises(DeviceUnreachableError) as failure:
        engine._run_adb(["shell", "ls"])
    assert (failure.value.state, failure.value.command, failure.value.serial) == (state, ["shell", "ls"], SERIAL)
    assert isinstance(failure.value, DeviceError)


@pytest.mark.parametrize("err, opening", [
    ("error: no devices/emulators found\n", "No device is attached"),
    ("error: device offline\n", "The device is offline"),
])
def test_without_a_serial_the_error_speaks_of_the_device(stand_in_adb, tmp_path, err, opening):
    stand_in_adb(1, "", err)
    engine = ADBRuntime(adb_path=stand_in_adb.path, log_path=str(tmp_path / "logs"))
    with pytest.raises(DeviceUnreachableError, match=f"^{opening}: `adb shell input keyevent 4` failed: error: "):
        engine.press_back()


@pytest.mark.parametrize("operation, fails, failure_log, success_log", [
    (lambda e: e.tap("Login"), "input tap", "Tap on 'Login' at (540, 1390) failed: Error: injection refused",
     "Tapped on 'Login'"),
    (lambda e: e.set_location(1.5, 2.5), "am broadcast",
     "Location broadcast for 1.5, 2.5 failed: Error: injection refused", "Location broadcast sent"),
], ids=["tap", "location"])
def test_a_failed_command_of_a_reachable_device_never_logs_success(phone, logs, operation, fails, failure_log,
                                                                     success_log):
    real = phone._run_adb

    def refusing(args):
        record = real(args)
        if " ".join(args).startswith("shell " + fails):
            return subprocess.CompletedProcess(record.args, 1, "", "Error: injection refused\n")
        return record

    phone._run_adb = refusing
    operation(phone)
    assert ("ERROR", failure_log) in logs
    assert not [m for _, m in logs if m.startswith(success_log)]
