"""Fault switches, long-running device commands, the guard against stray adb
servers and the helper fixtures."""

import socket
import subprocess
import sys
import time

import pytest

from devicesim import guard


def adb(sim, *args, **kw):
    return subprocess.run(["adb", "-s", sim.serial, *args], capture_output=True, timeout=60,
                          stdin=subprocess.DEVNULL, **kw)


def wait_for(pred, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if pred():
            return True
        time.sleep(0.02)
    return False


@pytest.mark.parametrize("fault, value, line, head, size", [
    ("crlf", True, "echo a; echo b", b"a\r\nb\r\n", 6),
    ("invalid_utf8", True, "echo a", b"\xfe\xffa\xff\xfe\n", 6),
    ("huge_output", {"echo": 5000}, "echo a", b"a\ndevicesim huge output filler ..", 5002),
    ("huge_output", {"cat": 5000}, "echo a", b"a\n", 2),
])
def test_output_faults(sim, fault, value, line, head, size):
    setattr(sim.faults, fault, value)
    out = adb(sim, "shell", line).stdout
    assert (out[:len(head)], len(out)) == (head, size)


def test_failed_dump_keeps_the_old_file_and_slow_commands_wait(sim):
    assert adb(sim, "shell", "uiautomator", "dump", "/sdcard/view.xml").returncode == 0
    before = sim.device().files["/sdcard/view.xml"]
    sim.device().go_to("home")
    sim.faults.dump_fails = True
    r = adb(sim, "shell", "uiautomator", "dump", "/sdcard/view.xml")
    assert (r.returncode, r.stderr) == (1, b"ERROR: could not get idle state.\n")
    assert adb(sim, "shell", "cat", "/sdcard/view.xml").stdout == before

    sim.faults.slow = {"input tap": 0.5}
    t0 = time.monotonic()
    adb(sim, "shell", "input", "swipe", "1", "2", "3", "4")
    fast = time.monotonic() - t0
    t0 = time.monotonic()
    adb(sim, "shell", "input", "tap", "1", "2")
    assert time.monotonic() - t0 >= 0.5 > fast


@pytest.mark.parametrize("spoilt, stdout, file_check", [
    ("empty", b"UI hierchary dumped to: /sdcard/view.xml\n", lambda xml, full: xml == b""),
    ("cut", b"UI hierchary dumped to: /sdcard/view.xml\n", lambda xml, full: xml == full[:len(full) // 2]),
    ("garbled", b"UI hierchary dumped to: /sdcard/view.xml\n", lambda xml, full: xml.startswith(b"\x1b[0m<<")),
    ("null_root", b"ERROR: null root node returned by UiTestAutomationBridge.\n", lambda xml, full: xml is None),
])
def test_spoilt_dumps_exit_zero(sim, spoilt, stdout, file_check):
    full = sim.device().dump_xml().encode()
    sim.faults.dump_output = spoilt
    r = adb(sim, "shell", "uiautomator", "dump", "/sdcard/view.xml")
    assert (r.returncode, r.stdout) == (0, stdout)
    assert file_check(sim.device().files.get("/sdcard/view.xml"), full)


def test_unplug_on_a_command_removes_the_device_as_it_starts(sim):
    sim.faults.unplug_on = "input swipe"
    assert adb(sim, "shell", "input", "tap", "1", "2").returncode == 0
    cut = adb(sim, "shell", "input", "swipe", "1", "2", "3", "4")
    assert (cut.returncode, cut.stdout, cut.stderr) == (0, b"", b"")  # what the adb client makes of a pulled cable
    assert sim.serial not in sim.devices
    assert "input swipe 1 2 3 4" in sim.journal_commands()
    after = adb(sim, "shell", "input", "tap", "1", "2")
    assert (after.returncode, after.stderr) == (1, b"error: device 'emulator-5554' not found\n")


def test_streaming_logcat_and_screenrecord_end_like_on_a_phone(sim):
    logcat = subprocess.Popen(["adb", "-s", sim.serial, "logcat", "OkHttp:I", "*:S"], stdout=subprocess.PIPE,
                              stdin=subprocess.DEVNULL)
    rec = subprocess.Popen(["adb", "-s", sim.serial, "shell", "screenrecord", "/sdcard/orvanta_rec.mp4",
                            "--time-limit", "180"], stdin=subprocess.DEVNULL)
    assert wait_for(lambda: sim.device().procs)
    sim.device().go_to("items")  # the list screen requests its items
    assert adb(sim, "shell", "pkill", "-INT", "screenrecord").returncode == 0
    assert rec.wait(timeout=10) == 0
    assert sim.device().files["/sdcard/orvanta_rec.mp4"][4:8] == b"ftyp"
    assert adb(sim, "shell", "pkill", "-INT", "screenrecord").returncode == 1
    time.sleep(0.3)
    logcat.terminate()
    out = logcat.communicate(timeout=10)[0].decode()
    assert "I OkHttp  : --> GET https://api.orvanta.test/v1/items?page=1" in out
    assert "ActivityTaskManager" not in out
    assert wait_for(lambda: not sim._conns)  # the server noticed the client going away


def test_guard_finds_and_ends_a_real_server_on_the_port(sim):
    for _ in range(3):
        adb(sim, "shell", "true")
    assert guard.adb_processes(sim.port) == []
    assert not any(e.service == "host:kill" for e in sim.journal)
    # what an adb client leaves behind when it had to start its own server
    decoy = subprocess.Popen(["bash", "-c", 'exec -a adb "$0" -c "import time; time.sleep(60)" -L tcp:%d fork-server'
                              % sim.port, sys.executable])
    try:
        assert wait_for(lambda: guard.adb_processes(sim.port))
        killed = guard.kill_strays(sim.port)
        assert [p.pid for p in killed] == [decoy.pid] and killed[0].is_server
        assert decoy.wait(timeout=10) != 0
    finally:
        decoy.kill()
        decoy.wait()


def test_recording_adb_logs_argv_and_runs_adb(sim, recording_adb):
    r = subprocess.run([recording_adb.path, "-s", sim.serial, "shell", "echo", "hi"], capture_output=True,
                       text=True, timeout=60, stdin=subprocess.DEVNULL)
    assert r.stdout == "hi\n"
    assert recording_adb.calls() == [["-s", sim.serial, "shell", "echo", "hi"]]


def test_emulator_console_modes(emulator_console, sim):
    ok = emulator_console("ok", sim=sim)
    with socket.create_connection(("127.0.0.1", ok.port), timeout=5) as s:
        banner = b""
        while b"OK" not in banner:
            banner += s.recv(100)
        assert banner == b"Android Console: type 'help' for a list of commands\r\nOK\r\n"
        s.sendall(b"geo fix -122.25 37.5\n")
        assert s.recv(100) == b"OK\r\n"
    assert ok.received == ["geo fix -122.25 37.5"]
    assert sim.device(ok.serial).location == (37.5, -122.25)

    with pytest.raises(ConnectionRefusedError):
        socket.create_connection(("127.0.0.1", emulator_console("refuse").port), timeout=5)
    with socket.create_connection(("127.0.0.1", emulator_console("close").port), timeout=5) as s:
        assert s.recv(100) == b""
    with socket.create_connection(("127.0.0.1", emulator_console("silent").port), timeout=5) as s:
        s.settimeout(0.3)
        with pytest.raises(socket.timeout):
            s.recv(100)



def screen_texts(dev):
    """(class, text) of every node of the current screen that shows a text."""
    import xml.etree.ElementTree as ElementTree

    return {(node.get("class"), node.get("text")) for node in ElementTree.fromstring(dev.dump_xml()).iter("node")
            if node.get("text")}


@pytest.mark.parametrize("hidden", [False, True])
def test_browser_opens_any_address_and_searches_offline(sim, hidden):
    sim.faults.no_github_result = hidden
    assert adb(sim, "shell", "am", "start", "-a", "android.intent.action.VIEW", "-d",
               "https://no-such-host.invalid/a/page").returncode == 0
    dev = sim.device()
    assert dev.foreground_package == "com.android.chrome"
    assert {("android.widget.TextView", "no-such-host.invalid"),
            ("android.widget.EditText", "Search")} <= screen_texts(dev)

    dev.focus_field(dev.foreground(), "search")
    dev.input_text("Orvanta")
    dev.keyevent(66)  # ENTER

    texts = {text for _, text in screen_texts(dev)}
    assert 'Results for "Orvanta"' in texts and "Orvanta - Wikipedia" in texts
    assert any("github.com" in text for text in texts) is not hidden
