"""Device information and app/device management end to end: the engine runs the real adb client through a
recording wrapper against the simulated device. One table row per call: the exact adb argument lists, the log
lines, the result and what the device shows afterwards."""

import pytest

from orvanta.errors import AdbCommandError
from orvanta.runtime.device_runner import ADBRuntime

SAMPLE = "com.orvanta.sample"
URL = "https://h/p?a=1&b=2"


@pytest.fixture
def engine(sim, recording_adb, tmp_path):
    return ADBRuntime(serial=sim.serial, adb_path=recording_adb.path, log_path=str(tmp_path / "logs"))


def shell(*words):
    return ["shell", *words]


def rotation_commands(value):
    """Automatic rotation off, then the fixed rotation."""
    return [shell("settings", "put", "system", "accelerometer_rotation", "0"),
            shell("content", "insert", "--uri", "content://settings/system", "--bind", "name:s:user_rotation",
                  "--bind", f"value:i:{value}")]


def device_info(dev):
    return {"os_version": dev.props["ro.build.version.release"], "model": dev.props["ro.product.model"],
            "manufacturer": dev.props["ro.product.manufacturer"], "resolution": "1080x2400", "density": "420",
            "serial": dev.serial}


# (call, adb arguments after "-s <serial>", log lines, result (value or function of the device), device check)
TABLE = [
    pytest.param(
        ("get_device_info",),
        [shell("getprop", "ro.build.version.release"), shell("getprop", "ro.product.model"),
         shell("getprop", "ro.product.manufacturer"), shell("wm", "size"), shell("wm", "density")],
        [("INFO", "Retrieving device information..."), ("DEBUG", lambda dev: f"Device Info: {device_info(dev)!r}")],
        device_info, None, id="get_device_info"),
    pytest.param(
        ("get_current_app_info",), [shell("dumpsys", "activity", "activities")], [],
        {"package": SAMPLE, "activity": f"{SAMPLE}.ui.LoginActivity"}, None, id="get_current_app_info"),
    pytest.param(
        ("get_performance_stats", SAMPLE),
        [shell("dumpsys", "meminfo", SAMPLE, "|", "grep", "TOTAL"), shell("top", "-n", "1", "-b", "|", "grep", SAMPLE)],
        # toybox top prints the share without a percent sign: no figure is read
        [], lambda dev: {"memory_mb": round(meminfo_total(dev) / 1024, 2), "cpu_percent": "0%"}, None,
        id="get_performance_stats"),
    pytest.param(
        ("force_stop", SAMPLE), [shell("am", "force-stop", SAMPLE)], [("INFO", f"Force stopping app: {SAMPLE}")],
        None, lambda dev: dev.foreground_package != SAMPLE, id="force_stop"),
    pytest.param(
        ("clear_app_data", SAMPLE), [shell("pm", "clear", SAMPLE)], [("INFO", f"Clearing app data: {SAMPLE}")],
        None, lambda dev: not dev.app_data.get(SAMPLE), id="clear_app_data"),
    pytest.param(
        ("grant_permissions", SAMPLE, ["camera", "android.permission.RECORD_AUDIO", "com.example.permission.MAPS"]),
        [shell("pm", "grant", SAMPLE, "android.permission.CAMERA"),
         shell("pm", "grant", SAMPLE, "android.permission.RECORD_AUDIO"),
         shell("pm", "grant", SAMPLE, "com.example.permission.MAPS")],
        [("INFO", f"Granting permissions to {SAMPLE}: ['camera', 'android.permission.RECORD_AUDIO', "
                  "'com.example.permission.MAPS']")],
        None, lambda dev: {"android.permission.CAMERA", "android.permission.RECORD_AUDIO"}
        <= dev.packages[SAMPLE].permissions, id="grant_permissions"),
    pytest.param(
        ("grant_permissions", SAMPLE, []), [], [("INFO", f"Granting permissions to {SAMPLE}: []")], None, None,
        id="grant_permissions-none"),
    pytest.param(
        ("set_orientation", "Landscape"), rotation_commands("1"), [("INFO", "Setting orientation to: Landscape")],
        None, lambda dev: dev.settings["system"]["user_rotation"] == "1" and dev.display_size() == (2400, 1080),
        id="set_orientation-landscape"),
    pytest.param(
        ("set_orientation", "PORTRAIT"), rotation_commands("0"), [("INFO", "Setting orientation to: PORTRAIT")],
        None, lambda dev: dev.settings["system"]["accelerometer_rotation"] == "0", id="set_orientation-portrait"),
    pytest.param(
        ("set_orientation", "sideways"), rotation_commands("1"), [("INFO", "Setting orientation to: sideways")],
        None, None, id="set_orientation-other-word"),
    pytest.param(
        ("toggle_wifi", False), [shell("svc", "wifi", "disable")], [("INFO", "Setting Wi-Fi to: disable")], None,
        lambda dev: dev.settings["global"]["wifi_on"] == "0", id="toggle_wifi"),
    pytest.param(
        ("toggle_bluetooth", True), [shell("svc", "bluetooth", "enable")], [("INFO", "Setting Bluetooth to: enable")],
        None, lambda dev: dev.settings["global"]["bluetooth_on"] == "1", id="toggle_bluetooth"),
    pytest.param(
        ("launch_app",), [shell("monkey", "-p", "com.android.chrome", "-c", "android.intent.category.LAUNCHER", "1")],
        [("INFO", "Launching app: com.android.chrome")], None,
        lambda dev: dev.foreground_package == "com.android.chrome", id="launch_app-default"),
    pytest.param(
        ("launch_app", ""),
        [shell("monkey", "-p", "com.android.chrome", "-c", "android.intent.category.LAUNCHER", "1")],
        [("INFO", "Launching app: com.android.chrome")], None, None, id="launch_app-empty"),
    pytest.param(
        ("navigate", URL), [shell("am", "start", "-a", "android.intent.action.VIEW", "-d", f"'{URL}'")],
        [("INFO", f"Navigating to: {URL}")], None,
        lambda dev: dev.foreground_package == "com.android.chrome"
        and dev.foreground().state["history"][-1] == URL, id="navigate"),
    pytest.param(
        ("connect_device", "10.0.0.7:5555"), [["connect", "10.0.0.7:5555"]],
        [("INFO", "Connecting to device: 10.0.0.7:5555")], None, None, id="connect_device"),
    pytest.param(
        ("disconnect_device",), [["disconnect", "emulator-5554"]], [("INFO", "Disconnecting device: emulator-5554")],
        None, None, id="disconnect_device"),
    pytest.param(
        ("disconnect_device", "10.0.0.7:5555"), [["disconnect", "10.0.0.7:5555"]],
        [("INFO", "Disconnecting device: 10.0.0.7:5555")], None, None, id="disconnect_device-named"),
]


def meminfo_total(dev):
    from devicesim.commands import _meminfo

    return int(next(line for line in _meminfo(dev, SAMPLE) if line.strip().startswith("TOTAL ")).split()[1])


@pytest.mark.parametrize("call, arguments, log_lines, result, check", TABLE)
def test_operation(engine, sim, recording_adb, logs, fake_clock, call, arguments, log_lines, result, check):
    dev = sim.device()
    expected_result = result(dev) if callable(result) else result
    expected_logs = [(level, text(dev) if callable(text) else text) for level, text in log_lines]
    name, *args = call
    assert getattr(engine, name)(*args) == expected_result
    assert recording_adb.calls() == [["-s", sim.serial, *a] for a in arguments]
    assert logs == expected_logs
    if check is not None:
        assert check(sim.device())


@pytest.mark.parametrize("call, pauses", [(("set_orientation", "portrait"), [1.0]), (("navigate", URL), [3.0]),
                                          (("launch_app", SAMPLE), [])])
def test_pauses(engine, fake_clock, call, pauses):
    name, *args = call
    getattr(engine, name)(*args)
    assert fake_clock.sleeps == pauses


def test_install_and_uninstall_report_the_exit_code_of_adb(engine, sim, recording_adb, tmp_path, logs):
    from devicesim.device import make_apk

    apk = make_apk(str(tmp_path / "demo.apk"), "com.example.demo")
    assert engine.install_app(apk) is True
    assert "com.example.demo" in sim.device().installed_packages
    assert logs == [("INFO", f"Installing app from: {apk}"), ("SUCCESS", "App installed successfully.")]
    assert engine.uninstall_app("com.example.demo") is True
    assert "com.example.demo" not in sim.device().installed_packages
    with pytest.raises(AdbCommandError, match=r"^`adb -s emulator-5554 uninstall com.example.demo` failed: "
                                              r"Failure \[DELETE_FAILED_INTERNAL_ERROR\]$") as failure:
        engine.uninstall_app("com.example.demo")
    assert failure.value.command == ["uninstall", "com.example.demo"] and failure.value.returncode == 1
    assert recording_adb.calls() == [["-s", sim.serial, "install", "-r", apk],
                                     ["-s", sim.serial, "uninstall", "com.example.demo"],
                                     ["-s", sim.serial, "uninstall", "com.example.demo"]]
    assert logs[2:] == [("INFO", "Uninstalling app: com.example.demo")] * 2


def test_performance_stats_read_the_share_of_the_older_top_format(engine, sim):
    sim.device().top_style = "legacy"
    assert engine.get_performance_stats(SAMPLE)["cpu_percent"] == "12%"


@pytest.mark.parametrize("content, error_output", [
    (b"not an archive", "Failure [INSTALL_PARSE_FAILED_NOT_APK: "),
    (None, "adb: error: cannot stat '"),  # adb says this on its standard output
])
def test_failed_install_fails_in_adbs_words(engine, sim, tmp_path, logs, content, error_output):
    apk = tmp_path / "broken.apk"
    if content is not None:
        apk.write_bytes(content)
    with pytest.raises(AdbCommandError) as failure:
        engine.install_app(str(apk))
    assert str(failure.value).startswith(f"`adb -s emulator-5554 install -r {apk}` failed: ")
    assert error_output in str(failure.value) and failure.value.returncode != 0
    level, message = logs[-1]
    assert level == "ERROR" and message.startswith("Installation failed: ") and error_output in message


def test_values_from_outside_are_one_word_for_the_device_shell(engine, sim, recording_adb):
    hostile = "com.x; input keyevent 3"
    engine.force_stop(hostile)
    engine.launch_app(hostile)
    engine.grant_permissions(hostile, ["a b"])
    assert [c[2:] for c in recording_adb.calls()] == [
        shell("am", "force-stop", f"'{hostile}'"),
        shell("monkey", "-p", f"'{hostile}'", "-c", "android.intent.category.LAUNCHER", "1"),
        shell("pm", "grant", f"'{hostile}'", "'android.permission.A B'"),
    ]
    # Nothing after the ";" ran on the device: the home key was never pressed.
    assert not any("keyevent" in c and not c.startswith(("am ", "monkey ", "pm ")) for c in sim.journal_commands())


def test_disconnect_without_any_serial_disconnects_every_network_device(sim, recording_adb, tmp_path, logs):
    engine = ADBRuntime(adb_path=recording_adb.path, log_path=str(tmp_path / "logs"))
    engine.connect_device("10.0.0.7:5555")
    engine.disconnect_device()
    assert recording_adb.calls() == [["connect", "10.0.0.7:5555"], ["disconnect"]]
    assert logs[-1] == ("INFO", "Disconnecting device: None")
    assert "10.0.0.7:5555" not in sim.devices
