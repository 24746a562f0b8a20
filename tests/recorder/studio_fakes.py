"""Fakes for the Studio suites: a Mobile with no device."""

import types


class FakeExecutor:
    """Records session calls; `stop_error` makes the next stop_session raise (after closing, as the real one)."""

    def __init__(self, config):
        self.config = config
        self.calls = []
        self.session_active = False
        self.stop_error = None

    def start_session(self):
        self.calls.append("start_session")
        self.session_active = True

    def stop_session(self):
        self.calls.append("stop_session")
        self.session_active = False
        if self.stop_error is not None:
            error, self.stop_error = self.stop_error, None
            raise error


class FakeMobile:
    """A Mobile with no device: its executor records session calls; current_screen_name counts its reads."""

    config = types.SimpleNamespace()
    screen = "unknown"

    def __init__(self):
        self._executor = FakeExecutor(type(self).config)
        self.screen_reads = 0

    @property
    def current_screen_name(self):
        self.screen_reads += 1
        return self.screen


def widgets(widget, kind):
    """Every widget of `kind` in the tree under `widget`, the widget itself included."""
    found = [widget] if isinstance(widget, kind) else []
    for child in widget.winfo_children():
        found += widgets(child, kind)
    return found


def screen_popup(root):
    """The open screen selection popup of the window on `root`, or None."""
    import tkinter as tk

    for child in root.winfo_children():
        if isinstance(child, tk.Toplevel) and child.winfo_exists() and child.title() == "Select Target Screen":
            return child
    return None
