"""The simulated phone as the real adb client sees it."""

import socket
import struct
import subprocess

import pytest
from PIL import Image

from devicesim import make_apk


def adb(sim, *args, serial=True):
    cmd = ["adb"] + (["-s", sim.serial] if serial else []) + list(args)
    return subprocess.run(cmd, capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)


def request(port, *services):
    """Send host requests on one connection; returns the socket for reading the reply."""
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    for svc in services:
        data = svc.encode()
        s.sendall(b"%04x" % len(data) + data)
    return s


def read_all(s):
    out = b""
    while chunk := s.recv(65536):
        out += chunk
    s.close()
    return out


def test_host_framing(sim):
    sim.add_device("emulator-5556", "offline")
    assert read_all(request(sim.port, "host:version")) == b"OKAY00040029"
    assert read_all(request(sim.port, "host:devices")) == b"OKAY002bemulator-5554\tdevice\nemulator-5556\toffline\n"
    assert read_all(request(sim.port, "host-serial:nope:features")) == b"FAIL0017device 'nope' not found"
    assert read_all(request(sim.port, "host:kill")) == b"OKAY"
    # the server stays up after a kill request
    assert read_all(request(sim.port, "host:version")) == b"OKAY00040029"


def test_shell_v2_framing(sim):
    s = request(sim.port, "host:tport:serial:emulator-5554", "shell,v2,raw:echo out; echo err >&2; exit 3")
    data = read_all(s)
    assert data[:12] == b"OKAY" + struct.pack("<Q", 1) and data[12:16] == b"OKAY"
    packets, rest = [], data[16:]
    while rest:
        ident, n = rest[0], struct.unpack("<I", rest[1:5])[0]
        packets.append((ident, rest[5:5 + n]))
        rest = rest[5 + n:]
    assert packets == [(1, b"out\n"), (2, b"err\n"), (3, b"\x03")]


def test_sync_framing(sim):
    sim.device().write_file("/sdcard/a.bin", b"xyz")
    s = request(sim.port, "host:transport:emulator-5554", "sync:")
    for rid, path in ((b"STA2", b"/sdcard/a.bin"), (b"STA2", b"/sdcard/none"), (b"RECV", b"/sdcard/a.bin")):
        s.sendall(rid + struct.pack("<I", len(path)) + path)
    s.sendall(b"QUIT\0\0\0\0")
    data = read_all(s)
    assert data[:8] == b"OKAYOKAY"
    stat_ok, stat_missing, recv = data[8:80], data[80:152], data[152:]
    fields = struct.unpack("<4sIQQIIIIQqqq", stat_ok)
    assert fields[0] == b"STA2" and fields[1] == 0 and fields[4] & 0o170000 == 0o100000 and fields[8] == 3
    assert struct.unpack("<4sI", stat_missing[:8]) == (b"STA2", 2)
    assert recv == b"DATA\x03\0\0\0xyzDONE\0\0\0\0"


@pytest.mark.parametrize("line, out, status", [
    ("false", "", 1),
    ("exit 3", "", 3),
    ("echo a; echo b", "a\nb\n", 0),
    ("nosuchcmd", "", 127),
])
def test_exit_codes_reach_client(sim, line, out, status):
    r = adb(sim, "shell", line)
    assert (r.stdout, r.returncode) == (out, status)
    if status == 127:
        assert r.stderr == "/system/bin/sh: nosuchcmd: inaccessible or not found\n"
    assert sim.journal_commands() == [line]


def test_login_screen_transition(sim, tmp_path):
    def dump():
        assert adb(sim, "shell", "uiautomator", "dump", "/sdcard/view.xml").stdout == \
            "UI hierchary dumped to: /sdcard/view.xml\n"
        return adb(sim, "shell", "cat", "/sdcard/view.xml").stdout

    first = dump()
    assert first.startswith("<?xml version='1.0' encoding='UTF-8' standalone='yes' ?><hierarchy rotation=\"0\">")
    assert 'text="Login" resource-id="com.orvanta.sample:id/login_button" class="android.widget.Button"' in first
    for cmd in (["input", "tap", "540", "890"], ["input", "text", "alice"], ["input", "tap", "540", "1070"],
                ["input", "text", "pw%s1"], ["input", "tap", "540", "1390"]):
        adb(sim, "shell", *cmd)
    after = dump()
    assert 'text="Welcome, alice!"' in after and "login_button" not in after
    assert sim.device().screen == "home"
    assert "--> POST https://api.orvanta.test/v1/login" in "\n".join(sim.device().logcat.lines("main"))

    adb(sim, "shell", "screencap", "-p", "/sdcard/screen.png")
    assert adb(sim, "pull", "/sdcard/screen.png", str(tmp_path / "s.png")).returncode == 0
    img = Image.open(tmp_path / "s.png")
    assert (img.mode, img.size) == ("RGBA", (1080, 2400))
    assert img.getpixel((540, 590)) == (0x1A, 0x73, 0xE8, 255)  # the blue "Items" button of the home screen
    assert sim.journal_commands() == [
        "uiautomator dump /sdcard/view.xml", "cat /sdcard/view.xml", "input tap 540 890", "input text alice",
        "input tap 540 1070", "input text pw%s1", "input tap 540 1390", "uiautomator dump /sdcard/view.xml",
        "cat /sdcard/view.xml", "screencap -p /sdcard/screen.png"]


def test_push_pull_install_round_trip(sim, tmp_path):
    src = tmp_path / "data.bin"
    src.write_bytes(bytes(range(256)) * 1000)
    assert adb(sim, "push", str(src), "/sdcard/Download/").returncode == 0
    assert sim.device().files["/sdcard/Download/data.bin"] == src.read_bytes()
    assert adb(sim, "pull", "/sdcard/Download/data.bin", str(tmp_path / "back.bin")).returncode == 0
    assert (tmp_path / "back.bin").read_bytes() == src.read_bytes()

    r = adb(sim, "install", "-r", make_apk(str(tmp_path / "some.apk"), "com.example.some"))
    assert r.returncode == 0 and "Success" in r.stdout
    assert "package:com.example.some" in adb(sim, "shell", "pm", "list", "packages").stdout.splitlines()
    assert "/data/local/tmp/some.apk" not in sim.device().files  # the client removes its upload

    (tmp_path / "bad.apk").write_text("not an archive")
    r = adb(sim, "install", "-r", str(tmp_path / "bad.apk"))
    assert r.returncode != 0 and "INSTALL_PARSE_FAILED_NOT_APK" in r.stderr


def test_device_states_and_selection(sim):
    sim.add_device("emulator-5556", "offline")
    sim.add_device("R58M123", "unauthorized")
    assert adb(sim, "devices", serial=False).stdout == (
        "List of devices attached\nemulator-5554\tdevice\nemulator-5556\toffline\nR58M123\tunauthorized\n\n")
    assert adb(sim, "shell", "true", serial=False).stderr == "error: more than one device/emulator\n"
    for serial, msg in (("emulator-5556", "error: device offline"), ("R58M123", "error: device unauthorized."),
                        ("nope", "error: device 'nope' not found")):
        r = subprocess.run(["adb", "-s", serial, "shell", "true"], capture_output=True, text=True, timeout=30,
                           stdin=subprocess.DEVNULL)
        assert r.returncode == 1 and r.stderr.startswith(msg)
    sim.faults.offline = True
    assert adb(sim, "shell", "true").stderr == "error: device offline\n"
