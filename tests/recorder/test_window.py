"""VisualRecorder: construction and state, the local PanelForm, the window start and the shutdown."""

import os
import sys
import tempfile
import types

import pytest

import orvanta.recorder as recorder_module
from orvanta.utils.privacy_shield import PrivacyShield

from studio_fakes import FakeMobile

START = "Starting Orvanta Visual Inspector & Recorder..."
EXIT = "Visual Inspector & Recorder exited successfully."


def test_construction_state(make_window, tmp_path):
    window = make_window()
    state = dict(vars(window))
    mobile, context, temp_dir = state.pop("mobile"), state.pop("execution_context"), state.pop("temp_dir")
    assert isinstance(mobile, FakeMobile) and mobile._executor.calls == []
    assert os.path.isdir(temp_dir) and os.path.basename(temp_dir).startswith("orvanta_studio_")
    evidence = tmp_path / ".orvanta" / "ai_review" / "screenshots"
    assert evidence.is_dir()
    assert state == {
        "recorded_steps": [], "elements": [], "clicked_matches": [], "selected_element": None,
        "scale_x": 1.0, "scale_y": 1.0, "screenshot_path": os.path.join(temp_dir, "screencap.png"),
        "ai_evidence_dir": str(evidence), "ai_screenshot_index": 0,
        "record_file": str(tmp_path / "recorded_test.py"), "generated_ai_manifest": None, "last_ai_feedback": "",
        "ai_feedback_history": [], "refresh_delay": 0.5, "is_executing": False, "execution_pointer_line": 1,
        "is_screen_locked": False, "locked_screen_activity": "", "locked_screen_class": "",
        "current_screen_variable": "", "defined_screen_classes": set(), "selected_anchor_element": None,
        "auto_screen_detect": False,
    }
    assert list(context) == ["mobile", "self", "PanelForm"]
    assert context["mobile"] is mobile and context["self"] is window
    assert context["PanelForm"].SCREEN_IDENTIFIER is None


@pytest.mark.parametrize("config, delay", [
    (types.SimpleNamespace(), 0.5),
    (types.SimpleNamespace(recorder_refresh_delay=2), 2),
    (types.SimpleNamespace(recorder_refresh_delay="fast"), "fast"),  # used as given, not validated
])
def test_refresh_delay_from_the_configuration(make_window, config, delay):
    assert make_window(config).refresh_delay == delay


def test_two_windows_have_their_own_folder_and_screen_class(make_window):
    first, second = make_window(), make_window()
    assert first.temp_dir != second.temp_dir and os.path.isdir(first.temp_dir) and os.path.isdir(second.temp_dir)
    classes = first.execution_context["PanelForm"], second.execution_context["PanelForm"]
    assert classes[0] is not classes[1] and first.ai_evidence_dir == second.ai_evidence_dir


def test_failed_construction_propagates_and_leaves_no_folder(make_window, tmp_path, monkeypatch):
    made = []
    real_mkdtemp = tempfile.mkdtemp

    def mkdtemp(**options):
        made.append(real_mkdtemp(**options))
        return made[-1]

    monkeypatch.setattr("tempfile.mkdtemp", mkdtemp)
    (tmp_path / ".orvanta").write_text("a file where the data folder should be")
    with pytest.raises(OSError):
        make_window()
    assert len(made) == 1 and not os.path.exists(made[0])


def test_mobile_construction_failure_propagates(monkeypatch, tmp_path, capsys):
    monkeypatch.chdir(tmp_path)

    class Broken:
        def __init__(self):
            raise FileNotFoundError("orvanta.yaml")

    monkeypatch.setattr(recorder_module, "Mobile", Broken)
    with pytest.raises(FileNotFoundError):
        recorder_module.VisualRecorder()
    assert capsys.readouterr().out == ""


class Screens(FakeMobile):
    screen = "com.orvanta.sample.LoginActivity"


@pytest.mark.parametrize("identifier, screen, passes", [
    (None, "unknown", True),
    ("", "unknown", True),
    (".LoginActivity", "com.orvanta.sample.LoginActivity", True),
    (".Login", "com.orvanta.sample.LoginActivity", True),
    (".loginactivity", "com.orvanta.sample.LoginActivity", False),
    (".LoginActivity", "unknown", False),
])
def test_panel_form_checks_the_screen(make_window, identifier, screen, passes):
    window = make_window()
    panel_form = window.execution_context["PanelForm"]
    LoginScreen = type("LoginScreen", (panel_form,), {"SCREEN_IDENTIFIER": identifier})
    mobile = window.mobile
    mobile.screen = screen
    page = LoginScreen(mobile)
    assert page.mobile is mobile
    if passes:
        assert page.verify_on_screen() is page
    else:
        with pytest.raises(AssertionError) as failure:
            page.verify_on_screen()
        assert str(failure.value) == f"Expected to be on screen 'LoginScreen' ({identifier}), but currently on '{screen}'"
    assert mobile.screen_reads == 1  # read every time, also without an identifier


def open_then(window, action):
    """Runs `action(root)` from the window's main loop, once the first refresh was asked for."""
    def first_refresh():
        window.root.after(0, lambda: action(window.root))

    window.refresh_screen = first_refresh


def printed(capsys):
    """What was printed, without the lines of the methods that later work fills (the layout calls some)."""
    return [line for line in capsys.readouterr().out.splitlines() if not line.endswith(" is not ready yet.")]


def close(root):
    root.tk.call(root.protocol("WM_DELETE_WINDOW"))  # what the window manager's close button runs


def test_window_opens_and_closes_through_the_window_manager(tk_env, make_window, capsys):
    window = make_window()
    seen = {}

    def look_and_close(root):
        root.update()
        seen.update(title=root.title(), size=(root.winfo_width(), root.winfo_height()), bg=root.cget("bg"),
                    session=list(window.mobile._executor.calls), theme=window.ui_theme["bg"])
        close(root)

    open_then(window, look_and_close)
    window.start()
    assert seen == {"title": "Orvanta Studio", "size": (1280, 680), "bg": "#0F172A", "session": ["start_session"],
                    "theme": "#0F172A"}
    assert window.mobile._executor.calls == ["start_session", "stop_session"]
    assert not os.path.exists(window.temp_dir) and tk_env.registry.alive() == []
    assert isinstance(window.protection, PrivacyShield) and window.protection.root is window.root
    assert not window.protection.is_enabled()
    assert printed(capsys) == [START, EXIT]


def test_window_opens_without_the_privacy_module(tk_env, make_window, capsys, monkeypatch):
    monkeypatch.setitem(sys.modules, "orvanta.utils.privacy_shield", None)
    window = make_window()
    seen = []
    open_then(window, lambda root: (seen.append(root.title()), close(root)))
    window.start()
    assert seen == ["Orvanta Studio"] and not hasattr(window, "protection")
    lines = capsys.readouterr().out.splitlines()
    assert lines[0] == START and lines[-1] == EXIT
    warning = " ".join(lines[1:-1])
    assert warning.startswith("Warning: Could not enable screen protection on VisualRecorder: ")
    assert "orvanta.utils.privacy_shield" in warning


def test_failed_session_stop_keeps_the_window_until_a_second_close(tk_env, make_window, capsys):
    window = make_window()
    window.mobile._executor.stop_error = RuntimeError("adb went away")
    reported = []

    def close_twice(root):
        root.report_callback_exception = lambda kind, error, tb: reported.append(error)
        close(root)
        reported.append(("open after the first close", root.winfo_exists(), os.path.isdir(window.temp_dir)))
        close(root)

    open_then(window, close_twice)
    window.start()
    assert str(reported[0]) == "adb went away"
    assert reported[1] == ("open after the first close", 1, True)
    assert window.mobile._executor.calls == ["start_session", "stop_session", "stop_session"]
    assert not os.path.exists(window.temp_dir)
    assert printed(capsys) == [START, EXIT]


def test_close_never_deletes_a_protected_folder(tk_env, make_window, tmp_path):
    window = make_window()
    scratch = window.temp_dir
    window.temp_dir = str(tmp_path)  # the working folder
    open_then(window, close)
    window.start()
    assert tmp_path.is_dir() and os.path.isdir(scratch)


def test_studio_on_the_simulated_phone(tk_env, project_dir, sim, made_windows, capsys):
    window = recorder_module.VisualRecorder()
    made_windows.append(window)
    seen = []

    def look_and_close(root):
        seen.append(window.mobile._executor._session_active)
        close(root)

    open_then(window, look_and_close)
    window.start()
    assert seen == [True] and window.mobile._executor._session_active is False
    assert not os.path.exists(window.temp_dir)
    assert capsys.readouterr().out.splitlines()[-1] == EXIT


def test_main_starts_a_window_saving_to_the_given_file(monkeypatch, tmp_path):
    monkeypatch.chdir(tmp_path)
    started = []

    class Window:
        record_file = "recorded_test.py"

        def start(self):
            started.append(self.record_file)

    monkeypatch.setattr(recorder_module, "VisualRecorder", Window)
    monkeypatch.setattr(recorder_module, "recorder", None)
    assert recorder_module.main("out/flow.py") == 0
    assert started == [str(tmp_path / "out" / "flow.py")] and isinstance(recorder_module.recorder, Window)
    assert recorder_module.main() == 0 and started[-1] == "recorded_test.py"


def test_orvanta_record_opens_the_studio_saving_to_its_output(tk_env, project_dir, sim, made_windows, monkeypatch,
                                                              capsys):
    from orvanta import cli

    def first_refresh(window):
        made_windows.append(window)
        window.root.after(0, lambda: close(window.root))

    monkeypatch.setattr(recorder_module.VisualRecorder, "refresh_screen", first_refresh)
    monkeypatch.setattr(recorder_module, "recorder", None)
    assert cli.main(["record", "--output", "flows/login.py"]) == 0
    assert recorder_module.recorder.record_file == str(project_dir / "flows" / "login.py")
    assert capsys.readouterr().out.splitlines()[-1] == EXIT


def test_a_session_that_cannot_open_stops_the_start(tk_env, make_window, capsys):
    window = make_window()

    def refuse():
        raise ConnectionError("device offline")

    window.mobile._executor.start_session = refuse
    window._start_cli_recorder = lambda: pytest.fail("the console recorder must not start")
    with pytest.raises(ConnectionError):
        window.start()
    assert not hasattr(window, "root") and tk_env.registry.alive() == []
    assert capsys.readouterr().out.splitlines() == [START]



# The question asked when the window closes with unsaved edits: the answer, then whether the window closes and
# whether the script was written.
@pytest.mark.parametrize("answer, closes, written", [(None, False, False), (False, True, False), (True, True, True)],
                         ids=["cancel", "discard", "save"])
def test_closing_with_unsaved_edits_asks_first(tk_env, make_window, answer, closes, written):
    window = make_window()
    seen = []

    def edit_then_close(root):
        window.append_recorded_step('mobile.tap("Login")')
        tk_env.dialogs.answer("askyesnocancel", answer)
        close(root)
        seen.append((root.winfo_exists() if not closes else None, window.mobile._executor.session_active))
        if not closes:  # the window stays, with the edits, and a second close asks again
            tk_env.dialogs.answer("askyesnocancel", False)
            close(root)

    open_then(window, edit_then_close)
    window.start()
    [(kind, title, prompt, _)] = [shown for shown in tk_env.dialogs.shown() if shown[0] == "askyesnocancel"][:1]
    assert title == "Unsaved Changes" and window.record_file in prompt
    assert seen == ([(None, False)] if closes else [(1, True)])
    assert os.path.exists(window.record_file) == written
    if written:
        with open(window.record_file, encoding="utf-8") as saved:
            assert 'mobile.tap("Login")' in saved.read()


def test_no_question_without_edits_or_after_a_save(tk_env, make_window):
    window = make_window()

    def save_then_close(root):
        window.append_recorded_step("mobile.press_back()")
        window.save_recorded_file()
        close(root)

    open_then(window, save_then_close)
    window.start()
    assert [shown[0] for shown in tk_env.dialogs.shown()] == ["showinfo"]  # the save's own notice, no question
    assert window.mobile._executor.calls == ["start_session", "stop_session"]


EARLIER = "def test_first_recording(mobile):\n    mobile.tap('A')\n"


# A save asked for at the close that does not happen keeps the window open: the file cannot be written, or it
# holds an earlier recording that the user keeps (No to "Replace File?"), which stays as it was.
@pytest.mark.parametrize("target, replace, dialogs_shown", [
    ("missing/flow.py", None, ["askyesnocancel", "showerror", "askyesnocancel"]),
    ("recorded_test.py", False, ["askyesnocancel", "askyesno", "askyesnocancel"]),
], ids=["failed", "earlier recording kept"])
def test_a_save_that_does_not_happen_keeps_the_window_open(tk_env, make_window, tmp_path, target, replace,
                                                           dialogs_shown):
    if replace is not None:
        (tmp_path / target).write_text(EARLIER, encoding="utf-8")
    window = make_window()
    window.record_file = str(tmp_path / target)
    states = []

    def edit_then_close(root):
        window.append_recorded_step("mobile.press_back()")
        tk_env.dialogs.answer("askyesnocancel", True)
        if replace is not None:
            tk_env.dialogs.answer("askyesno", replace)
        close(root)
        states.append((root.winfo_exists(), window.mobile._executor.session_active))
        tk_env.dialogs.answer("askyesnocancel", False)
        close(root)

    open_then(window, edit_then_close)
    window.start()
    assert states == [(1, True)]
    assert [shown[0] for shown in tk_env.dialogs.shown()] == dialogs_shown
    if replace is not None:
        assert (tmp_path / target).read_text(encoding="utf-8") == EARLIER
