"""Construction, tool path resolution and the adb runner."""

import os
import stat
import sys

import pytest

from orvanta.runtime.device_runner import ADBRuntime

FIELDS = [
    "serial", "is_windows", "adb_bin", "scrcpy_bin", "cmd_prefix", "_mirror_proc", "_network_proc", "_log_proc",
    "_network_file", "_log_file", "_cached_xml", "_last_dump_time", "cache_ttl", "_known_coords", "_screen_mutated",
]


def test_constructor_sets_the_fifteen_fields_in_order(tmp_path):
    engine = ADBRuntime(serial="emulator-5554", log_path=str(tmp_path / "a" / "b"))
    assert list(vars(engine)) == FIELDS
    assert vars(engine) == {
        "serial": "emulator-5554", "is_windows": sys.platform == "win32", "adb_bin": "adb", "scrcpy_bin": "scrcpy",
        "cmd_prefix": ["adb", "-s", "emulator-5554"], "_mirror_proc": None, "_network_proc": None,
        "_log_proc": None, "_network_file": os.path.join(str(tmp_path / "a" / "b"), "network_capture.log"),
        "_log_file": os.path.join(str(tmp_path / "a" / "b"), "general_capture.log"), "_cached_xml": None,
        "_last_dump_time": 0.0, "cache_ttl": 3.0, "_known_coords": {}, "_screen_mutated": False,
    }
    # The folder is made with its parents; the capture files are not.
    assert (tmp_path / "a" / "b").is_dir() and not list((tmp_path / "a" / "b").iterdir())


@pytest.mark.parametrize("serial, prefix", [(None, ["adb"]), ("", ["adb"]), ("R58M", ["adb", "-s", "R58M"])])
def test_cmd_prefix_names_the_serial_only_when_set(tmp_path, serial, prefix):
    assert ADBRuntime(serial=serial, log_path=str(tmp_path)).cmd_prefix == prefix


@pytest.mark.parametrize("log_path", [None, ""])
def test_default_log_folder_is_relative_to_the_working_folder(tmp_path, monkeypatch, log_path):
    monkeypatch.chdir(tmp_path)
    engine = ADBRuntime(log_path=log_path)
    assert engine._log_file == os.path.join(".orvanta/logs", "general_capture.log")
    assert (tmp_path / ".orvanta" / "logs").is_dir()
    ADBRuntime(log_path=log_path)  # an existing folder is no error


def test_a_file_in_the_way_of_the_log_folder_reaches_the_caller(tmp_path):
    (tmp_path / "logs").write_text("")
    with pytest.raises(FileExistsError):
        ADBRuntime(log_path=str(tmp_path / "logs"))


def test_subclass_keeps_its_own_attributes_and_overrides(tmp_path):
    class Custom(ADBRuntime):
        def _resolve_tool_path(self, provided_path, tool_name):
            return f"/opt/{tool_name}"

    engine = Custom(log_path=str(tmp_path))
    engine.extra = 1
    assert (engine.adb_bin, engine.scrcpy_bin, engine.extra) == ("/opt/adb", "/opt/scrcpy", 1)


def executable(path, text="#!/bin/sh\n"):
    path.write_text(text)
    path.chmod(path.stat().st_mode | stat.S_IEXEC)
    return path


@pytest.fixture
def tools(tmp_path, monkeypatch):
    """A folder `bin` holding adb, a folder `win` holding adb.exe, a folder `empty`; HOME is tmp_path."""
    monkeypatch.setenv("HOME", str(tmp_path))
    monkeypatch.setenv("TOOLS", str(tmp_path / "bin"))
    monkeypatch.delenv("UNSET_TOOLS", raising=False)
    for name in ["bin", "win", "empty", "logs"]:
        (tmp_path / name).mkdir()
    executable(tmp_path / "bin" / "adb")
    executable(tmp_path / "win" / "adb.exe")
    return tmp_path


@pytest.mark.parametrize("windows, provided, expected", [
    (False, None, "adb"),
    (False, "", "adb"),
    (False, "{root}/bin", "{root}/bin/adb"),
    (False, "{root}/bin/", "{root}/bin/adb"),
    (False, "{root}/bin/adb", "{root}/bin/adb"),
    (False, "{root}/bin/../bin/adb", "{root}/bin/adb"),
    (False, "{root}/empty", "{root}/empty"),
    (False, "~/bin/adb", "{root}/bin/adb"),
    (False, "$TOOLS/adb", "{root}/bin/adb"),
    (False, "${TOOLS}", "{root}/bin/adb"),
    (False, "$UNSET_TOOLS/adb", "$UNSET_TOOLS/adb"),
    (False, "~/missing/adb", "~/missing/adb"),
    (False, "{root}/win", "{root}/win"),
    (True, "{root}/win", "{root}/win/adb.exe"),
    (True, "{root}/bin", "{root}/bin"),
    (True, "{root}/win/adb", "{root}/win/adb.exe"),
    (True, "{root}/win/ADB.EXE", "{root}/win/ADB.EXE"),
    (True, "{root}/win/other.exe", "{root}/win/other.exe"),
])
def test_resolve_tool_path(tools, windows, provided, expected):
    engine = ADBRuntime(log_path=str(tools / "logs"))
    engine.is_windows = windows
    provided = provided.replace("{root}", str(tools)) if provided else provided
    assert engine._resolve_tool_path(provided, "adb") == expected.replace("{root}", str(tools))


def test_resolve_tool_path_follows_symbolic_links(tools):
    (tools / "link").symlink_to(tools / "bin")
    engine = ADBRuntime(log_path=str(tools / "logs"))
    assert engine._resolve_tool_path(str(tools / "link"), "adb") == str(tools / "bin" / "adb")


def test_adb_path_from_the_constructor_is_resolved(tools):
    engine = ADBRuntime(serial="s1", adb_path=str(tools / "bin"), log_path=str(tools / "logs"))
    assert engine.adb_bin == str(tools / "bin" / "adb")
    assert engine.cmd_prefix == [str(tools / "bin" / "adb"), "-s", "s1"]


@pytest.fixture
def fake_adb(tmp_path):
    """An adb stand-in that prints its arguments one per line, CR LF ended, plus an invalid byte, then
    exits with the status named by its last argument when that is a number."""
    return executable(tmp_path / "adb", "#!/bin/sh\n"
                      "for a in \"$@\"; do printf '%s\\r\\n' \"$a\"; done\n"
                      "printf 'bad\\377byte\\rend' >&2\n"
                      "case \"$#\" in 0) exit 0;; esac\n"
                      "eval last=\\${$#}\n"
                      "case \"$last\" in *[!0-9]*) exit 0;; esac\n"
                      "exit \"$last\"\n")


def test_run_adb_runs_the_prefix_and_arguments_and_decodes_the_output(tmp_path, fake_adb):
    engine = ADBRuntime(serial="emulator-5554", adb_path=str(fake_adb), log_path=str(tmp_path / "logs"))
    args = ["shell", "echo", "a b&c|d", "3"]
    result = engine._run_adb(args)
    assert result.args == [str(fake_adb), "-s", "emulator-5554", *args]
    assert result.returncode == 3
    assert result.stdout == "-s\nemulator-5554\nshell\necho\na b&c|d\n3\n"
    assert result.stderr == "badbyte\nend"
    assert args == ["shell", "echo", "a b&c|d", "3"] and engine.cmd_prefix[1:] == ["-s", "emulator-5554"]


def test_run_adb_raises_when_adb_cannot_start(tmp_path):
    engine = ADBRuntime(adb_path=str(tmp_path / "no-adb"), log_path=str(tmp_path / "logs"))
    with pytest.raises(FileNotFoundError):
        engine._run_adb(["devices"])


def test_run_adb_with_a_folder_without_adb_says_no_adb_was_found_there(tmp_path):
    folder = tmp_path / "platform-tools"
    folder.mkdir()
    engine = ADBRuntime(adb_path=str(folder), log_path=str(tmp_path / "logs"))
    with pytest.raises(FileNotFoundError, match="No adb program found in this folder") as error:
        engine._run_adb(["devices"])
    assert error.value.filename == str(folder)
