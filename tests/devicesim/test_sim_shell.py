"""The device shell's parsing, run straight on a device model."""

import pytest

from devicesim.commands import COMMANDS
from devicesim.device import Device
from devicesim.shell import Shell


def run(line, device=None):
    out, err = bytearray(), bytearray()
    sh = Shell(device or Device("emulator-5554"), COMMANDS, out.extend, err.extend)
    status = sh.run(line)
    return out.decode(), err.decode(), status


@pytest.mark.parametrize("line, out, status", [
    ("echo 'a  b' \"c  d\" e\\ f", "a  b c  d e f\n", 0),
    ("echo 'it'\\''s' \"say \\\"hi\\\"\"", "it's say \"hi\"\n", 0),
    ("echo \"$HOME\" '$HOME' x$?y", " $HOME x0y\n", 0),
    ("false; echo $?", "1\n", 0),
    ("false && echo no || echo yes", "yes\n", 0),
    ("true || echo no; echo end", "end\n", 0),
    ("echo one | grep -c one", "1\n", 0),
    ("echo abc | grep x", "", 1),
    ("! false", "", 0),
    ("echo hi > /sdcard/f.txt; cat /sdcard/f.txt; echo more >> /sdcard/f.txt; cat < /sdcard/f.txt", "hi\nhi\nmore\n", 0),
    ("cat /sdcard/none 2>/dev/null; echo $?", "1\n", 0),
    ("echo x # a comment", "x\n", 0),
    ("export ANDROID_LOG_TAGS=\"''\"; echo $ANDROID_LOG_TAGS", "''\n", 0),
    ("exit 4; echo never", "", 4),
])
def test_quoting_lists_and_redirections(line, out, status):
    assert run(line)[0::2] == (out, status)


@pytest.mark.parametrize("line, err, status", [
    ("nosuch arg", "/system/bin/sh: nosuch: inaccessible or not found\n", 127),
    ("echo 'open", "/system/bin/sh: no closing quote\n", 1),
    ("echo a | | b", "/system/bin/sh: syntax error: unexpected '|'\n", 1),
    # what a phone does with an unquoted & in typed text: a background job and a second command
    ("input text a&b", "/system/bin/sh: b: inaccessible or not found\n", 127),
])
def test_errors_as_a_phone_prints_them(line, err, status):
    _, e, s = run(line)
    assert (e, s) == (err, status)


def test_input_and_keys_edit_the_focused_field():
    dev = Device("emulator-5554")
    run("input tap 540 890; input text hello%sworld", dev)
    assert dev.focused_text() == "hello world"
    run("input keyevent 123; input keyevent --meta 4096 29; input keyevent 67", dev)
    assert dev.focused_text() == ""
    run("input text abc; input keyevent 67 67", dev)
    assert dev.focused_text() == "a"
