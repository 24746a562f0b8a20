"""Fakes for the recorder-action suites: a Mobile that records the calls a device function makes, a device
engine that records captures, and a root window whose after() callbacks the test runs itself."""

import threading


class Chain:
    """Records every call made through it as (dotted name, args, kwargs); a call returns the chain's root, as
    the Mobile's queuing calls return the Mobile."""

    def __init__(self, root, path=""):
        self._root = root
        self._path = path

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        return Chain(self._root, f"{self._path}.{name}" if self._path else name)

    def __call__(self, *args, **kwargs):
        self._root.calls.append((self._path, args, kwargs))
        if self._root.fail_on == self._path:
            raise RuntimeError(f"{self._path} failed")
        if self._path in self._root.returns:
            return self._root.returns[self._path]
        return self._root.top


class RecordingEngine:
    """The device engine of the captures: screenshots, evidence and element lists, each one recorded."""

    def __init__(self, events):
        self.events = events
        self.fail_at = set()  # capture numbers whose screenshot raises
        self.count = 0

    def take_screenshot(self, path):
        import os

        self.count += 1
        self.events.append(("screenshot", os.path.exists(path)))
        if self.count in self.fail_at:
            raise OSError(f"screencap {self.count} failed")
        with open(path, "wb") as file:
            file.write(b"png %d" % self.count)

    def invalidate_hierarchy_cache(self):
        pass

    def get_all_elements(self):
        self.events.append(("elements", self.count))
        return [{"text": f"capture {self.count}"}]


class RecordingMobile:
    def __init__(self):
        self.calls = []
        self.fail_on = None
        self.returns = {}  # dotted name -> what the call returns (queries)
        self.events = []
        self.top = Chain(self)
        self._executor = type("Executor", (), {})()
        self._executor.adb = RecordingEngine(self.events)

    def __getattr__(self, name):
        return getattr(self.top, name)


class FakeRoot:
    """Stands in for the Tk root: config and update are recorded, after(0, fn) queues fn for `run_posted`."""

    def __init__(self):
        self.cursor = ""
        self.cursors = []
        self.updates = 0
        self.posted = []
        self.clipboard = None
        self._lock = threading.Condition()

    def config(self, **options):
        if "cursor" in options:
            self.cursor = options["cursor"]
            self.cursors.append(self.cursor)

    configure = config

    def update(self):
        self.updates += 1

    def after(self, delay, callback):
        assert delay == 0
        with self._lock:
            self.posted.append(callback)
            self._lock.notify_all()

    def wait_posted(self, count, timeout=10):
        with self._lock:
            assert self._lock.wait_for(lambda: len(self.posted) >= count, timeout), self.posted

    def run_posted(self):
        """Runs the queued callbacks in posting order, as the Tk thread would; returns how many ran."""
        ran = 0
        while self.posted:
            with self._lock:
                callback = self.posted.pop(0)
            callback()
            ran += 1
        return ran

    def clipboard_clear(self):
        self.clipboard = ""

    def clipboard_append(self, text):
        self.clipboard += text


# The buttons that act on the selected element, switched together with the selection.
ELEMENT_BUTTONS = ["btn_tap", "btn_double_tap", "btn_fill", "btn_clear_text", "btn_get_text", "btn_get_element",
                   "btn_set_checked", "btn_insert_dropdown", "btn_wait_present", "btn_get_all_text"]


class FakeButton:
    """Keeps the options it is configured with."""

    def __init__(self):
        self.options = {}

    def config(self, **options):
        self.options.update(options)


class FakeList:
    def __init__(self, rows=()):
        self.rows = list(rows)

    def delete(self, first, last):
        assert (first, last) == (0, "end")
        self.rows = []

    def get(self, first, last):
        assert (first, last) == (0, "end")
        return tuple(self.rows)


class FakeVar:
    def __init__(self, value=""):
        self.value = value

    def get(self):
        return self.value

    def set(self, value):
        self.value = value


class FakeDialogs:
    """simpledialog and messagebox of the recorder module: answers queued per prompt, every box recorded."""

    def __init__(self):
        self.answers = []
        self.shown = []

    def askstring(self, title, prompt, **options):
        self.shown.append(("askstring", title, prompt, options.get("initialvalue")))
        return self.answers.pop(0)

    def _box(kind):
        def show(self, title, message, **options):
            self.shown.append((kind, title, message))
            return "ok"

        return show

    showinfo = _box("showinfo")
    showwarning = _box("showwarning")
    showerror = _box("showerror")


class Acting:
    """A window object on fakes: what it records, says, shows and asks the device."""

    def __init__(self, window, dialogs):
        self.window = window
        self.dialogs = dialogs
        self.mobile = window.mobile
        self.root = window.root
        self.lines = []
        self.console = []
        self.panels = []
        self.renders = []
        self.refreshes = []
        window.append_recorded_step = self.lines.append
        window.log_to_console = lambda text, is_error=False, is_warning=False: self.console.append(
            (text, is_error) if not is_warning else (text, "warning"))
        window.update_properties_panel = self.panels.append
        window.update_navigation_buttons = lambda: None
        for name in ELEMENT_BUTTONS:
            setattr(window, name, FakeButton())
        window._on_refresh_success = lambda elements, is_auto=False: self.renders.append(
            (elements, is_auto, window._refreshing))
        window._capture_ai_evidence_copy = lambda label: self.mobile.events.append(("evidence", label))
        window.refresh_screen = lambda is_auto=False: self.refreshes.append(is_auto)

    def select(self, element, chosen=None, best=None):
        window = self.window
        window.selected_element = element
        best = best if best is not None else ((element or {}).get("content-desc") or (element or {}).get("text") or "")
        window._get_selected_locator = lambda: chosen if chosen is not None else best
        window._get_best_locator = lambda el, ignore_anchor=False: best
        return self

    def device_calls(self):
        return [(name, args, kwargs) for name, args, kwargs in self.mobile.calls]

    def finish(self):
        """Waits for the action's worker to post its last hand-back, then runs every hand-back."""
        self.root.wait_posted(1)
        while not any(getattr(callback, "__name__", "") == "action_done" for callback in self.root.posted):
            self.root.wait_posted(len(self.root.posted) + 1)
        self.root.run_posted()
