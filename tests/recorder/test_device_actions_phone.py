"""Device-wide actions and the screen context on the simulated phone through the real adb client, with the
window's real main loop: what each action does on the phone, the lines it records, and the screen lock."""

import os
import subprocess
import sys
import tkinter as tk

import pytest

from devicesim.apps import SAMPLE
from studio_fakes import screen_popup, use_emulator_console, widgets
from test_actions_device import Phone, by_text


@pytest.fixture
def phone(sim_window, sim):
    return Phone(sim_window, sim)


def items_offset(phone):
    return phone.device.foreground().state.get("offset", 0)


def test_pad_swipes_and_device_keys_on_the_phone(phone, tk_env):
    window = phone.window
    phone.go_to("items")
    phone.window._on_remote_pad_action("up")
    phone.settle()
    assert items_offset(phone) > 0
    phone.window._on_remote_pad_action("down")
    phone.settle()
    assert items_offset(phone) == 0
    tk_env.dialogs.answer("askstring", "Item 30")
    window.action_scroll_to_text()
    phone.settle()
    assert any(el["text"] == "Item 30" for el in window.elements) and items_offset(phone) > 0
    phone.sim.clear_journal()
    for button in (window.btn_enter, window.btn_open_notifications):
        phone.press(button)
        phone.settle()
    window.action_hide_keyboard()
    phone.settle()
    assert phone.journal("input keyevent") == ["input keyevent 66", "input keyevent 111"]
    assert phone.journal("input swipe 200 10 200 1000")
    phone.press(window.btn_back)
    phone.settle()
    W, H = phone.device.display_size()
    up = (f"mobile.swipe({int(W * 0.5)}, {int(H * 0.72)}, {int(W * 0.5)}, {int(H * 0.32)}, 280)")
    down = (f"mobile.swipe({int(W * 0.5)}, {int(H * 0.32)}, {int(W * 0.5)}, {int(H * 0.72)}, 280)")
    assert phone.lines() == [up, down, 'mobile.scroll_to_text("Item 30")', 'mobile.press_key("Enter")',
                             "mobile.open_notifications()", "mobile.hide_keyboard()", "mobile.press_back()"]


def test_screenshot_step_saves_the_named_screenshot(phone, tk_env):
    phone.capture()
    tk_env.dialogs.answer("askstring", "Login screen (1)")
    phone.press(phone.window.btn_screenshot_path)
    phone.settle()
    assert phone.lines() == ['screenshot_path = r".orvanta/screenshots/Login_screen_1.png"',
                             'mobile.screenshot("Login_screen_1")']
    assert os.path.getsize(".orvanta/screenshots/Login_screen_1.png") > 0


def test_app_selection_and_closing_with_the_configured_package(phone, tk_env):
    window = phone.window
    phone.go_to("launcher")
    tk_env.dialogs.answer("askstring", "  " + SAMPLE + " ")
    phone.press(window.btn_select_app)
    phone.settle()
    assert phone.device.foreground_package == SAMPLE
    tk_env.dialogs.answer("askstring", SAMPLE)
    phone.press(window.btn_kill_app)
    phone.settle()
    assert phone.device.foreground_package != SAMPLE
    asked = [(title, options.get("initialvalue")) for kind, title, _, options in tk_env.dialogs.shown("askstring")]
    assert asked == [("Select App", SAMPLE), ("Kill App", SAMPLE)]
    assert phone.lines() == [f'mobile.launch_app("{SAMPLE}")', f'mobile.close_app("{SAMPLE}")']


def test_image_click_saves_the_crop_and_its_line_taps_the_same_element(phone, tk_env, tmp_path_factory):
    window = phone.window
    phone.capture()
    login = phone.pick(by_text("Login"))
    tk_env.dialogs.answer("askstring", "login").answer("askstring", "0.9")
    phone.sim.clear_journal()
    phone.press(window.btn_find_click_image)
    phone.settle()
    assert os.path.isfile(".orvanta/image_buttons/login.png")
    assert phone.lines() == ['mobile.find_by_image_click(r".orvanta/image_buttons/login.png", threshold=0.9)']
    [tap] = phone.journal("input tap")
    x, y = map(int, tap.split()[-2:])
    x1, y1, x2, y2 = login["bounds"]
    assert x1 <= x <= x2 and y1 <= y <= y2
    assert phone.device.foreground().state.get("error") == "Username and password are required"
    # the saved script under pytest: its recorded line finds and taps the same element
    script = window.record_log.get("1.0", "end-1c")
    saved = tmp_path_factory.mktemp("recorded") / "test_image_click_flow.py"
    saved.write_text(script, encoding="utf-8")
    phone.sim.clear_journal()
    command = [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(saved)]
    run = subprocess.run(command, cwd=os.getcwd(), env=dict(os.environ), capture_output=True, text=True, timeout=180)
    assert run.returncode == 0, run.stdout + run.stderr
    assert phone.journal("input tap") == [tap]
    assert "Saved image template: .orvanta/image_buttons/login.png\n" in window.output_console.get("1.0", "end")


def test_inspection_lists_the_phone_screen(phone):
    window = phone.window
    phone.capture()
    window.action_inspect()
    phone.settle()
    phone.driver.run_until(lambda: phone.lines() == ["mobile.inspect()"], timeout=60)
    listing = window.output_console.get("1.0", "end")
    assert "--- Screen Inspect Results ---" in listing and "[Button] text='Login'" in listing
    assert listing.index("[Button] text='Login'") < listing.index("-" * 30)


def popup_of(window):
    return screen_popup(window.root)


def test_popup_lists_filters_and_locks_the_login_screen(phone):
    window = phone.window
    phone.capture()
    window._on_remote_pad_action("get_screen")
    phone.driver.run_until(lambda: popup_of(window) is not None and not window._refreshing, timeout=60)
    popup = popup_of(window)
    box = widgets(popup, tk.Listbox)[0]
    assert SAMPLE + ".ui.LoginActivity" in box.get(0, "end")
    entry = widgets(popup, tk.Entry)[0]
    entry.delete(0, "end")
    entry.insert(0, "Login")
    phone.driver.key(entry, "<KeyRelease>")
    assert box.get(0, "end") == (SAMPLE + ".ui.LoginActivity",)
    [insert] = [b for b in widgets(popup, tk.Button) if b.cget("text") == "Insert Screen"]
    insert.invoke()
    assert popup_of(window) is None
    text = window.record_log.get("1.0", "end")
    assert text.startswith('class LoginScreen(PanelForm):\n    # Activity used to identify this screen.\n'
                           '    SCREEN_IDENTIFIER = ".ui.LoginActivity"\n\n')
    assert window.lbl_locked_screen.cget("text") == "🔒 Screen: LoginScreen (loginScreen)"
    phone.settle()
    phone.pick(by_text("Login"))
    phone.press(window.btn_tap)
    phone.settle()
    assert phone.lines()[-2:] == ["loginScreen = LoginScreen(mobile)", 'loginScreen.mobile.tap("Login")']
    # the centre now unlocks; later steps address mobile again
    window._on_remote_pad_action("unlock")
    phone.press(window.btn_back)
    phone.settle()
    assert phone.lines()[-1] == "mobile.press_back()" and window.is_screen_locked is False


def test_auto_detect_follows_the_phone_from_login_to_home(phone):
    window = phone.window
    phone.capture()
    window.btn_auto_detect_screen.invoke()
    phone.driver.run_until(lambda: window.locked_screen_class == "LoginScreen", timeout=60)
    phone.device.go_to("home")
    phone.capture()
    phone.driver.run_until(lambda: window.locked_screen_class == "HomeScreen", timeout=60)
    text = window.record_log.get("1.0", "end")
    assert text.index("class HomeScreen(PanelForm):") < text.index("class LoginScreen(PanelForm):")
    assert phone.lines()[-2:] == ["loginScreen = LoginScreen(mobile)", "homeScreen = HomeScreen(mobile)"]
    console = window.output_console.get("1.0", "end")
    assert "[Auto-Detect] Locked → LoginScreen (loginScreen)" in console
    assert "[Auto-Detect] Locked → HomeScreen (homeScreen)" in console


def test_location_reaches_the_emulator_console(phone, tk_env, emulator_console):
    window = phone.window
    console = emulator_console("ok", sim=phone.sim)
    use_emulator_console(window, console)
    tk_env.dialogs.answer("askstring", "37.7749, -122.4194")
    phone.press(window.btn_location)
    phone.settle()
    assert console.received == ["geo fix -122.4194 37.7749"]
    assert console.device.location == (37.7749, -122.4194)
    assert phone.lines() == ["mobile.set_location(37.7749, -122.4194)"]
    # a location that is not a finite number is refused: nothing reaches the console or the script
    tk_env.dialogs.answer("askstring", "nan, 1")
    phone.press(window.btn_location)
    assert [title for kind, title, _, _ in tk_env.dialogs.shown("showerror")] == ["Invalid Format"]
    assert console.received == ["geo fix -122.4194 37.7749"] and len(phone.lines()) == 1
