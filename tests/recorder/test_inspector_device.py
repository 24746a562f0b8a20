"""The live inspector on the simulated phone through the real adb client, with the window's real main loop."""

import numpy as np
import pytest
from PIL import Image

from tk_harness import TkDriver


@pytest.fixture
def driver(sim_window):
    return TkDriver(sim_window.root)


def capture(window, driver, is_auto=False):
    window.refresh_screen(is_auto=is_auto)
    driver.run_until(lambda: not window._refreshing, timeout=60)


def errors(tk_env):
    return [(title, text) for kind, title, text, _ in tk_env.dialogs.shown() if kind == "showerror"]


def test_capture_cycle_on_the_phone(sim_window, driver, sim, tk_env, tk_artifacts):
    window = sim_window
    adb = window.mobile._executor.adb
    capture(window, driver)
    assert errors(tk_env) == []
    # The phone's 1080 x 2400 screen shown at a quarter, every fourth pixel.
    assert (window.tk_image.width(), window.tk_image.height()) == (270, 600)
    assert (window.scale_x, window.scale_y) == (4.0, 4.0)
    picture = np.asarray(Image.open(window.screenshot_path).convert("RGB"))
    for x, y in [(0, 0), (135, 300), (269, 599)]:
        assert tuple(window.tk_image.get(x, y)) == tuple(picture[4 * y, 4 * x])
    # The element list is the engine's, of the login screen.
    adb.invalidate_hierarchy_cache()
    assert window.elements == adb.get_all_elements()
    login = next(el for el in window.elements if el["text"] == "Login")
    commands = sim.journal_commands()
    assert "screencap -p /sdcard/screen.png" in commands and "uiautomator dump /sdcard/view.xml" in commands

    # Picking the Login button on the picture.
    x1, y1, x2, y2 = login["bounds"]
    driver.click(window.canvas, (x1 + x2) // 8, (y1 + y2) // 8)
    assert window.selected_element is login
    assert window.list_elements.get(0) == "Button [id: login_button] [text: 'Login']"
    assert list(window.list_locators.get(0, "end")) == [
        'Text: "Login"', 'Resource ID: "com.orvanta.sample:id/login_button"', 'Short ID: "login_button"',
        "XPath: \"//Button[@text='Login']\""]
    assert window._get_selected_locator() == "Login"
    path = driver.screenshot(tk_artifacts / "inspector-login-screen.png")
    assert path.exists()


def test_automatic_refresh_follows_the_phone(sim_window, driver, sim):
    window = sim_window
    capture(window, driver)
    driver.click(window.canvas, 135, 300)
    selected = window.selected_element
    sim.device().go_to("home")
    window.mobile._executor.adb.invalidate_hierarchy_cache()
    capture(window, driver, is_auto=True)
    assert window.selected_element is selected and window.list_elements.size() > 0
    assert any(el["text"].startswith("Welcome") for el in window.elements)


def test_failed_dump_shows_the_picture_and_no_elements(sim_window, driver, sim, tk_env):
    window = sim_window
    sim.faults.dump_fails = True
    capture(window, driver)
    assert errors(tk_env) == [] and window.elements == [] and window.tk_image.height() == 600
    driver.click(window.canvas, 135, 300)
    assert window.list_elements.size() == 0 and window.selected_element is None


def test_failed_screencap_shows_no_old_picture(sim_window, driver, sim, tk_env):
    window = sim_window
    capture(window, driver)
    assert len(window.canvas.find_all()) == 1
    sim.faults.screencap_fails = True
    sim.clear_journal()
    capture(window, driver)
    [(title, text)] = errors(tk_env)
    assert title == "Render Error" and text.startswith("Failed to render screenshot: couldn't open")
    assert window.canvas.find_all() == ()
    # The capture failed on the phone, so nothing was pulled; the elements come from a new dump all the same.
    assert sim.journal_commands() == ["screencap -p /sdcard/screen.png", "uiautomator dump /sdcard/view.xml",
                                      "cat /sdcard/view.xml"]
    assert [entry.service for entry in sim.journal if entry.service.startswith("sync")] == []


def test_offline_phone(sim_window, driver, sim, tk_env):
    window = sim_window
    sim.faults.offline = True
    capture(window, driver)
    [(title, text)] = errors(tk_env)
    assert title == "Connection Error"
    assert text.startswith("Failed to refresh screen: No active Android device found by ADB.\n\nPlease check:")
    assert window.root.cget("cursor") == "" and window._refreshing is False
