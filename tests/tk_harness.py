"""pytest plugin: real Tk windows on a private X server, for every Tk suite (loaded by tests/conftest.py).

Fixtures:
  xdisplay   session scope: an Xvfb server on a free display number with its own cookie; started only
             when a test asks for it, stopped at the end of the session.
  tk_env     function scope: DISPLAY / XAUTHORITY set to that display for the test, and a guard: every Tk root the test creates
             (its own or the code's under test) is destroyed at teardown, a main loop still running
             after `tk_env.registry.main_loop_limit` seconds (120) is stopped and fails the test (with the
             errors its callbacks raised, `tk_env.registry.callback_errors`), the standard dialogs are
             replaced by `dialogs` (a real modal dialog would wait for a person), and when the test
             failed each root still open is saved as a PNG under build/test-artifacts/tk/
             (or $ORVANTA_TK_ARTIFACTS).
  tk_root    function scope: a TkDriver around one fresh `tkinter.Tk()` (needs tk_env).
  dialogs    the dialog stand-ins of the current test (see Dialogs).
  tk_artifacts  the folder for window pictures kept after the run (build/test-artifacts/tk/).

How a Tk test is written: docs/contributing.md, "Tk tests".
"""

from __future__ import annotations

import os
import re
import secrets
import shutil
import subprocess
import tempfile
import time
import weakref
from pathlib import Path

import pytest

SCREEN = "1600x1000x24"
ARTIFACTS_ENV = "ORVANTA_TK_ARTIFACTS"
DEFAULT_ARTIFACTS = Path(__file__).resolve().parent.parent / "build" / "test-artifacts" / "tk"


def artifacts_folder() -> Path:
    """Where window pictures go: $ORVANTA_TK_ARTIFACTS, else build/test-artifacts/tk/ (not committed)."""
    return Path(os.environ.get(ARTIFACTS_ENV) or DEFAULT_ARTIFACTS)


class XServerError(RuntimeError):
    pass


def _end_with_parent():
    """In the Xvfb child before exec: the kernel ends it when the test process dies, even by SIGKILL."""
    import ctypes
    import signal

    PR_SET_PDEATHSIG = 1
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except (OSError, AttributeError):
        pass  # not Linux: the session's teardown still stops the server


class VirtualDisplay:
    """One Xvfb server. Xvfb picks the first free display number itself (-displayfd), so parallel test
    processes never race for a number; clients authenticate with a fresh MIT cookie."""

    def __init__(self, screen: str = SCREEN):
        self.screen = screen
        self.process = None
        self.name = None
        self.folder = None
        self.authority = None

    def start(self, timeout: float = 20.0) -> "VirtualDisplay":
        for program in ("Xvfb", "xauth"):
            if shutil.which(program) is None:
                raise XServerError(f"{program} is not installed: run scripts/setup.sh (it installs xvfb and xauth)")
        self.folder = tempfile.mkdtemp(prefix="orvanta-xvfb-")
        self.authority = os.path.join(self.folder, "Xauthority")
        cookie = secrets.token_hex(16)
        # The server accepts every cookie of its -auth file whatever display it names; clients look their
        # display's entry up, so the entry for the real number is added once Xvfb has told it.
        self._xauth("add", ":0", "MIT-MAGIC-COOKIE-1", cookie)
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen, "-nolisten", "tcp",
                 "-auth", self.authority, "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE, start_new_session=True, preexec_fn=_end_with_parent)
        finally:
            os.close(write_end)
        try:
            number = self._read_display_number(read_end, timeout)
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_end)
        self.name = f":{number}"
        self._xauth("add", self.name, "MIT-MAGIC-COOKIE-1", cookie)
        return self

    def _read_display_number(self, fd: int, timeout: float) -> int:
        import selectors

        data = b""
        deadline = time.monotonic() + timeout
        with selectors.DefaultSelector() as selector:
            selector.register(fd, selectors.EVENT_READ)
            while not data.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not selector.select(left):
                    raise XServerError("Xvfb did not report its display in time")
                chunk = os.read(fd, 64)
                if not chunk:
                    error = self.process.stderr.read().decode(errors="replace") if self.process.stderr else ""
                    raise XServerError(f"Xvfb ended before it was ready: {error.strip()}")
                data += chunk
        return int(data.strip())

    def _xauth(self, *args: str) -> None:
        subprocess.run(["xauth", "-q", "-f", self.authority, *args], check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def stop(self) -> None:
        if self.process is not None:
            if self.process.poll() is None:
                self.process.terminate()
                try:
                    self.process.wait(10)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
            if self.process.stderr:
                self.process.stderr.close()
            self.process = None
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None

    def environment(self) -> dict:
        return {"DISPLAY": self.name, "XAUTHORITY": self.authority}


@pytest.fixture(scope="session")
def xdisplay():
    """The session's Xvfb display (`.name`, e.g. ":3"; `.environment()` gives DISPLAY and XAUTHORITY for a
    child process). The environment of the test process is set only by tk_env, for its test."""
    display = VirtualDisplay().start()
    try:
        yield display
    finally:
        display.stop()


class UnexpectedDialog(AssertionError):
    pass


class Dialogs:
    """Stand-ins for tkinter's standard dialogs. Queue answers with `answer(kind, value)` before the code
    asks (kind: "askstring", "askinteger", "askfloat", "askyesno", "askokcancel", "askyesnocancel",
    "askretrycancel", "askquestion"); a dialog asked with no queued answer raises UnexpectedDialog.
    The message boxes that only inform (showinfo, showwarning, showerror) answer "ok". Every dialog is
    recorded in `calls` as (kind, title, prompt, options)."""

    ASKING = {
        "simpledialog": ("askstring", "askinteger", "askfloat"),
        "messagebox": ("askyesno", "askokcancel", "askyesnocancel", "askretrycancel", "askquestion"),
    }
    INFORMING = ("showinfo", "showwarning", "showerror")

    def __init__(self):
        self.calls = []
        self.answers = {}

    def answer(self, kind: str, value, while_open=None) -> "Dialogs":
        """Queues `value` as the answer of the next `kind` dialog. `while_open()`, when given, runs when that
        dialog is asked, before it answers: what goes on while a real dialog waits for the user."""
        self.answers.setdefault(kind, []).append((value, while_open))
        return self

    def shown(self, kind: str | None = None) -> list:
        return [call for call in self.calls if kind is None or call[0] == kind]

    def install(self, monkeypatch) -> None:
        import tkinter.messagebox as messagebox
        import tkinter.simpledialog as simpledialog

        modules = {"simpledialog": simpledialog, "messagebox": messagebox}
        for module_name, kinds in self.ASKING.items():
            for kind in kinds:
                monkeypatch.setattr(modules[module_name], kind, self._asker(kind))
        for kind in self.INFORMING:
            monkeypatch.setattr(messagebox, kind, self._informer(kind))

    def _record(self, kind, title, prompt, options):
        self.calls.append((kind, title, prompt, options))

    def _asker(self, kind):
        def ask(title=None, prompt=None, **options):
            self._record(kind, title, prompt, options)
            queue = self.answers.get(kind)
            if not queue:
                raise UnexpectedDialog(f"{kind}({title!r}, {prompt!r}) asked with no answer queued")
            value, while_open = queue.pop(0)
            if while_open is not None:
                while_open()
            return value

        return ask

    def _informer(self, kind):
        def show(title=None, message=None, **options):
            self._record(kind, title, message, options)
            return "ok"

        return show


class TkDriver:
    """Drives one Tk root through its real event loop."""

    def __init__(self, root):
        self.root = root

    def pump(self) -> None:
        """Processes every pending event and idle task (layout, redraws)."""
        self.root.update()

    def run_until(self, condition, timeout: float = 10.0, interval_ms: int = 5) -> None:
        """Runs the root's main loop until `condition()` is true; fails after `timeout` seconds.
        Events, `after` calls and worker hand-backs are served as in the running program."""
        deadline = time.monotonic() + timeout
        state = {"met": False, "error": None}

        def check():
            try:
                state["met"] = bool(condition())
            except Exception as error:  # reported after the loop, with the test's traceback
                state["error"] = error
            if state["met"] or state["error"] is not None or time.monotonic() >= deadline:
                self.root.quit()
            else:
                self.root.after(interval_ms, check)

        self.root.after(0, check)
        self.root.mainloop()
        if state["error"] is not None:
            raise state["error"]
        if not state["met"]:  # the loop also ends when the root is destroyed
            state["met"] = bool(condition())
        if not state["met"]:
            raise AssertionError(f"condition not met within {timeout} s: {condition}")

    def idle(self) -> None:
        """Lets the main loop serve what is queued now (after(0) calls included), then returns."""
        done = []
        self.root.after(0, lambda: self.root.after_idle(lambda: done.append(True)))
        self.run_until(lambda: done)

    def click(self, widget, x: int, y: int, button: int = 1) -> None:
        """Press and release of a mouse button at (x, y) in the widget's pixels."""
        self.pump()
        widget.event_generate("<Motion>", x=x, y=y)
        widget.event_generate(f"<ButtonPress-{button}>", x=x, y=y)
        widget.event_generate(f"<ButtonRelease-{button}>", x=x, y=y)
        self.pump()

    def move(self, widget, x: int, y: int) -> None:
        self.pump()
        widget.event_generate("<Motion>", x=x, y=y)
        self.pump()

    def key(self, widget, sequence: str) -> None:
        """A key event (e.g. "<Control-a>", "<Tab>", "<KeyPress-x>") to the widget, which takes the focus first."""
        widget.focus_force()
        self.pump()
        widget.event_generate(sequence, when="now")
        self.pump()

    def screenshot(self, path, widget=None) -> Path:
        """Saves what the screen shows of the widget (the root by default) as a PNG."""
        return save_window_picture(widget or self.root, Path(path))


def save_window_picture(widget, path: Path) -> Path:
    from PIL import ImageGrab

    widget.update()
    x, y = widget.winfo_rootx(), widget.winfo_rooty()
    width, height = max(widget.winfo_width(), 1), max(widget.winfo_height(), 1)
    image = ImageGrab.grab(bbox=(x, y, x + width, y + height), xdisplay=os.environ["DISPLAY"])
    path.parent.mkdir(parents=True, exist_ok=True)
    image.save(path)
    return path


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    setattr(item, f"_tk_report_{report.when}", report)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_protocol(item, nextitem):
    yield
    if getattr(item, "_tk_used", False):
        # A Tk object kept by a reference cycle (a window object and its widgets' commands) must be freed on the
        # thread that made it, once the test's fixtures have let go of it: freed by a collection that another
        # thread happens to trigger later, Tcl aborts the process ("async handler deleted by the wrong thread").
        import gc

        gc.collect()


def _test_failed(item) -> bool:
    return any(getattr(getattr(item, f"_tk_report_{when}", None), "failed", False) for when in ("setup", "call"))


MAIN_LOOP_LIMIT = 120.0  # seconds one main loop may run in a test before the harness stops it


class _RootRegistry:
    """Every tkinter.Tk made while a test runs (held weakly), the errors its callbacks raised, and a watchdog
    on every main loop: one that runs past `main_loop_limit` seconds is stopped and fails the test, so a
    window whose close never comes cannot hang the run."""

    def __init__(self, monkeypatch):
        import tkinter

        self.roots = []  # weak references, in creation order
        self.callback_errors = []
        self.expired = []
        self.main_loop_limit = MAIN_LOOP_LIMIT
        original_init, original_mainloop = tkinter.Tk.__init__, tkinter.Misc.mainloop
        registry = self

        def init(tk_self, *args, **kwargs):
            original_init(tk_self, *args, **kwargs)
            registry.roots.append(weakref.ref(tk_self))
            report = tk_self.report_callback_exception

            def record_and_report(kind, error, traceback):
                registry.callback_errors.append(error)
                report(kind, error, traceback)

            tk_self.report_callback_exception = record_and_report

        def mainloop(widget, n=0):
            root = widget._root()

            def expire():
                registry.expired.append(root)
                root.quit()

            timer = root.after(int(registry.main_loop_limit * 1000), expire)
            try:
                original_mainloop(widget, n)
            finally:
                try:
                    root.after_cancel(timer)
                except Exception:
                    pass  # the root is gone

        monkeypatch.setattr(tkinter.Tk, "__init__", init)
        monkeypatch.setattr(tkinter.Misc, "mainloop", mainloop)

    def alive(self) -> list:
        result = []
        for ref in self.roots:
            root = ref()
            if root is None:
                continue
            try:
                if root.tk.call("winfo", "exists", "."):
                    result.append(root)
            except Exception:
                pass
        return result


@pytest.fixture
def tk_artifacts():
    folder = artifacts_folder()
    folder.mkdir(parents=True, exist_ok=True)
    return folder


@pytest.fixture
def dialogs(tk_env):
    return tk_env.dialogs


class TkEnvironment:
    def __init__(self, display, dialogs, registry):
        self.display = display
        self.dialogs = dialogs
        self.registry = registry


@pytest.fixture
def tk_env(xdisplay, request, monkeypatch):
    """The display, dialog stand-ins and root bookkeeping for one test (see the module's help)."""
    request.node._tk_used = True
    monkeypatch.setenv("DISPLAY", xdisplay.name)
    monkeypatch.setenv("XAUTHORITY", xdisplay.authority)
    stand_ins = Dialogs()
    stand_ins.install(monkeypatch)
    registry = _RootRegistry(monkeypatch)
    yield TkEnvironment(xdisplay, stand_ins, registry)
    roots = registry.alive()
    if (roots and _test_failed(request.node)) or registry.expired:
        name = re.sub(r"[^A-Za-z0-9_.-]+", "_", request.node.nodeid)[-150:]
        for index, root in enumerate(roots):
            try:
                saved = save_window_picture(root, artifacts_folder() / f"{name}-{index}.png")
                request.node.add_report_section("teardown", "tk", f"window picture: {saved}")
            except Exception as error:
                request.node.add_report_section("teardown", "tk", f"no window picture: {error!r}")
    for root in roots:
        try:
            root.destroy()
        except Exception:
            pass
    import tkinter

    tkinter._default_root = None
    if registry.expired:
        pytest.fail(f"a Tk main loop still ran after {registry.main_loop_limit} s and was stopped; "
                    f"errors in Tk callbacks: {registry.callback_errors!r}")


@pytest.fixture
def tk_root(tk_env):
    """A TkDriver around a fresh root window (destroyed after the test)."""
    import tkinter

    root = tkinter.Tk()
    root.geometry("+0+0")
    driver = TkDriver(root)
    driver.pump()
    return driver
