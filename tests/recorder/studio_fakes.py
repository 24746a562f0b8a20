"""Fakes for the Studio suites: a Mobile with no device; a driver for a Studio on the simulated phone."""

import types

from tk_harness import TkDriver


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


class StudioOnPhone:
    """Drives a Studio window on the simulated phone through its main loop: capture, pick on the canvas, press."""

    def __init__(self, window, sim, dialogs=None):
        self.window, self.sim, self.dialogs = window, sim, dialogs
        self.driver = TkDriver(window.root)

    def settle(self):
        """Runs the main loop until captures, actions and steps are over."""
        window = self.window
        self.driver.run_until(lambda: not getattr(window, "_refreshing", False) and not window.is_executing,
                              timeout=60)
        self.driver.idle()

    def capture(self):
        self.window.refresh_screen()
        self.settle()

    def pick(self, predicate):
        """Clicks the centre of the first listed element that `predicate` accepts; returns that element."""
        window = self.window
        element = next(el for el in window.elements if predicate(el))
        x1, y1, x2, y2 = element["bounds"]
        self.driver.click(window.canvas, int((x1 + x2) / 2 / window.scale_x), int((y1 + y2) / 2 / window.scale_y))
        assert window.selected_element is element
        return element

    def press(self, button):
        self.driver.click(button, 10, 10)
        self.settle()


def use_emulator_console(window, console):
    """Points the window's device engine at an emulator console stand-in's serial."""
    engine = window.mobile._executor.adb
    engine.serial = console.serial
    engine.cmd_prefix = [engine.adb_bin, "-s", console.serial]
