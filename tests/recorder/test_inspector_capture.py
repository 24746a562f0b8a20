"""The capture cycle on a real Studio window with a stand-in device engine: the device check, the worker and its
hand-back, the busy flag, what a manual request clears, failures and automatic renders."""

import os
import stat
import threading

import pytest

from inspector_screens import Screen, write_picture
from tk_harness import TkDriver

NO_DEVICE = ("No active Android device found by ADB.\n\nPlease check:\n"
             "1. Is USB Debugging enabled on your phone (Developer Options)?\n"
             "2. Is the phone unlocked and USB connection mode set to File Transfer?\n"
             "3. Did you authorize the USB debugging fingerprint dialog on your phone?\n"
             "4. Try running 'adb devices' in terminal.")
HEADER = "List of devices attached"


class Engine:
    """The engine members the inspector calls: adb_bin, take_screenshot, invalidate_hierarchy_cache,
    get_all_elements."""

    def __init__(self, adb_bin):
        self.adb_bin = adb_bin
        self.picture = (1080, 2400)  # None: the device gives no picture
        self.elements = []
        self.calls = []
        self.elements_error = None

    def take_screenshot(self, path):
        self.calls.append(("take_screenshot", os.path.exists(path), threading.current_thread().name))
        if self.picture is not None:
            write_picture(path, self.picture)

    def invalidate_hierarchy_cache(self):
        self.calls.append(("invalidate_hierarchy_cache",))

    def get_all_elements(self):
        self.calls.append(("get_all_elements",))
        if self.elements_error is not None:
            raise self.elements_error
        return list(self.elements)


def listing_program(folder, listing):
    """An `adb` that prints `listing` for `adb devices`."""
    path = folder / "adb"
    path.write_text("#!/bin/sh\ncat <<'END'\n" + listing + "\nEND\n")
    path.chmod(path.stat().st_mode | stat.S_IXUSR)
    return str(path)


@pytest.fixture
def engine(studio_window, tmp_path):
    engine = Engine(listing_program(tmp_path, f"{HEADER}\nemulator-5554\tdevice\n"))
    studio_window.mobile._executor.adb = engine
    return engine


@pytest.fixture
def driver(studio_window):
    return TkDriver(studio_window.root)


def finish(window, driver):
    driver.run_until(lambda: not window._refreshing, timeout=30)


def errors(tk_env):
    return [(title, text) for kind, title, text, _ in tk_env.dialogs.shown() if kind == "showerror"]


@pytest.mark.parametrize("lines, attached", [
    ([], False),
    (["emulator-5554\tunauthorized"], False),
    (["emulator-5554\toffline", "0123\tno permissions"], False),
    (["emulator-5554\tdevice"], True),
    (["emulator-5554\toffline", "R58M\tdevice"], True),     # any device counts, not only the engine's
    (["emulator-5554\tdevice product:sdk model:x device:generic"], True),
])
def test_device_check(studio_window, engine, driver, tk_env, tmp_path, lines, attached):
    window = studio_window
    engine.adb_bin = listing_program(tmp_path, "\n".join([HEADER] + lines) + "\n\n")
    engine.elements = Screen().elements
    window.refresh_screen()
    finish(window, driver)
    assert window.root.cget("cursor") == ""
    if attached:
        assert errors(tk_env) == [] and window.elements == engine.elements and window.scale_x == 4.0
    else:
        assert errors(tk_env) == [("Connection Error", "Failed to refresh screen: " + NO_DEVICE)]
        assert engine.calls == [] and window.elements == []
        window.refresh_screen()                     # a new request is accepted at once
        assert window._refreshing is True
        finish(window, driver)


def test_missing_adb_program(studio_window, engine, driver, tk_env, tmp_path):
    engine.adb_bin = str(tmp_path / "no-such-adb")
    studio_window.refresh_screen()
    finish(studio_window, driver)
    [(title, text)] = errors(tk_env)
    assert title == "Connection Error" and text.startswith("Failed to refresh screen: [Errno 2] No such file")


def test_worker_order_and_evidence_copy(studio_window, engine, driver):
    window = studio_window
    copies = []
    window._capture_ai_evidence_copy = lambda label: copies.append(
        (label, os.path.exists(window.screenshot_path), threading.current_thread() is threading.main_thread()))
    write_picture(window.screenshot_path, (10, 10))      # an older screenshot
    window.refresh_screen()
    finish(window, driver)
    # The old file is gone before the engine is asked; the list is of a fresh dump, never the engine's cached
    # one; the worker runs off the Tk thread.
    assert [call[:2] for call in engine.calls] == [("take_screenshot", False), ("invalidate_hierarchy_cache",),
                                                   ("get_all_elements",)]
    assert engine.calls[0][2] != threading.main_thread().name
    assert copies == [("refresh", True, False)]


def test_a_request_while_busy_is_dropped(studio_window, engine, driver):
    window = studio_window
    window.refresh_screen()
    window.refresh_screen()
    window.refresh_screen(is_auto=True)
    finish(window, driver)
    assert [call[0] for call in engine.calls] == ["take_screenshot", "invalidate_hierarchy_cache", "get_all_elements"]


def shown_and_picked(window, engine, driver):
    """A first capture of Screen, then a click on its OK button."""
    screen = Screen()
    engine.elements = screen.elements
    window.refresh_screen()
    finish(window, driver)
    driver.click(window.canvas, 20, 75)
    assert window.selected_element is screen.ok
    return screen


def test_manual_request_clears_the_selection_first(studio_window, engine, driver):
    window = studio_window
    screen = shown_and_picked(window, engine, driver)
    picture = window.tk_image

    window.refresh_screen()
    # Before the worker's result is served: lists, selection and panel are cleared, anchor and picture stay.
    assert window.root.cget("cursor") == "watch"
    assert window.selected_element is None and window.clicked_matches == []
    assert window.list_elements.size() == 0 and window.list_locators.size() == 0
    assert window.prop_text.get("1.0", "end-1c").startswith("Click on the device screen")
    assert window.selected_anchor_element is screen.ok and window.tk_image is picture
    finish(window, driver)
    assert window.root.cget("cursor") == "" and window.tk_image is not picture


def test_automatic_request_clears_nothing(studio_window, engine, driver, tk_env):
    window = studio_window
    screen = shown_and_picked(window, engine, driver)
    window.refresh_screen(is_auto=True)
    assert window.root.cget("cursor") == "" and window.selected_element is screen.ok
    assert window.list_elements.size() == 3
    finish(window, driver)
    assert window.canvas.find_withtag("selection_box")  # redrawn on the new picture
    engine.adb_bin = str(window.temp_dir) + "/missing-adb"
    window.refresh_screen(is_auto=True)
    finish(window, driver)
    assert errors(tk_env) == []


def test_no_old_picture_when_the_device_gives_none(studio_window, engine, driver, tk_env):
    window = studio_window
    window.refresh_screen()
    finish(window, driver)
    assert len(window.canvas.find_all()) == 1
    engine.picture = None
    engine.elements = Screen().elements
    window.refresh_screen()
    finish(window, driver)
    [(title, text)] = errors(tk_env)
    assert title == "Render Error" and text.startswith("Failed to render screenshot: couldn't open")
    assert not os.path.exists(window.screenshot_path)
    assert window.canvas.find_all() == ()            # the old picture is not left standing for this screen
    assert window.elements == engine.elements        # the new list is kept, as the render step stores it first
    assert window.root.cget("cursor") == "" and window._refreshing is False


def test_failure_in_the_worker(studio_window, engine, driver, tk_env):
    engine.elements_error = OSError("dump went away")
    studio_window.refresh_screen()
    finish(studio_window, driver)
    assert errors(tk_env) == [("Connection Error", "Failed to refresh screen: dump went away")]


@pytest.mark.parametrize("outcome, detects", [("render", True), ("render error", True), ("capture failure", False)])
def test_screen_detection_follows_every_render(studio_window, engine, driver, outcome, detects):
    window = studio_window
    detected = []
    window._auto_detect_and_lock_screen = lambda: detected.append(True)
    window.auto_screen_detect = True
    if outcome == "render error":
        engine.picture = None
    if outcome == "capture failure":
        engine.elements_error = RuntimeError("no")
    window.refresh_screen()
    finish(window, driver)
    assert detected == ([True] if detects else [])


def test_automatic_render_of_a_broken_file(studio_window, tk_env):
    window = studio_window
    with open(window.screenshot_path, "wb") as broken:
        broken.write(b"\x89PNG broken")
    window._refreshing = True
    window.root.config(cursor="watch")
    window._on_refresh_success([], True)
    assert errors(tk_env) == [] and window.root.cget("cursor") == "" and window._refreshing is False
    window._on_refresh_failure(RuntimeError("x"), is_auto=True)
    assert errors(tk_env) == []


def test_a_request_that_fails_before_its_worker_leaves_the_window_idle(studio_window, engine):
    window = studio_window

    def broken(el):
        raise RuntimeError("panel gone")

    window.update_properties_panel = broken
    with pytest.raises(RuntimeError, match="panel gone"):
        window.refresh_screen()
    assert window._refreshing is False and window.root.cget("cursor") == "" and engine.calls == []
