"""The Studio road on the simulated phone, through the real adb client and the window's main loop: a sign-in flow
recorded by clicking the screenshot and the action buttons, saved, run in the Studio line by line, then run under
pytest with the `mobile` fixture."""

import os
import subprocess
import sys

import pytest

from studio_fakes import StudioOnPhone

WELCOME = "Welcome, alice!"


class Road(StudioOnPhone):
    def apply_button(self):
        stack = [self.window.root]
        while stack:
            widget = stack.pop()
            stack.extend(widget.winfo_children())
            if getattr(widget, "_text", None) == "Apply":
                return widget
        raise LookupError("no Apply button")


def by_id(short_id):
    return lambda el: el["resource-id"].endswith(":id/" + short_id)


def record_sign_in(road, dialogs):
    window = road.window
    road.capture()
    for field, value in (("username", "alice"), ("password", "secret")):
        road.pick(by_id(field))
        road.press(window.btn_tap)
        road.pick(by_id(field))
        dialogs.answer("askstring", value)
        road.press(window.btn_fill)
    road.pick(by_id("login_button"))
    road.press(window.btn_tap)
    road.capture()
    road.pick(by_id("welcome_text"))
    window.combo_assertion.set("Verify Exact Text")
    dialogs.answer("askstring", WELCOME)
    road.press(road.apply_button())


@pytest.fixture
def road(sim_window, sim):
    return Road(sim_window, sim)


def test_record_run_in_the_studio_and_under_pytest(road, tk_env, project_dir):
    window, device = road.window, road.sim.device()
    record_sign_in(road, tk_env.dialogs)
    script = window.record_log.get("1.0", "end-1c")
    assert script.splitlines()[1:] == [
        "def test_recorded_flow(mobile):",
        '    mobile.launch_app("com.orvanta.sample")',
        '    mobile.tap("Username")',
        '    mobile.fill("Username", "alice")',
        '    mobile.tap("Password")',
        '    mobile.fill("Password", "secret")',
        '    mobile.tap("Login")',
        f'    assert mobile.get_text("{WELCOME}") == "{WELCOME}"',
    ]
    assert device.screen == "home"
    window.save_recorded_file()
    saved = project_dir / "recorded_test.py"
    assert saved.read_text(encoding="utf-8") == window.record_log.get("1.0", "end")

    # Run in the Studio: the phone follows line by line, the pointer and the gutter's arrow with it.
    device.go_to("login")
    window.refresh_delay = 0.05
    seen = []
    set_pointer = window.set_pointer

    def follow(line):
        set_pointer(line)
        arrow = window.gutter.get(f"{window.execution_pointer_line}.0", f"{window.execution_pointer_line}.end")
        seen.append((window.execution_pointer_line, arrow.strip(), device.screen, device.field("username")))

    window.set_pointer = follow
    window.set_pointer(1)
    road.press(window.btn_run)
    del window.set_pointer
    lines = [line for line, *_ in seen]
    assert lines[:4] == [1, 2, 3, 4] and lines[-2:] == [1, 1]  # the run wraps to line 1, then goes idle
    assert all(arrow == "\u2794" for _, arrow, *_ in seen)
    assert ("home" in [screen for *_, screen, _ in seen]) and seen[3][2] == "login"
    assert device.screen == "home" and window.lbl_status.cget("text") == "Execution Pointer: Line 1 (Idle)"
    assert "Orvanta Error" not in window.output_console.get("1.0", "end")

    # Next Step from the top: the header is stepped into, each step sends its own line.
    device.go_to("login")
    steps = []
    for _ in range(5):
        road.press(window.btn_next)
        steps.append((window.execution_pointer_line, device.screen, device.field("username")))
    assert steps == [(2, "login", ""), (3, "login", ""), (4, "login", ""), (5, "login", ""), (6, "login", "alice")]

    # The saved file under pytest with the mobile fixture: it passes, and fails once the welcome text differs.
    device.go_to("login")
    env = dict(os.environ)
    command = [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(saved)]
    passed = subprocess.run(command, cwd=project_dir, env=env, capture_output=True, text=True, timeout=180)
    assert passed.returncode == 0, passed.stdout + passed.stderr
    saved.write_text(script.replace(WELCOME, "Welcome, bob!"), encoding="utf-8")
    device.go_to("login")
    failed = subprocess.run(command, cwd=project_dir, env=env, capture_output=True, text=True, timeout=180)
    assert failed.returncode == 1, failed.stdout + failed.stderr


def test_a_failing_line_on_the_phone_drops_its_commands(road):
    window, device = road.window, road.sim.device()
    window.record_log.delete("1.0", "end")
    window.record_log.insert("1.0", 'mobile.tap("Login"); raise RuntimeError("[/b] stop")\n'
                                   'mobile.fill("Username", "carol")')
    window.set_pointer(1)
    road.press(window.btn_next)
    console = window.output_console.get("1.0", "end-1c").splitlines()
    assert console[-2] == "Orvanta Error: RuntimeError: [/b] stop"
    assert console[-1] == "Dropped 1 queued device command left by the failed line."
    assert window.execution_pointer_line == 1 and window.record_log.tag_ranges("exec_error")
    window.set_pointer(2)
    road.press(window.btn_next)
    # the Login tap the failed line queued was never sent: no error message on the phone
    assert device.field("username") == "carol" and window.mobile._context.commands == []
    assert not device.foreground().state.get("error")
    assert not window.record_log.tag_ranges("exec_error")


def test_a_script_recorded_on_a_locked_screen_runs_under_pytest(road, project_dir):
    window, device = road.window, road.sim.device()
    road.capture()
    window.btn_auto_detect_screen.invoke()
    road.driver.run_until(lambda: window.locked_screen_class == "LoginScreen", timeout=60)
    road.pick(by_id("login_button"))
    road.press(window.btn_tap)
    script = window.record_log.get("1.0", "end")
    assert script.startswith("class LoginScreen(PanelForm):")
    assert script.rstrip("\n").splitlines()[-2:] == ["    loginScreen = LoginScreen(mobile)", '    loginScreen.mobile.tap("Login")']
    window.save_recorded_file()
    saved = project_dir / "recorded_test.py"
    assert saved.read_text(encoding="utf-8") == "from orvanta.api.panel_form import PanelForm\n\n" + script

    device.go_to("login")
    command = [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(saved)]
    run = subprocess.run(command, cwd=project_dir, env=dict(os.environ), capture_output=True, text=True, timeout=180)
    assert run.returncode == 0, run.stdout + run.stderr
    assert device.foreground().state.get("error") == "Username and password are required"

    # In the Studio the script runs as before, on the window's own screen class.
    device.go_to("login")
    device.foreground().state.pop("error", None)
    window.btn_auto_detect_screen.invoke()  # off: the run's refreshes lock nothing
    window.refresh_delay = 0.05
    window.set_pointer(1)
    road.press(window.btn_run)
    assert "Orvanta Error" not in window.output_console.get("1.0", "end")
    assert device.foreground().state.get("error") == "Username and password are required"
    assert window.execution_context["LoginScreen"].__mro__[1] is window.execution_context["PanelForm"]
