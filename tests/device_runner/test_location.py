"""set_location: the emulator console stand-in in each of its modes, and the broadcast path."""

import pytest

from engine_fakes import FakeAdb
from orvanta.runtime.device_runner import ADBRuntime

BROADCAST_LOG = "Location broadcast sent for 37.5, -122.25. Ensure 'Mock Locations' is active."


def broadcast_calls(lat, lon):
    return [["shell", "am", "broadcast", "-a", "com.orvanta.SET_LOCATION", "--ef", "lat", lat, "--ef", "lon", lon],
            ["shell", "settings", "put", "secure", "location_mode", "3"]]


@pytest.fixture
def engine(tmp_path):
    def make(serial):
        runtime = ADBRuntime(serial=serial, log_path=str(tmp_path / "logs"))
        runtime._run_adb = FakeAdb()
        return runtime

    return make


@pytest.fixture
def emulator(sim, recording_adb, emulator_console, tmp_path):
    """An emulator device whose console runs in the given mode; its engine runs the real adb client."""

    def make(mode, serial_case=str):
        console = emulator_console(mode, sim=sim)
        engine = ADBRuntime(serial=serial_case(console.serial), adb_path=recording_adb.path,
                            log_path=str(tmp_path / "logs"))
        return console, engine

    return make


def test_console_that_confirms_sets_the_location_without_broadcast(emulator, recording_adb, logs):
    console, engine = emulator("ok")
    assert engine.set_location(37.5, -122.25) is True
    assert console.received == ["geo fix -122.25 37.5"]
    assert console.device.location == (37.5, -122.25)
    assert recording_adb.calls() == []
    assert logs == [("INFO", "Setting location to: Lat=37.5, Lon=-122.25"),
                    ("INFO", "Emulator location updated via telnet.")]


def test_serial_in_capitals_takes_the_console_too(emulator):
    console, engine = emulator("ok", str.upper)
    assert engine.set_location(1, 0.00001) is True
    assert console.received == ["geo fix 1e-05 1"]


@pytest.mark.parametrize("mode, failure, sent", [
    ("error", "the console answered: KO: bad GPS fix arguments", True),
    ("silent", "no reply to geo fix within 2 seconds", True),
    ("close", "the console closed the connection", False),
    ("refuse", "[Errno 111] Connection refused", False),
])
def test_console_failure_falls_back_to_the_broadcast(emulator, recording_adb, fake_clock, logs, mode, failure, sent):
    console, engine = emulator(mode)
    fake_clock.tick = 0.25  # the 2-second console waits run out on the fake fake_clock
    assert engine.set_location(37.5, -122.25) is True
    assert console.received == (["geo fix -122.25 37.5"] if sent else [])
    assert recording_adb.calls() == [["-s", console.serial, *c] for c in broadcast_calls("37.5", "-122.25")]
    dev = console.device
    assert dev.broadcasts[-1] == {"action": "com.orvanta.SET_LOCATION", "extras": {"lat": 37.5, "lon": -122.25}}
    assert dev.location == (37.5, -122.25)
    assert dev.settings["secure"]["location_mode"] == "3"
    assert logs == [("INFO", "Setting location to: Lat=37.5, Lon=-122.25"),
                    ("WARNING", f"Failed to update emulator location via telnet: {failure}"),
                    ("INFO", BROADCAST_LOG)]
    assert fake_clock.sleeps == []


@pytest.mark.parametrize("serial, warning", [
    (None, None),
    ("", None),
    ("192.168.1.5:5555", None),
    ("R58M123ABC", None),
    ("emulator5554", "invalid literal for int() with base 10: 'emulator5554'"),
    ("emulator-99999", "port must be 0-65535."),
])
def test_devices_that_are_not_reachable_emulators_get_the_broadcast(engine, logs, serial, warning):
    runtime = engine(serial)
    assert runtime.set_location(37.5, -122.25) is True
    assert runtime._run_adb.calls == broadcast_calls("37.5", "-122.25")
    expected_warning = [("WARNING", f"Failed to update emulator location via telnet: {warning}")] if warning else []
    assert logs == [("INFO", "Setting location to: Lat=37.5, Lon=-122.25"), *expected_warning,
                    ("INFO", BROADCAST_LOG)]


def test_values_are_written_as_python_prints_them(engine):
    runtime = engine(None)
    runtime.set_location(10, 1e-05)
    assert runtime._run_adb.calls[0][7:] == ["10", "--ef", "lon", "1e-05"]


def test_a_value_with_a_line_break_never_reaches_the_console(engine, emulator_console, logs):
    console = emulator_console("ok")
    runtime = engine(f"emulator-{console.port}")
    runtime.set_location("1\nkill", 2)
    assert console.received == []
    assert logs[1] == ("WARNING",
                       "Failed to update emulator location via telnet: location values must be one line each")
    # The device shell gets the value as one quoted word.
    assert runtime._run_adb.calls[0][7] == "'1\nkill'"
