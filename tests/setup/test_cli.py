"""The `orvanta` command line, in process: help, bad arguments, scaffolding, the Studio hook, the doctor,
devices, run and report."""

import os
import re
import sys
import time
import types

import pytest

from orvanta import cli


@pytest.fixture
def orvanta(capsys):
    """orvanta(*argv) -> (exit status, stdout, stderr); argparse's own exits give their status too."""

    def run(*argv):
        capsys.readouterr()
        try:
            code = cli.main(list(argv))
        except SystemExit as exit:
            code = exit.code
        out, err = capsys.readouterr()
        return code, out, err

    return run


OVERWRITE = "--overwrite replace an existing orvanta.yaml with the default configuration (the project's other files"
HELP = [
    ("init", ["project_folder", OVERWRITE, "Scaffold a test project"]),
    ("setup", ["--project_folder FOLDER", OVERWRITE, "Scaffold a test project"]),
    ("doctor", ["says what is missing and how to get it"]),
    ("devices", ["attached and ready"]),
    ("interactive", ["Orvanta Studio"]),
    ("run", ["-n COUNT", "pytest-xdist", "-s", "TEST", "exit status is pytest's"]),
    ("report", ["last `orvanta run`"]),
    ("record", ["--output FILE", "recorded test script"]),
    ("studio", ["visual inspector and recorder"]),
]


@pytest.mark.parametrize("command, phrases", HELP, ids=[row[0] for row in HELP])
def test_each_command_explains_itself(orvanta, command, phrases):
    code, out, _ = orvanta(command, "--help")
    assert code == 0 and out.startswith(f"usage: orvanta {command}")
    for phrase in phrases:
        assert phrase in " ".join(out.split()), phrase


def test_the_overview_lists_every_command(orvanta):
    code, out, _ = orvanta("--help")
    assert code == 0
    for command, _ in HELP:
        assert re.search(rf"^    {command}\b", out, re.M), command


@pytest.mark.parametrize("argv, complaint", [
    (["frobnicate"], "invalid choice: 'frobnicate'"),
    (["run", "-n", "0"], "invalid count '0'"),
    (["run", "-n", "many"], "invalid count 'many'"),
    (["record", "--output"], "expected one argument"),
    (["setup", "--project-folder", "x"], "unrecognized arguments: --project-folder x"),
    (["doctor", "extra"], "unrecognized arguments: extra"),
    (["init", "a", "b"], "unrecognized arguments: b"),
    (["--bogus"], "unrecognized arguments: --bogus"),
    (["--bogus", "run", "tests"], "unrecognized arguments: --bogus"),
    (["-x", "--bogus", "doctor"], "unrecognized arguments: -x --bogus"),
])
def test_bad_arguments_are_argparse_errors(orvanta, argv, complaint):
    code, out, err = orvanta(*argv)
    assert code == 2 and out == ""
    assert err.startswith("usage: orvanta") and complaint in err


@pytest.mark.parametrize("argv, folder", [(["init", "p"], "p"), (["setup", "--project_folder", "p"], "p"),
                                          (["init"], "."), (["setup", "--overwrite"], ".")])
def test_init_and_setup_scaffold(tmp_path, monkeypatch, orvanta, argv, folder):
    monkeypatch.chdir(tmp_path)
    code, out, _ = orvanta(*argv)
    assert code == 0
    assert (tmp_path / folder / "orvanta.yaml").is_file() and (tmp_path / folder / "tests/test_sample.py").is_file()
    assert f"Orvanta Project is now Initialized in {folder}!" in out


def test_setup_reports_a_failure(tmp_path, monkeypatch, orvanta):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "taken").write_text("a file")
    code, _, err = orvanta("setup", "--project_folder", "taken")
    assert code == 1 and err.startswith("orvanta setup: [Errno 17] File exists")


def test_init_refuses_a_linked_tests_folder_and_writes_nothing(tmp_path, monkeypatch, orvanta):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "elsewhere").mkdir()
    (tmp_path / "p1").mkdir()
    (tmp_path / "p1" / "tests").symlink_to(tmp_path / "elsewhere")
    code, _, err = orvanta("init", "p1")
    assert code == 1
    assert err.startswith(f"orvanta init: tests in {tmp_path / 'p1'} is a symbolic link (to {tmp_path / 'elsewhere'})")
    assert sorted(os.listdir(tmp_path / "p1")) == ["tests"] and os.listdir(tmp_path / "elsewhere") == []


STUDIO = [(["record", "--output", "tests/new.py"], {"output": "tests/new.py"}), (["record"], {"output": None}),
          (["interactive"], {}), (["studio"], {})]


@pytest.mark.parametrize("argv, options", STUDIO)
def test_studio_commands_call_the_recorder_when_it_has_main(monkeypatch, orvanta, argv, options):
    calls = []
    recorder = types.ModuleType("orvanta.recorder")
    recorder.main = lambda **kw: calls.append(kw) or 3
    monkeypatch.setitem(sys.modules, "orvanta.recorder", recorder)
    assert orvanta(*argv)[0] == 3
    assert calls == [options]


@pytest.mark.parametrize("recorder", [None, types.ModuleType("orvanta.recorder")], ids=["missing", "no main"])
@pytest.mark.parametrize("argv", [row[0] for row in STUDIO])
def test_studio_commands_say_when_the_studio_is_missing(monkeypatch, orvanta, argv, recorder):
    monkeypatch.setitem(sys.modules, "orvanta.recorder", recorder)
    code, out, err = orvanta(*argv)
    assert (code, out, err) == (1, "", "Orvanta Studio is not available in this installation yet.\n")


def test_doctor_on_a_healthy_project(sim, project_dir, orvanta):
    code, out, _ = orvanta("doctor")
    lines = out.splitlines()
    assert code == 0
    assert lines[0] == f"Orvanta health check in {project_dir}"
    assert "  ok      configuration: orvanta.yaml (1 device entry)" in lines
    assert "  ok      device: emulator-5554" in lines
    assert any(line.startswith("  ok      adb: ") and "Android Debug Bridge" in line for line in lines)
    assert ("  note    scrcpy: scrcpy not found (only needed to mirror the screen on the desktop; no test run "
            "starts it)") in lines
    assert ("  note    configuration: timeout, auto_scroll, performance, mirror_screen and tools.log_path are read "
            "by nothing in a test run: changing them has no effect (capture logs go to .orvanta/logs)") in lines
    assert lines[-1] == "Everything Orvanta needs is in place."


def test_doctor_passes_with_mirror_screen_on_and_no_scrcpy(sim, project_dir, orvanta):
    set_config(project_dir, **{"record_video": "mirror_screen: true\nrecord_video"})
    code, out, _ = orvanta("doctor")
    assert code == 0 and "  note    scrcpy: scrcpy not found" in out


def set_config(project_dir, **changes):
    text = (project_dir / "orvanta.yaml").read_text()
    for old, new in changes.items():
        text = text.replace(old, new)
    (project_dir / "orvanta.yaml").write_text(text)


DOCTOR = [
    ("no configuration", lambda sim, d: (d / "orvanta.yaml").unlink(),
     ["  missing configuration: no orvanta.yaml in {d}",
      "           fix: run `orvanta init` to create a project here, or change to your project folder"]),
    ("unreadable configuration", lambda sim, d: set_config(d, **{"devices:": "devices: 5\nold_devices:"}),
     ["  missing configuration: orvanta.yaml could not be read: orvanta.yaml: 'devices' must be a list"]),
    ("no adb", lambda sim, d: set_config(d, **{"adb_path: ''": "adb_path: '/no/such/adb'"}),
     ["  missing adb: /no/such/adb not found", "  note    device: not checked without adb"]),
    ("no device", lambda sim, d: sim.remove_device(sim.serial), ["  missing device: no device is attached"]),
    ("other device configured", lambda sim, d: set_config(d, **{"emulator-5554": "emulator-9999"}),
     ["  missing device: the configured device emulator-9999 is not attached (attached: emulator-5554)"]),
    ("unauthorized device", lambda sim, d: (sim.remove_device(sim.serial), sim.add_device("R58M123", "unauthorized")),
     ["  missing device: R58M123 is attached but unauthorized: this computer may not debug it yet",
      "           fix: unlock the phone and accept its \"Allow USB debugging?\" prompt"]),
    ("configured device unauthorized", lambda sim, d: (sim.remove_device(sim.serial), sim.add_device("0123456789ABCDEF"),
                                                       sim.add_device(sim.serial, "unauthorized")),
     ["  missing device: emulator-5554 is attached but unauthorized"]),
    ("missing package", lambda sim, d: cli.PYTHON_PACKAGES.append(("no_such_module_xyz", "no-such-dist", None)),
     ["  missing Python packages: no-such-dist not installed"]),
]


@pytest.mark.parametrize("breaks, expected", [row[1:] for row in DOCTOR], ids=[row[0] for row in DOCTOR])
def test_doctor_says_what_is_missing(sim, project_dir, monkeypatch, orvanta, breaks, expected):
    monkeypatch.setattr(cli, "PYTHON_PACKAGES", list(cli.PYTHON_PACKAGES))
    breaks(sim, project_dir)
    code, out, _ = orvanta("doctor")
    lines = out.splitlines()
    assert code == 1
    for start in expected:  # each expected line, or the start of one
        assert any(line.startswith(start.format(d=project_dir)) for line in lines), start
    problems = sum(line.startswith("  missing") for line in lines)
    assert lines[-1] == f"{problems} problem{'s' if problems > 1 else ''} found."


def test_doctor_names_unknown_keys_and_their_closest_known_key(sim, project_dir, orvanta):
    set_config(project_dir, **{"timeout: 30": "timout: 30\nscreenshot_dir: shots"})
    code, out, _ = orvanta("doctor")
    lines = out.splitlines()
    assert code == 0  # the file loads: the run works, on the defaults of those keys
    at = lines.index("  ok      configuration: orvanta.yaml (1 device entry)")
    assert lines[at + 1:at + 3] == [
        "  warning configuration: orvanta.yaml: unknown key 'timout' (did you mean 'timeout'?); "
        "Orvanta does not read it",
        "  warning configuration: orvanta.yaml: unknown key 'screenshot_dir' (did you mean 'screenshots_dir'?); "
        "Orvanta does not read it"]


def test_devices(sim, project_dir, orvanta):
    sim.add_device("0123456789ABCDEF")
    assert orvanta("devices") == (0, "Attached devices (2):\n  emulator-5554  sdk_gphone64_x86_64\n"
                                     "  0123456789ABCDEF  sdk_gphone64_x86_64\n", "")
    sim.remove_device(sim.serial)
    sim.remove_device("0123456789ABCDEF")
    code, out, _ = orvanta("devices")
    assert code == 0 and out.startswith("No device is attached.\n")
    sim.add_device("R58M123", "unauthorized")
    code, out, _ = orvanta("devices")
    assert code == 0 and out.startswith("Attached but unauthorized: R58M123.\nTo authorize: unlock the phone and "
                                        "accept its \"Allow USB debugging?\" prompt")
    assert "No device is attached" not in out
    set_config(project_dir, **{"adb_path: ''": "adb_path: '/no/such/adb'"})
    code, out, err = orvanta("devices")
    assert code == 1 and err.startswith("orvanta devices: adb not found (/no/such/adb): install the Android SDK")


def test_doctor_and_devices_give_up_on_an_adb_server_that_never_answers(project_dir, silent_adb_server,
                                                                         monkeypatch, orvanta):
    import orvanta.devices.manager as manager

    monkeypatch.setattr(manager, "ADB_TIMEOUT", 0.5)
    started = time.monotonic()
    code, out, _ = orvanta("doctor")
    assert code == 1
    assert ("  missing device: adb did not answer within 0.5 s: `adb devices -l` was stopped (adb's server may "
            "hang: `adb kill-server` ends it)") in out.splitlines()
    assert "fix: end adb's server with `adb kill-server`" in out
    code, _, err = orvanta("devices")
    assert code == 1
    assert err.startswith("orvanta devices: adb did not answer within 0.5 s: `adb devices -l` was stopped")
    assert time.monotonic() - started < 10


def test_doctor_gives_up_on_an_adb_program_that_never_ends(project_dir, tmp_path, monkeypatch, orvanta):
    hanging = tmp_path / "adb"
    hanging.write_text("#!/bin/sh\nexec sleep 30\n")
    hanging.chmod(0o755)
    set_config(project_dir, **{"adb_path: ''": f"adb_path: '{hanging}'"})
    monkeypatch.setattr(cli, "ADB_VERSION_TIMEOUT", 0.5)
    code, out, _ = orvanta("doctor")
    assert code == 1
    assert f"  missing adb: `{hanging} version` did not answer within 0.5 s" in out.splitlines()


def test_run_leaves_the_unknown_key_warning_to_the_test_run(tmp_path, monkeypatch, orvanta, recwarn):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "orvanta.yaml").write_text("timout: 5\n")
    monkeypatch.setattr(cli, "_run_pytest", lambda command: 0)
    assert orvanta("run")[0] == 0
    assert [str(w.message) for w in recwarn] == []


def test_run_passes_its_options_to_pytest(tmp_path, monkeypatch, orvanta):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "orvanta.yaml").write_text("output_dir: out\n")
    commands = []
    monkeypatch.setattr(cli, "_run_pytest", lambda command: commands.append(command) or 5)
    runs = [["-n", "2", "-s", "tests/test_a.py"], ["-n", "auto"], ["-k", "sample"],
            ["-sv", "-x", "--maxfail", "2", "tests/", "-k", "not slow", "-p", "no:cacheprovider"]]
    for argv in runs:
        assert orvanta("run", *argv)[0] == 5
    # Options the command does not know go to pytest as written, in their order.
    assert commands == [[sys.executable, "-m", "pytest", "--junitxml=out/report.xml", *argv] for argv in runs]


def test_report_before_and_after_a_run(tmp_path, monkeypatch, orvanta):
    monkeypatch.chdir(tmp_path)
    code, out, _ = orvanta("report")
    assert (code, out) == (1, f"No orvanta run recorded in {tmp_path / '.orvanta'}: run orvanta run first (a plain "
                              "pytest run writes no report).\n")
    # tools.log_path is read by nothing: the device logs are where the captures are written
    (tmp_path / "orvanta.yaml").write_text("tools:\n  log_path: elsewhere\n")
    (tmp_path / "elsewhere").mkdir()
    (tmp_path / "elsewhere/old.log").write_text("x")
    (tmp_path / ".orvanta/logs").mkdir(parents=True)
    (tmp_path / ".orvanta/logs/network_capture.log").write_text("x")
    (tmp_path / ".orvanta/screenshots").mkdir(parents=True)
    (tmp_path / ".orvanta/screenshots/login [1].png").write_bytes(b"png")
    (tmp_path / ".orvanta/report.xml").write_text(
        '<testsuites><testsuite tests="3" failures="1" errors="0" skipped="1" '
        'timestamp="2026-01-02T03:04:05.678"/></testsuites>')
    code, out, _ = orvanta("report")
    assert code == 0
    assert out.splitlines() == [
        "Last orvanta run: 3 tests: 1 passed, 1 failed, 0 errors, 1 skipped (started 2026-01-02 03:04:05)",
        f"Test report: {tmp_path}/.orvanta/report.xml",
        f"Screenshots: {tmp_path}/.orvanta/screenshots (1)",
        "  login [1].png",
        f"Recordings: {tmp_path}/.orvanta/recordings (0)",
        f"Device logs: {tmp_path}/.orvanta/logs (1)",
        "  network_capture.log",
    ]
