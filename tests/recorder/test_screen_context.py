"""The screen context on a real editor column: naming rules, the class text and instance line, locking and
unlocking, automatic detection on its worker thread, and the screen selection popup."""

import ast
import threading
import tkinter as tk

import pytest

from action_fakes import RecordingEngine
from studio_fakes import screen_popup, widgets

HEADER = "# Orvanta Recorded Test Script\ndef test_recorded_flow(mobile):\n    mobile.launch_app(\"com.android.settings\")\n"


class FakePad:
    """The swipe pad as the screen context sees it: its state decides what the centre does."""

    def __init__(self):
        self.state = "disabled"

    def config(self, **options):
        self.state = options.get("state", self.state)

    configure = config


class Engine(RecordingEngine):
    def __init__(self, events):
        super().__init__(events)
        self.app = {"package": "unknown", "activity": "unknown"}
        self.app_reads = 0

    def get_current_app_info(self):
        self.app_reads += 1
        if isinstance(self.app, Exception):
            raise self.app
        return self.app


@pytest.fixture
def context(studio, tk_root, threads_without_gc, fake_clock):
    window = studio()
    window.lbl_locked_screen = tk.Label(tk_root.root, text="🔓 Screen: Global mobile mode")
    window.btn_unlock_screen = window.remote_pad = FakePad()
    window._auto_detect_btn_var = tk.StringVar(master=tk_root.root, value="🤖 Auto-Detect: OFF")
    window.btn_auto_detect_screen = tk.Button(tk_root.root, textvariable=window._auto_detect_btn_var)
    engine = Engine([])
    window.mobile._executor.adb = engine
    window.mobile.screens = []
    window.mobile.get_all_active_screens = lambda: list(window.mobile.screens) if not isinstance(
        window.mobile.screens, Exception) else (_ for _ in ()).throw(window.mobile.screens)
    window.refreshes = []
    window.refresh_screen = lambda is_auto=False: window.refreshes.append(is_auto)
    window._on_refresh_success = lambda elements, is_auto=False: None
    window._capture_ai_evidence_copy = lambda label: None
    window.update_properties_panel = lambda element: None
    window.list_elements = tk.Listbox(tk_root.root)
    window.list_locators = tk.Listbox(tk_root.root)
    window.driver = tk_root
    window.engine = engine
    return window


def script(window):
    return window.record_log.get("1.0", "end-1c")


def console(window):
    return window.output_console.get("1.0", "end-1c")


def detect_once(window, times=1):
    """Starts detections, waits for their workers to end, then lets the main loop serve what they handed back."""
    before = set(threading.enumerate())
    for _ in range(times):
        window._auto_detect_and_lock_screen()
    workers = set(threading.enumerate()) - before
    # the worker hands back through after(), which another thread may call only while the main loop runs
    window.driver.run_until(lambda: not any(worker.is_alive() for worker in workers))
    window.driver.idle()


def detect(window, activity, package):
    """One automatic detection of the given foreground app, run to its end on the real main loop."""
    window.engine.app = {"package": package, "activity": activity}
    detect_once(window)


@pytest.mark.parametrize("class_name, variable", [
    ("UserLoginScreen", "userLoginScreen"),
    ("OTPSettingsScreen", "otpSettingsScreen"),
    ("OTPScreen", "otpScreen"),
    ("Login_v2Screen", "loginV2Screen"),
    ("Setup2FAScreen", "setup2FaScreen"),
    ("MainScreenScreen", "mainScreenScreen"),
    ("Screen", "screen"),
    ("", "screen"),
    ("mainScreen", "mainScreen"),
    ("SettingsScreen", "settingsScreen"),
    ("_2FaScreen", "screen_2FaScreen"),  # a leading digit would not be a Python name
])
def test_variable_name_from_class_name(context, class_name, variable):
    assert context._screen_class_to_variable(class_name) == variable


# activity, foreground package, class, variable, identifier
SCREENS = [
    ("com.sample.notes.ui.UserLoginActivity", "com.sample.notes", "UserLoginScreen", "userLoginScreen",
     ".ui.UserLoginActivity"),
    ("com.sample.notes.Settings", "com.sample.notes", "SettingsScreen", "settingsScreen", ".Settings"),
    ("com.other.app.Activity", "com.sample.notes", "Screen", "screen", "com.other.app.Activity"),
    ("com.other.app.OTPSettingsActivity", "", "OTPSettingsScreen", "otpSettingsScreen",
     "com.other.app.OTPSettingsActivity"),
    ("com.x.main", "com.x", "mainScreen", "mainScreen", ".main"),
    ("com.x.Mainactivity", "com.x", "MainactivityScreen", "mainactivityScreen", ".Mainactivity"),
    ("com.sample.notes", "com.sample.notes", "notesScreen", "notesScreen", "."),
    ("com.sample.notesplus.Main", "com.sample.notes", "MainScreen", "mainScreen", ".plus.Main"),
    # names that the rules alone would make invalid Python stay valid
    ("com.x.2FaActivity", "com.x", "_2FaScreen", "screen_2FaScreen", ".2FaActivity"),
    ("com.x.Outer$InnerActivity", "com.x", "Outer_InnerScreen", "outerInnerScreen", ".Outer$InnerActivity"),
    ('com.x.Q"uote', "", "Q_uoteScreen", "uoteScreen", 'com.x.Q"uote'),
]


@pytest.mark.parametrize("activity, package, class_name, variable, identifier", SCREENS)
def test_detection_locks_with_class_text_and_instance_line(context, activity, package, class_name, variable,
                                                          identifier):
    context.auto_screen_detect = True
    detect(context, activity, package)
    class_text = (f"class {class_name}(PanelForm):\n    # Activity used to identify this screen.\n"
                  f"    SCREEN_IDENTIFIER = {ast.literal_eval(repr(identifier))!r}\n\n").replace("'", '"') \
        if '"' not in identifier else None
    text = script(context)
    if class_text:
        assert text.startswith(class_text)
    tree = ast.parse(text)  # the whole script stays valid Python
    defined = tree.body[0]
    assert defined.name == class_name and defined.body[0].value.value == identifier
    assert text.endswith(f"    {variable} = {class_name}(mobile)\n")
    assert (context.is_screen_locked, context.locked_screen_activity, context.locked_screen_class,
            context.current_screen_variable) == (True, activity, class_name, variable)
    assert context.lbl_locked_screen.cget("text") == f"🔒 Screen: {class_name} ({variable})"
    assert str(context.lbl_locked_screen.cget("fg")) == "#55FF55" and context.btn_unlock_screen.state == "normal"
    assert console(context).endswith(f"[Auto-Detect] Locked → {class_name} ({variable})\n\n>>> ") or \
        f"[Auto-Detect] Locked → {class_name} ({variable})\n\n" in console(context)


def test_steps_go_through_the_locked_screen_until_unlocked(context):
    context.auto_screen_detect = True
    detect(context, "com.sample.notes.ui.UserLoginActivity", "com.sample.notes")
    context.append_recorded_step('mobile.tap("Sign in")')
    context.append_global_recorded_step('mobile.launch_app("com.sample.notes")')
    context.unlock_screen()
    context.append_recorded_step("mobile.press_back()")
    lines = script(context).splitlines()
    assert lines[-4:] == ["    userLoginScreen = UserLoginScreen(mobile)", '    userLoginScreen.mobile.tap("Sign in")',
                          '    mobile.launch_app("com.sample.notes")', "    mobile.press_back()"]
    assert (context.is_screen_locked, context.locked_screen_activity, context.locked_screen_class,
            context.current_screen_variable) == (False, "", "", "")
    assert context.lbl_locked_screen.cget("text") == "🔓 Screen: None (Global mobile mode)"
    assert str(context.lbl_locked_screen.cget("fg")) == "#888888" and context.btn_unlock_screen.state == "disabled"
    assert "Unlocked Screen Context. Actions are now global.\n\n" in console(context)
    assert context.defined_screen_classes == {"UserLoginScreen"} and context.auto_screen_detect is True


def test_class_text_once_per_window_and_instance_line_only_when_missing(context):
    context.auto_screen_detect = True
    login = "com.sample.notes.ui.UserLoginActivity"
    detect(context, login, "com.sample.notes")
    once = script(context)
    context.unlock_screen()
    detect(context, login, "com.sample.notes")
    assert script(context) == once
    # an instance line removed by hand comes back; a class text removed by hand does not
    context.record_log.delete("1.0", "end")
    context.record_log.insert("1.0", HEADER)
    context.unlock_screen()
    detect(context, login, "com.sample.notes")
    assert script(context) == HEADER + "    userLoginScreen = UserLoginScreen(mobile)\n"


def test_same_last_part_shares_one_class_and_a_second_screen_replaces_the_lock(context):
    context.auto_screen_detect = True
    detect(context, "com.a.MainActivity", "com.a")
    detect(context, "com.b.MainActivity", "com.b")
    text = script(context)
    assert text.count("class MainScreen(PanelForm):") == 1 and 'SCREEN_IDENTIFIER = ".MainActivity"' in text
    assert text.count("mainScreen = MainScreen(mobile)") == 1
    assert context.locked_screen_activity == "com.b.MainActivity"
    detect(context, "com.a.HomeActivity", "com.a")
    text = script(context)
    assert text.index("class HomeScreen") < text.index("class MainScreen") < text.index("# Orvanta Recorded")
    assert text.endswith("    mainScreen = MainScreen(mobile)\n    homeScreen = HomeScreen(mobile)\n")
    assert context.current_screen_variable == "homeScreen"


@pytest.mark.parametrize("app", [
    {"package": "unknown", "activity": "unknown"}, {"package": "com.a", "activity": ""}, {}, None,
])
def test_detection_of_no_activity_does_nothing(context, app):
    context.auto_screen_detect = True
    before = (script(context), console(context))
    context.engine.app = app
    detect_once(context)
    assert (script(context), console(context)) == before and context.is_screen_locked is False


def test_detection_when_off_or_already_locked_is_silent_and_a_failure_is_logged(context):
    detect(context, "com.a.MainActivity", "com.a")  # detection off
    assert context.is_screen_locked is False and context.defined_screen_classes == set()
    context.auto_screen_detect = True
    detect(context, "com.a.MainActivity", "com.a")
    after_lock = (script(context), console(context))
    detect(context, "com.a.MainActivity", "com.a")
    assert (script(context), console(context)) == after_lock
    context.engine.app = OSError("adb: device offline")
    detect_once(context)
    assert "[Auto-Detect] Could not detect screen: adb: device offline\n\n" in console(context)
    assert context.locked_screen_activity == "com.a.MainActivity"


def test_many_detections_of_one_screen_lock_once(context):
    context.auto_screen_detect = True
    context.engine.app = {"package": "com.a", "activity": "com.a.MainActivity"}
    detect_once(context, times=5)
    assert context.engine.app_reads == 5
    assert console(context).count("[Auto-Detect] Locked") == 1
    assert script(context).count("mainScreen = MainScreen(mobile)") == 1


def test_toggle_switches_style_and_detects_at_once_and_off_keeps_the_lock(context):
    context.engine.app = {"package": "com.a", "activity": "com.a.HomeActivity"}
    context._toggle_auto_screen_detect()
    assert context.auto_screen_detect is True and context._auto_detect_btn_var.get() == "🤖 Auto-Detect: ON"
    button = context.btn_auto_detect_screen
    assert [str(button.cget(option)) for option in ("bg", "fg", "activebackground", "activeforeground")] == [
        "#14532D", "#4ADE80", "#166534", "#FFFFFF"]
    context.driver.run_until(lambda: context.is_screen_locked)
    assert context.current_screen_variable == "homeScreen"
    context._toggle_auto_screen_detect()
    assert context.auto_screen_detect is False and context._auto_detect_btn_var.get() == "🤖 Auto-Detect: OFF"
    assert [str(button.cget(option)) for option in ("bg", "fg", "activebackground", "activeforeground")] == [
        "#2D3748", "#94A3B8", "#1E293B", "#FFFFFF"]
    assert context.is_screen_locked is True
    text = console(context)
    assert ("Auto-Detect Screen: ON — screen class will be created and locked automatically on each Refresh.\n\n"
            in text) and "Auto-Detect Screen: OFF — manual Lock / Unlock mode restored.\n\n" in text


# --- the screen selection popup ---

def open_popup(window):
    window.action_get_screen()
    window.driver.run_until(lambda: popup_of(window) is not None and not window._refreshing)
    return popup_of(window)


def popup_of(window):
    return screen_popup(window.driver.root)


def listed(popup):
    box = widgets(popup, tk.Listbox)[0]
    return list(box.get(0, "end")), [box.get(i) for i in box.curselection()]


def press(popup, label):
    [button] = [b for b in widgets(popup, tk.Button) if b.cget("text") == label]
    button.invoke()


def type_filter(window, popup, text):
    entry = widgets(popup, tk.Entry)[0]
    entry.delete(0, "end")
    entry.insert(0, text)
    window.driver.key(entry, "<KeyRelease>")


SCREEN_NAMES = ["com.sample.notes.ui.UserLoginActivity", "com.sample.notes.HomeActivity",
                "org.example.MainActivity", "com.android.launcher3.Launcher"]


def test_popup_lists_and_filters_the_active_screens(context):
    context.mobile.screens = list(SCREEN_NAMES)
    popup = open_popup(context)
    assert popup.cget("bg") == "#1E1E1E" and popup.wm_transient() and popup.grab_current() is not None
    assert listed(popup) == ([n for n in SCREEN_NAMES if "com." in n], [SCREEN_NAMES[0]])
    context.mobile.screens = ["changed.Only"]  # typing filters the cached list, it does not ask the device
    type_filter(context, popup, "")
    assert listed(popup)[0] == SCREEN_NAMES
    type_filter(context, popup, "  Main ")
    assert listed(popup) == (["org.example.MainActivity"], ["org.example.MainActivity"])
    type_filter(context, popup, "nothing")
    assert listed(popup) == (["unknown"], ["unknown"])
    press(popup, "Refresh")
    assert listed(popup) == (["unknown"], ["unknown"])
    type_filter(context, popup, "")
    assert listed(popup)[0] == ["changed.Only"]
    press(popup, "Cancel")
    assert popup_of(context) is None and context.is_screen_locked is False


def test_popup_refuses_unknown_errors_and_no_selection(context, dialogs):
    popup = open_popup(context)  # the phone reports nothing
    assert listed(popup) == (["unknown"], ["unknown"])
    press(popup, "Insert Screen")
    assert dialogs.shown("showwarning")[-1][1:3] == ("Invalid Screen", "Please select a valid Android screen.")
    context.mobile.screens = RuntimeError("dumpsys failed")
    press(popup, "Refresh")
    assert listed(popup)[0] == ["Error querying screens: dumpsys failed"]
    box = widgets(popup, tk.Listbox)[0]
    box.selection_set(0)
    press(popup, "Insert Screen")
    assert dialogs.shown("showwarning")[-1][1:3] == ("Invalid Screen", "Please select a valid Android screen.")
    context.mobile.screens = list(SCREEN_NAMES)
    press(popup, "Refresh")
    box.selection_clear(0, "end")
    press(popup, "Insert Screen")
    assert dialogs.shown("showwarning")[-1][1:3] == ("No Screen Selected", "Please select a screen first.")
    assert popup_of(context) is popup and context.is_screen_locked is False and context.refreshes == []
    press(popup, "Cancel")


@pytest.mark.parametrize("foreground, identifier", [
    ({"package": "com.sample.notes", "activity": "x"}, ".ui.UserLoginActivity"),
    ({"package": "org.example", "activity": "x"}, "com.sample.notes.ui.UserLoginActivity"),
    (OSError("no adb"), "com.sample.notes.ui.UserLoginActivity"),
])
def test_popup_inserts_the_chosen_screen_and_locks_it(context, foreground, identifier):
    context.mobile.screens = list(SCREEN_NAMES)
    context.engine.app = foreground
    popup = open_popup(context)
    press(popup, "Insert Screen")
    assert popup_of(context) is None and context.refreshes == [False]
    text = script(context)
    assert text.startswith(f'class UserLoginScreen(PanelForm):\n    # Activity used to identify this screen.\n'
                           f'    SCREEN_IDENTIFIER = "{identifier}"\n\n')
    assert text.endswith("    userLoginScreen = UserLoginScreen(mobile)\n")
    assert context.locked_screen_activity == SCREEN_NAMES[0] and context.btn_unlock_screen.state == "normal"
    assert "Locked Context to Screen: UserLoginScreen\nScreen variable: userLoginScreen\n\n" in console(context)
    context.append_recorded_step('mobile.tap("OK")')
    assert script(context).endswith('    userLoginScreen.mobile.tap("OK")\n')
    # the same screen again: nothing added, the popup closes
    once = script(context)
    popup = open_popup(context)
    press(popup, "Insert Screen")
    assert script(context) == once and popup_of(context) is None


def test_pad_centre_while_busy_opens_no_popup(context):
    context._refreshing = True
    context._on_remote_pad_action("get_screen")
    context.driver.idle()
    assert popup_of(context) is None


def test_each_recorded_step_class_text_and_instance_line_is_one_undo_step(context):
    window, log = context, context.record_log
    states = [script(window)]
    assert states[0].startswith("# Orvanta Recorded Test Script") and not log.edit_modified()
    window.append_recorded_step('mobile.tap("Login")')
    states.append(script(window))
    context.auto_screen_detect = True
    detect(context, "com.sample.notes.ui.HomeActivity", "com.sample.notes")  # class text, then instance line
    states.append(script(window))
    window.append_recorded_step('mobile.tap("Logout")')
    states.append(script(window))
    assert states[-1].startswith("class HomeScreen(PanelForm):") and log.edit_modified()
    # Ctrl-Z takes back the steps one by one: the step, the instance line, the class text, the first step
    undone = []
    for _ in range(5):
        window.on_undo(None)
        undone.append(script(window))
    assert undone[0] == states[2]
    assert undone[1] == states[2].replace("    homeScreen = HomeScreen(mobile)\n", "")
    assert undone[2] == states[1] and undone[3] == states[0]
    assert undone[4] == states[0]  # the header is never undone away
    window.on_redo(None)
    assert script(window) == states[1]
