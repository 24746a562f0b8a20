"""The `orvanta` command line: project set-up, health check, devices, test runs, their evidence and the Studio.

Every command works on the project in the current folder (its `orvanta.yaml`), except `init` and `setup`,
which name the folder to scaffold. Exit status: 0 on success, 1 when the command could not do its job,
2 for a bad command line (argparse), and pytest's own status for `run`.
"""

from __future__ import annotations

import argparse
import importlib
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import warnings
from collections.abc import Callable, Sequence
from pathlib import Path
from typing import TYPE_CHECKING, NamedTuple, cast

if TYPE_CHECKING:
    from rich.console import Console

    from orvanta.config.models import OrvantaConfig
    from orvanta.devices.manager import DeviceInfo

# Seconds `adb version` may take (it needs no server); `adb devices -l` has the limit of orvanta.devices.manager.
ADB_VERSION_TIMEOUT = 5.0

REPORT_FILE = "report.xml"  # JUnit XML report of the last `orvanta run`, in the data folder
# Where the device engine writes its capture logs: its default folder, since a run passes it no log_path.
CAPTURE_LOG_FOLDER = ".orvanta/logs"
# Known keys of orvanta.yaml that nothing in a test run reads.
UNREAD_KEYS = ("timeout", "auto_scroll", "performance", "mirror_screen", "tools.log_path")

# (module, distribution, what needs it): the Python packages `doctor` looks for.
PYTHON_PACKAGES = [
    ("loguru", "loguru", None),
    ("rich", "rich", None),
    ("yaml", "PyYAML", None),
    ("requests", "requests", None),
    ("PIL", "Pillow", None),
    ("numpy", "numpy", None),
    ("cv2", "opencv-python-headless", None),
    ("selenium", "selenium", None),
    ("pytest", "pytest", None),
    ("xdist", "pytest-xdist", "only for `orvanta run -n`"),
]

PLATFORM_TOOLS_HINT = ("install the Android SDK platform-tools "
                       "(https://developer.android.com/tools/releases/platform-tools) and put adb on your PATH, "
                       "or set tools.adb_path in orvanta.yaml")
DEVICE_HINT = ("connect a phone with USB debugging on and accept its authorisation prompt, or start an emulator; "
               "`orvanta devices` lists what adb sees")
UNAUTHORIZED_HINT = ("unlock the phone and accept its \"Allow USB debugging?\" prompt (tick \"Always allow from this "
                     "computer\"); if no prompt shows, unplug and reconnect the cable, or revoke the USB debugging "
                     "authorisations in the phone's developer options and connect again")


def _unauthorized(devices: Sequence[DeviceInfo]) -> list[str]:
    """The serials of the devices that adb lists as attached but not authorised for this computer."""
    return [device.id for device in devices if device.state == "unauthorized"]


def _console() -> Console:
    from rich.console import Console

    # No wrapping of long paths, and ":name:" in outside text stays text.
    return Console(soft_wrap=True, emoji=False, highlight=False)


def _escape(value: object) -> str:
    from rich.markup import escape

    return escape(str(value))


def _fail(command: str, message: str) -> int:
    print(f"orvanta {command}: {message}", file=sys.stderr)
    return 1


def _load_config() -> OrvantaConfig:
    from orvanta.config.models import load_config

    return load_config()


def _worker_count(text: str) -> int | str:
    if text == "auto":
        return text
    try:
        count = int(text)
    except ValueError:
        count = 0
    if count < 1:
        raise argparse.ArgumentTypeError(f"invalid count {text!r}: give a whole number of 1 or more, or 'auto'")
    return count


# ---------------------------------------------------------------- scaffolding

def cmd_setup(args: argparse.Namespace) -> int:
    from orvanta.setup import SetupManager

    SetupManager().full_setup(args)
    return 0


# ---------------------------------------------------------------- the Studio
# Each command that opens the Studio has its own handler, so each can be pointed elsewhere on its own.

def _open_studio(**options: object) -> int:
    """Runs `orvanta.recorder.main` when this installation has it; its result is the exit status."""
    try:
        main = getattr(importlib.import_module("orvanta.recorder"), "main", None)
    except ModuleNotFoundError as error:
        if error.name != "orvanta.recorder":
            raise  # the Studio is there but something it needs is not: its own error says what
        main = None
    if main is None:
        print("Orvanta Studio is not available in this installation yet.", file=sys.stderr)
        return 1
    status: int = main(**options)
    return status


def cmd_record(args: argparse.Namespace) -> int:
    return _open_studio(output=args.output)


def cmd_interactive(args: argparse.Namespace) -> int:
    return _open_studio()


def cmd_studio(args: argparse.Namespace) -> int:
    return _open_studio()


# ---------------------------------------------------------------- devices and health

def _adb_path(config: OrvantaConfig | None) -> str:
    configured: str = config.tools.adb_path if config is not None else ""
    return configured or "adb"


def _find_program(path: str) -> str | None:
    """The program's full path, or None: a bare name is looked up on PATH, a path must be an executable file."""
    if os.path.dirname(path):
        return path if os.path.isfile(path) and os.access(path, os.X_OK) else None
    return shutil.which(path)


def cmd_devices(args: argparse.Namespace) -> int:
    from orvanta.devices.manager import DeviceManager
    from orvanta.errors import AdbTimeoutError

    console = _console()
    try:
        adb = _adb_path(_load_config())
    except Exception as error:
        return _fail("devices", f"orvanta.yaml could not be read: {error}")
    try:
        listed = DeviceManager(adb_path=adb).list_all_devices()
    except FileNotFoundError:
        return _fail("devices", f"adb not found ({adb}): {PLATFORM_TOOLS_HINT}")
    except (OSError, RuntimeError, AdbTimeoutError) as error:
        return _fail("devices", str(error))
    devices = [device for device in listed if device.state == "device"]
    unauthorized = _unauthorized(listed)
    if unauthorized:
        console.print(f"Attached but unauthorized: {_escape(', '.join(unauthorized))}.")
        console.print(f"[dim]To authorize: {_escape(UNAUTHORIZED_HINT)}.[/dim]")
    if not devices:
        if not unauthorized:
            console.print("No device is attached.")
            console.print(f"[dim]To attach one: {_escape(DEVICE_HINT)}.[/dim]")
        return 0
    console.print(f"[bold]Attached devices ({len(devices)}):[/bold]")
    for device in devices:
        label = "" if device.name == device.id else f"  {_escape(device.name)}"
        console.print(f"  [cyan]{_escape(device.id)}[/cyan]{label}")
    return 0


class Finding(NamedTuple):
    """A problem the doctor reports: what is checked, what is wrong, how to fix it."""

    what: str
    detail: str
    fix: str

    def message(self) -> str:
        return f"{self.what}: {self.detail}\nfix: {self.fix}"


class _Checks:
    """The doctor's findings: one line per check, and the problems counted."""

    def __init__(self, console: Console) -> None:
        self.console = console
        self.problems = 0

    def ok(self, what: str, detail: str) -> None:
        self.console.print(f"[green]  ok     [/green] {_escape(what)}: {_escape(detail)}")

    def note(self, what: str, detail: str) -> None:
        self.console.print(f"[yellow]  note   [/yellow] {_escape(what)}: {_escape(detail)}")

    def warning(self, what: str, detail: str) -> None:
        self.console.print(f"[yellow]  warning[/yellow] {_escape(what)}: {_escape(detail)}")

    def problem(self, finding: Finding) -> None:
        self.problems += 1
        self.console.print(f"[bold red]  missing[/bold red] {_escape(finding.what)}: {_escape(finding.detail)}")
        self.console.print(f"           [dim]fix: {_escape(finding.fix)}[/dim]")


def _read_config() -> tuple[OrvantaConfig | None, Finding | None, list[str]]:
    """The configuration, or the problem that stops it from loading; and the warnings about unknown keys."""
    from orvanta.config.models import ConfigKeyWarning

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", ConfigKeyWarning)
        try:
            config = _load_config()
        except Exception as error:
            return None, Finding("configuration", f"orvanta.yaml could not be read: {error}",
                                 "correct the file, or write the defaults with `orvanta setup --overwrite`"), []
    unknown = [str(warning.message) for warning in caught if issubclass(warning.category, ConfigKeyWarning)]
    for warning in caught:  # the others go where they would have gone
        if not issubclass(warning.category, ConfigKeyWarning):
            warnings.showwarning(warning.message, warning.category, warning.filename, warning.lineno)
    return config, None, unknown


def _check_config(checks: _Checks) -> OrvantaConfig | None:
    if not Path("orvanta.yaml").is_file():
        checks.problem(Finding("configuration", f"no orvanta.yaml in {Path.cwd()}",
                               "run `orvanta init` to create a project here, or change to your project folder"))
        return None
    config, problem, unknown = _read_config()
    if problem is not None:
        checks.problem(problem)
        return None
    assert config is not None
    entries = len(config.devices)
    checks.ok("configuration", f"orvanta.yaml ({entries} device entr{'y' if entries == 1 else 'ies'})")
    for text in unknown:
        checks.warning("configuration", text)
    checks.note("configuration", f"{', '.join(UNREAD_KEYS[:-1])} and {UNREAD_KEYS[-1]} are read by nothing in a "
                                 f"test run: changing them has no effect (capture logs go to {CAPTURE_LOG_FOLDER})")
    return config


def _find_adb(config: OrvantaConfig | None) -> tuple[str, str] | Finding:
    """adb's full path and its version line, or the problem that stops it from being run."""
    from orvanta._common import run

    configured = _adb_path(config)
    found = _find_program(configured)
    if found is None:
        return Finding("adb", f"{configured} not found", PLATFORM_TOOLS_HINT)
    try:
        result = cast("subprocess.CompletedProcess[str]", run([found, "version"], timeout=ADB_VERSION_TIMEOUT))
    except OSError as error:
        return Finding("adb", f"{found} could not be run: {error}", PLATFORM_TOOLS_HINT)
    except subprocess.TimeoutExpired:
        return Finding("adb", f"`{found} version` did not answer within {ADB_VERSION_TIMEOUT:g} s",
                       PLATFORM_TOOLS_HINT)
    if result.returncode != 0:
        return Finding("adb", f"`{found} version` failed (exit code {result.returncode})", PLATFORM_TOOLS_HINT)
    return found, (result.stdout.splitlines() or [""])[0].strip()


def _find_device(config: OrvantaConfig | None, adb: str) -> list[str] | Finding:
    """The serials of the attached devices, or the problem: none attached, or not the configured one."""
    from orvanta.devices.manager import DeviceManager
    from orvanta.errors import AdbTimeoutError

    try:
        listed = DeviceManager(adb_path=adb).list_all_devices()
    except AdbTimeoutError as error:
        return Finding("device", str(error), "end adb's server with `adb kill-server` (the next adb command "
                                             "starts a new one), then check again")
    except (OSError, RuntimeError) as error:
        return Finding("device", str(error), DEVICE_HINT)
    serials = [device.id for device in listed if device.state == "device"]
    unauthorized = _unauthorized(listed)
    wanted = config.devices[0].udid if config is not None and config.devices else None
    if unauthorized and (not serials or wanted in unauthorized):
        shown = [wanted] if wanted in unauthorized else unauthorized
        verb = "is" if len(shown) == 1 else "are"
        return Finding("device", f"{', '.join(shown)} {verb} attached but unauthorized: this computer may not "
                                 "debug it yet", UNAUTHORIZED_HINT)
    if not serials:
        return Finding("device", "no device is attached", DEVICE_HINT)
    if wanted and wanted not in serials:
        return Finding("device", f"the configured device {wanted} is not attached (attached: {', '.join(serials)})",
                       "attach that device, or change devices[0].udid in orvanta.yaml")
    return serials


def session_problem() -> Finding | None:
    """What the doctor would report that stops a test session from reaching its device (orvanta.yaml that does
    not load, adb missing, no device or not the configured one), checked in the doctor's order; None when
    the device can be reached. A project without orvanta.yaml runs on the defaults."""
    config, problem, _ = _read_config()
    if problem is not None:
        return problem
    adb = _find_adb(config)
    if isinstance(adb, Finding):
        return adb
    device = _find_device(config, adb[0])
    return device if isinstance(device, Finding) else None


def _has_module(name: str) -> bool:
    try:
        return importlib.util.find_spec(name) is not None
    except (ImportError, ValueError):
        return False


def _check_packages(checks: _Checks) -> None:
    missing = [dist for module, dist, optional in PYTHON_PACKAGES if optional is None and not _has_module(module)]
    if missing:
        checks.problem(Finding("Python packages", ", ".join(missing) + " not installed",
                               f"{Path(sys.executable).name} -m pip install {' '.join(missing)}"))
    else:
        checks.ok("Python packages", ", ".join(dist for _, dist, optional in PYTHON_PACKAGES if optional is None))
    for module, dist, optional in PYTHON_PACKAGES:
        if optional is not None and not _has_module(module):
            checks.note(dist, f"not installed ({optional}): pip install {dist}")


def _check_scrcpy(checks: _Checks, config: OrvantaConfig | None) -> None:
    configured = (config.tools.scrcpy_path if config is not None else "") or "scrcpy"
    found = _find_program(configured)
    if found is not None:
        checks.ok("scrcpy", found)
    else:
        # mirror_screen is read by nothing: a run never starts scrcpy, so its absence fails nothing.
        checks.note("scrcpy", f"{configured} not found (only needed to mirror the screen on the desktop; "
                              "no test run starts it)")


def cmd_doctor(args: argparse.Namespace) -> int:
    console = _console()
    console.print(f"[bold]Orvanta health check in {_escape(Path.cwd())}[/bold]")
    checks = _Checks(console)
    config = _check_config(checks)
    adb = _find_adb(config)
    if isinstance(adb, Finding):
        checks.problem(adb)
        checks.note("device", "not checked without adb")
    else:
        found, version = adb
        checks.ok("adb", f"{found} ({version})" if version else found)
        device = _find_device(config, found)
        if isinstance(device, Finding):
            checks.problem(device)
        else:
            checks.ok("device", ", ".join(device))
    _check_packages(checks)
    _check_scrcpy(checks, config)
    if checks.problems:
        console.print(f"[bold red]{checks.problems} problem{'s' if checks.problems > 1 else ''} found.[/bold red]")
        return 1
    console.print("[bold green]Everything Orvanta needs is in place.[/bold green]")
    return 0


# ---------------------------------------------------------------- test runs and their evidence

def cmd_run(args: argparse.Namespace) -> int:
    if not _has_module("pytest"):
        return _fail("run", "pytest is not installed: pip install pytest")
    if args.n is not None and not _has_module("xdist"):
        return _fail("run", "-n needs pytest-xdist, which is not installed: pip install pytest-xdist")
    if not Path("orvanta.yaml").is_file():
        print(f"orvanta run: no orvanta.yaml in {Path.cwd()}; the defaults are used "
              "(`orvanta init` creates a project).", file=sys.stderr)
    from orvanta.config.models import ConfigKeyWarning

    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", ConfigKeyWarning)  # the test run itself shows them, once
            data = Path(_load_config().output_dir)
    except Exception as error:
        return _fail("run", f"orvanta.yaml could not be read: {error}")
    # The arguments go to pytest as written, with the options this command does not know.
    command = [sys.executable, "-m", "pytest", f"--junitxml={data / REPORT_FILE}", *args.pytest_args]
    return _run_pytest(command)


def _run_pytest(command: list[str]) -> int:
    """Runs pytest to its end and gives its exit status. Ctrl-C reaches pytest from the terminal as well: on the
    first one this waits while pytest ends its session (summary and report); a second one ends pytest at once."""
    import signal
    import threading

    if threading.current_thread() is not threading.main_thread():
        return subprocess.call(command)
    started: list[subprocess.Popen[bytes]] = []
    interrupts = 0

    def on_interrupt(signum: int, frame: object) -> None:
        nonlocal interrupts
        interrupts += 1
        if interrupts == 1:
            print("orvanta run: interrupted; pytest is ending the run and writing its report "
                  "(Ctrl-C again stops it at once).", file=sys.stderr)
        else:
            for process in started:
                process.kill()

    previous = signal.signal(signal.SIGINT, on_interrupt)
    try:
        if interrupts:
            return 130  # interrupted before pytest started
        process = subprocess.Popen(command)
        started.append(process)
        if interrupts > 1:
            process.kill()
        status = process.wait()
    finally:
        signal.signal(signal.SIGINT, previous)
    return 130 if interrupts > 1 else status


def _report_summary(path: Path) -> str:
    import xml.etree.ElementTree as ElementTree

    try:
        root = ElementTree.parse(path).getroot()
    except (ElementTree.ParseError, OSError) as error:
        return f"unreadable ({error})"
    suites = [root] if root.tag == "testsuite" else root.findall("testsuite")
    counts = {key: sum(int(suite.get(key, 0)) for suite in suites)
              for key in ("tests", "failures", "errors", "skipped")}
    when = suites[0].get("timestamp", "").replace("T", " ")[:19] if suites else ""
    passed = counts["tests"] - counts["failures"] - counts["errors"] - counts["skipped"]
    text = (f"{counts['tests']} tests: {passed} passed, {counts['failures']} failed, "
            f"{counts['errors']} errors, {counts['skipped']} skipped")
    return f"{text} (started {when})" if when else text


def cmd_report(args: argparse.Namespace) -> int:
    console = _console()
    try:
        config = _load_config()
    except Exception as error:
        return _fail("report", f"orvanta.yaml could not be read: {error}")
    data = Path(config.output_dir)
    report = data / REPORT_FILE
    if not report.is_file():
        console.print(f"No [cyan]orvanta run[/cyan] recorded in {_escape(data.resolve())}: run [cyan]orvanta run"
                      "[/cyan] first (a plain pytest run writes no report).")
        return 1
    console.print(f"[bold]Last orvanta run:[/bold] {_escape(_report_summary(report))}")
    console.print(f"[bold]Test report:[/bold] {_escape(report.resolve())}")
    for title, folder, pattern in (("Screenshots", config.screenshots_dir, "*.png"),
                                   ("Recordings", config.recordings_dir, "*.mp4"),
                                   ("Device logs", CAPTURE_LOG_FOLDER, "*.log")):
        folder = Path(folder)
        files = sorted(folder.glob(pattern)) if folder.is_dir() else []
        console.print(f"[bold]{title}:[/bold] {_escape(folder.resolve())} ({len(files)})")
        for path in files:
            console.print(f"  {_escape(path.name)}")
    return 0


# ---------------------------------------------------------------- the parser

COMMANDS: dict[str, Callable[[argparse.Namespace], int]] = {
    "init": cmd_setup,
    "setup": cmd_setup,
    "doctor": cmd_doctor,
    "devices": cmd_devices,
    "interactive": cmd_interactive,
    "run": cmd_run,
    "report": cmd_report,
    "record": cmd_record,
    "studio": cmd_studio,
}


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="orvanta",
        description="Orvanta: test automation for Android apps through adb.",
        epilog="Use `orvanta <command> --help` for the arguments of a command.",
    )
    commands = parser.add_subparsers(dest="command", metavar="COMMAND")
    overwrite_help = ("replace an existing orvanta.yaml with the default configuration "
                      "(the project's other files are never replaced)")

    init = commands.add_parser(
        "init", help="Scaffold a new project with folders and orvanta.yaml.",
        description="Scaffold a test project: orvanta.yaml, pytest.ini, a sample test and the guides.")
    init.add_argument("project_folder", nargs="?", default=".",
                      help="project folder, made if missing (default: the current folder)")
    init.add_argument("--overwrite", action="store_true", help=overwrite_help)

    setup = commands.add_parser(
        "setup", help="Initialize a project and its configuration in --project_folder.",
        description="Scaffold a test project: orvanta.yaml, pytest.ini, a sample test and the guides.")
    setup.add_argument("--project_folder", default=".", metavar="FOLDER",
                       help="project folder, made if missing (default: the current folder)")
    setup.add_argument("--overwrite", action="store_true", help=overwrite_help)

    commands.add_parser(
        "doctor", help="Check adb, a device, the Python packages and orvanta.yaml.",
        description="Check what Orvanta needs in the current project: orvanta.yaml, adb, an attached device, "
                    "the Python packages and scrcpy; says what is missing and how to get it. "
                    "Exit status 1 when something is missing.")
    commands.add_parser(
        "devices", help="List the attached Android devices.",
        description="List the devices that adb reports as attached and ready (serial and model), "
                    "using tools.adb_path of orvanta.yaml when it is set.")
    commands.add_parser(
        "interactive", help="Run commands one by one on your device in Orvanta Studio.",
        description="Open Orvanta Studio to run commands one by one on the device.")

    run = commands.add_parser(
        "run", help="Run the project's tests with pytest.",
        description="Run the tests of the project in the current folder with pytest. The JUnit XML report "
                    f"goes to the data folder ({REPORT_FILE} under output_dir); `orvanta report` shows it. "
                    "The exit status is pytest's.")
    run.add_argument("-n", type=_worker_count, metavar="COUNT",
                     help="run the tests in COUNT parallel workers (pytest-xdist; a number or 'auto')")
    run.add_argument("-s", action="store_true", help="show the tests' console output live (pytest -s)")
    run.add_argument("tests", nargs="*", metavar="TEST",
                     help="test files, folders or node ids to run (default: the testpaths of pytest.ini); "
                          "other pytest options (-k EXPRESSION, -x, ...) go to pytest as written")

    commands.add_parser(
        "report", help="Show where the report and evidence of the last `orvanta run` are.",
        description="Show the result of the last `orvanta run` (a plain pytest run writes no report) and where "
                    f"its report, screenshots, recordings and device logs ({CAPTURE_LOG_FOLDER}) are.")

    record = commands.add_parser(
        "record", help="Record a test by acting on the device, in Orvanta Studio.",
        description="Open Orvanta Studio to record a test script from actions on the device.")
    record.add_argument("--output", metavar="FILE",
                        help="file of the recorded test script (default: recorded_test.py in the current folder)")

    commands.add_parser(
        "studio", help="Open Orvanta Studio, the visual inspector and recorder.",
        description="Open Orvanta Studio, the visual inspector and recorder, on the device of the project in the "
                    "current folder (its orvanta.yaml). Recorded scripts are saved to recorded_test.py there. "
                    "Without a display or Tk, the Studio falls back to its console recorder.")
    return parser


def _for_checking(argv: list[str]) -> list[str]:
    # pytest reads "-sv" as "-s -v"; argparse would refuse the "v" of its flag -s.
    return ["-s" if re.fullmatch(r"-s[^-].*", word) else word for word in argv]


def main(argv: Sequence[str] | None = None) -> int:
    argv = list(sys.argv[1:] if argv is None else argv)
    parser = build_parser()
    args, unknown = parser.parse_known_args(_for_checking(argv) if argv[:1] == ["run"] else argv)
    if args.command is None or argv[:1] != [args.command]:
        # The top level takes no option but --help: anything before the command word is a mistake.
        before = argv[:argv.index(args.command)] if args.command is not None else unknown
        if before:
            parser.error("unrecognized arguments: " + " ".join(before))
    if args.command is None:
        parser.print_help()
        return 0
    if args.command == "run":
        args.pytest_args = argv[1:]
    elif unknown:
        parser.error("unrecognized arguments: " + " ".join(unknown))
    try:
        return COMMANDS[args.command](args)
    except OSError as error:
        return _fail(args.command, str(error))
    except KeyboardInterrupt:
        return 130


if __name__ == "__main__":
    sys.exit(main())
