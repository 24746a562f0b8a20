import random
import shlex
import subprocess

import pytest

from orvanta import _common


@pytest.mark.parametrize(
    "argument, quoted",
    [
        ("540", "540"),
        ("com.example.app", "com.example.app"),
        ("hello%sworld", "hello%sworld"),
        ("/sdcard/view.xml", "/sdcard/view.xml"),
        ("a-b_c@d+e=f:g,h", "a-b_c@d+e=f:g,h"),
        ("", "''"),
        ("a b", "'a b'"),
        ("O'Brien", "'O'\\''Brien'"),
        ("a;b&c", "'a;b&c'"),
        ("$(reboot)", "'$(reboot)'"),
        ("`id`", "'`id`'"),
        ("https://h/p?a=1&b=2", "'https://h/p?a=1&b=2'"),
        ("ü", "'ü'"),
    ],
)
def test_shell_quote_table(argument, quoted):
    assert _common.shell_quote(argument) == quoted


def test_shell_quote_round_trips_through_a_posix_shell():
    rng = random.Random(3)
    alphabet = "ab '\"\\$`;&|<>*?~#!(){}[]\n\t%=,.:/-_@"
    for _ in range(200):
        text = "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 10)))
        assert shlex.split(_common.shell_quote(text)) == [text]
        if "'" not in text:
            assert _common.shell_quote(text) == shlex.quote(text)
    result = subprocess.run(["sh", "-c", "printf %s " + _common.shell_quote("a'b $HOME `x`")], capture_output=True, text=True)
    assert result.stdout == "a'b $HOME `x`"


@pytest.mark.parametrize(
    "arguments",
    [
        ["adb", "-s", "emulator-5554", "shell", "input", "tap", "540", "1200"],
        ["a b", "", "tab\there"],
        ['say "hi"', 'back\\"slash', "trailing\\", "trailing space\\ ", "\\\\server\\share"],
        ["&", "|", "a^b", "<in>"],
    ],
)
def test_windows_command_line_matches_the_standard_rules(arguments):
    assert _common.windows_command_line(arguments) == subprocess.list2cmdline(arguments)
