"""The recorded script: header, step appends (with and without a locked screen), copy to the clipboard, save."""

import os
import subprocess
import sys
import types

import pytest

HEADER = "# Orvanta Recorded Test Script\ndef test_recorded_flow(mobile):\n    mobile.launch_app({})\n"


def script(window):
    return window.record_log.get("1.0", "end-1c")


class Unreadable:
    @property
    def devices(self):
        raise RuntimeError("configuration not loaded")


device = types.SimpleNamespace


@pytest.mark.parametrize("config, launch", [
    (types.SimpleNamespace(devices=[device(app_package="com.android.chrome"), device(app_package="x.y")]),
     '"com.android.chrome"'),
    (types.SimpleNamespace(devices=[]), '"com.android.settings"'),
    (types.SimpleNamespace(devices=[device()]), '"com.android.settings"'),
    (types.SimpleNamespace(devices=[device(app_package="")]), '"com.android.settings"'),
    (types.SimpleNamespace(devices=[device(app_package=None)]), '"com.android.settings"'),
    (types.SimpleNamespace(), '"com.android.settings"'),
    (Unreadable(), '"com.android.settings"'),
    (types.SimpleNamespace(devices=[device(app_package=12)]), '"12"'),  # written as text
    # configured text lands in the script as a string literal, never as code
    (types.SimpleNamespace(devices=[device(app_package='a")\nimport os #')]), r'"a\")\nimport os #"'),
], ids=["configured", "no devices", "no attribute", "empty", "None", "no devices attribute", "unreadable",
        "number", "quote and line feed"])
def test_header_package(studio, config, launch):
    window = studio(config)
    assert script(window) == HEADER.format(launch)
    assert window.gutter.get("1.0", "end-1c") == " \u2794 \n  2 \n  3 \n  4 \n"
    assert window.gutter.cget("state") == "disabled"


def test_header_only_into_an_editor_without_text(studio):
    window = studio()
    window._update_log_preview()  # the editor holds a script: nothing is added
    assert script(window) == HEADER.format('"com.android.settings"')
    window.record_log.delete("1.0", "end")
    window.record_log.insert("1.0", "  \n\t\n")
    window._update_log_preview()  # white space alone counts as empty: the header goes after it
    assert script(window) == "  \n\t\n" + HEADER.format('"com.android.settings"')


LOCKED = {"is_screen_locked": True, "current_screen_variable": "userLoginScreen"}


@pytest.mark.parametrize("lock, step, line", [
    ({}, 'mobile.tap("OK")', '    mobile.tap("OK")'),
    (LOCKED, 'mobile.tap("OK")', '    userLoginScreen.mobile.tap("OK")'),
    (LOCKED, 'text = mobile.get_text("Title")', '    text = userLoginScreen.mobile.get_text("Title")'),
    (LOCKED, 'x = mobile.a(" = mobile.")', '    x = userLoginScreen.mobile.a(" = mobile.")'),  # first match only
    (LOCKED, "userLoginScreen = UserLoginScreen(mobile)", "    userLoginScreen = UserLoginScreen(mobile)"),
    (LOCKED, 'assert mobile.visible("Home")', '    assert mobile.visible("Home")'),
    (LOCKED, 'print("mobile.tap")', '    print("mobile.tap")'),
    ({"is_screen_locked": True, "current_screen_variable": ""}, 'mobile.tap("OK")', '    mobile.tap("OK")'),
    ({"is_screen_locked": False, "current_screen_variable": "s"}, 'mobile.tap("OK")', '    mobile.tap("OK")'),
    ({}, '    mobile.back()', '    mobile.back()'),
    ({}, "def helper():", "def helper():"),
    ({}, 'mobile.fill("a", "b\\nc")', '    mobile.fill("a", "b\\nc")'),
    ({}, "for i in range(2):\n    mobile.back()", "    for i in range(2):\n    mobile.back()"),  # first line only
])
def test_append_recorded_step(studio, lock, step, line):
    window = studio()
    for name, value in lock.items():
        setattr(window, name, value)
    window.append_recorded_step(step)
    assert script(window) == HEADER.format('"com.android.settings"') + line + "\n"


def test_global_step_keeps_addressing_the_test_mobile(studio):
    window = studio()
    window.is_screen_locked, window.current_screen_variable = True, "homeScreen"
    window.append_global_recorded_step('mobile.launch_app("com.example")')
    window.append_global_recorded_step('mobile.close_app("com.example")')
    window.append_recorded_step("mobile.press_back()")
    assert script(window).splitlines()[3:] == [
        '    mobile.launch_app("com.example")', '    mobile.close_app("com.example")',
        "    homeScreen.mobile.press_back()"]


def test_steps_after_the_header_is_gone_stand_alone(studio):
    window = studio()
    window.record_log.delete("1.0", "end")
    window.append_recorded_step('mobile.tap("A")')
    window.record_log.insert("end", "# typed")  # the last line holds text without a line feed
    window.append_recorded_step('mobile.tap("B")')
    assert script(window) == 'mobile.tap("A")\n# typed\nmobile.tap("B")\n'


def test_append_after_typed_text_and_below_a_class_block(studio):
    window = studio()
    window.record_log.insert("end-1c", "    x = 1")  # typed on the empty last line, not ended
    window.set_pointer(2)
    block = 'class Home(PanelForm):\n    # Activity used to identify this screen.\n' \
            '    SCREEN_IDENTIFIER = ".Home"\n\n'
    window.record_log.insert("1.0", block)  # the pointer's tag moves down with its line
    window.append_recorded_step("home = Home(mobile)")
    assert script(window) == block + HEADER.format('"com.android.settings"') + "    x = 1\n    home = Home(mobile)\n"
    assert window.execution_pointer_line == 6 and window.record_log.get("exec_pointer.first", "exec_pointer.last") \
        == "def test_recorded_flow(mobile):"
    rows = window.gutter.get("1.0", "end-1c").splitlines()
    assert len(rows) == 10 and rows[5] == " \u2794 " and rows[-1] == " 10 "
    assert window.lbl_status.cget("text") == "Execution Pointer: Line 6 (Idle)"


def test_append_keeps_the_pointer_line_in_view(studio, tk_root):
    window = studio()
    for number in range(40):
        window.append_recorded_step(f"mobile.tap('{number}')")
    tk_root.pump()
    assert window.execution_pointer_line == 1 and window.record_log.bbox("1.0") is not None
    window.set_pointer(2)
    window.append_recorded_step("mobile.press_back()")
    assert window.execution_pointer_line == 2 and window.gutter.get("1.0", "end-1c").splitlines()[-1] == " 45 "


def test_copy_to_clipboard(studio, dialogs):
    window = studio()
    window.append_recorded_step('mobile.tap("Ünïcode ✓")')
    window.copy_to_clipboard()
    assert window.root.clipboard_get() == HEADER.format('"com.android.settings"') + '    mobile.tap("Ünïcode ✓")\n\n'
    assert dialogs.shown() == [("showinfo", "Success", "Recorded script copied to clipboard!", {})]


def test_save_writes_utf8_and_reads_back_byte_for_byte(studio, dialogs, tmp_path):
    window = studio()
    window.append_recorded_step('mobile.fill("Name", "Zoë 😀 日本")')
    window.record_file = str(tmp_path / "flows" / "saved.py")
    os.mkdir(tmp_path / "flows")
    (tmp_path / "flows" / "saved.py").write_text("an older, longer save " * 10)
    dialogs.answer("askyesno", True)  # replace the file this window did not write
    window.save_recorded_file()
    expected = window.record_log.get("1.0", "end")
    assert expected.endswith("\n\n")
    assert (tmp_path / "flows" / "saved.py").read_bytes() == expected.replace("\n", os.linesep).encode("utf-8")
    assert dialogs.shown()[1:] == [("showinfo", "Saved", "Script successfully saved to:\n" + window.record_file, {})]


def test_saved_script_is_collected_by_pytest_in_any_locale(studio, tmp_path):
    window = studio()
    window.append_recorded_step('mobile.tap("Café ☕")')
    window.record_file = str(tmp_path / "test_saved.py")
    window.save_recorded_file()
    environment = dict(os.environ, LC_ALL="C", LANG="C", PYTHONUTF8="0", PYTHONIOENCODING="ascii:replace")
    result = subprocess.run([sys.executable, "-m", "pytest", "--collect-only", "-q", "-p", "no:cacheprovider",
                             window.record_file], capture_output=True, text=True, errors="replace",
                            cwd=tmp_path, env=environment, timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "test_saved.py::test_recorded_flow" in result.stdout


CLASS_BLOCK = 'class HomeScreen(PanelForm):\n    # Activity used to identify this screen.\n    SCREEN_IDENTIFIER = ".ui.HomeActivity"\n\n'


# editor text before the header and steps, the steps, the import lines the saved file starts with (or follow
# the leading lines that must stay first)
@pytest.mark.parametrize("top, steps, imports", [
    (CLASS_BLOCK, ["homeScreen = HomeScreen(mobile)"], ["from orvanta.api.panel_form import PanelForm"]),
    # each name once, in a fixed order, whatever the script's order
    (CLASS_BLOCK, ["time.sleep(0.5)", "console_out = Console()", "print(sys.argv, os.sep, tempfile.gettempdir())",
                   "time.sleep(1)", "m = Mobile"],
     ["import os", "import sys", "import tempfile", "import time", "from rich.console import Console",
      "from orvanta.api.mobile import Mobile", "from orvanta.api.panel_form import PanelForm"]),
    # names the script imports or binds itself are left to it
    ("import time\n", ["time.sleep(0)", "os = 'mine'", "print(os)"], []),
    ("", ['mobile.tap("time")', "# sys, os"], []),
], ids=["locked screen", "every provided name", "bound by the script", "in texts and comments"])
def test_saved_script_imports_what_the_studio_provides(studio, dialogs, tmp_path, top, steps, imports):
    window = studio()
    window.record_log.insert("1.0", top)
    for step in steps:
        window.append_recorded_step(step)
    window.record_file = str(tmp_path / "test_saved.py")
    before = window.record_log.get("1.0", "end")
    window.save_recorded_file()
    saved = (tmp_path / "test_saved.py").read_text(encoding="utf-8")
    assert saved == ("\n".join(imports) + "\n\n" if imports else "") + before
    assert window.record_log.get("1.0", "end") == before  # the editor keeps the script as recorded


def test_imports_follow_a_docstring_and_future_imports(studio, tmp_path):
    window = studio()
    window.record_log.insert("1.0", '"""Flow."""\nfrom __future__ import annotations\n' + CLASS_BLOCK)
    window.record_file = str(tmp_path / "test_saved.py")
    window.save_recorded_file()
    saved = (tmp_path / "test_saved.py").read_text(encoding="utf-8")
    assert saved.startswith('"""Flow."""\nfrom __future__ import annotations\n'
                            "from orvanta.api.panel_form import PanelForm\n\nclass HomeScreen(PanelForm):\n")
    compile(saved, "test_saved.py", "exec")


@pytest.mark.parametrize("target", ["missing/flow.py", "."], ids=["folder missing", "a folder"])
def test_failed_save_shows_the_reason(studio, dialogs, tmp_path, target):
    window = studio()
    window.record_file = str(tmp_path / target)
    before = script(window)
    window.save_recorded_file()
    [(kind, title, message, _)] = dialogs.shown()
    assert (kind, title) == ("showerror", "Error") and message.startswith("Failed to save file: [Errno ")
    assert str(tmp_path / target) in message and script(window) == before


def test_text_that_cannot_be_written_leaves_the_earlier_save(studio, dialogs, tmp_path):
    window = studio()
    window.record_file = str(tmp_path / "flow.py")
    window.save_recorded_file()
    dialogs.calls.clear()
    window.record_log.get = lambda *args: "bad \udc80 text\n"  # a lone surrogate has no UTF-8 form
    window.save_recorded_file()
    [(kind, title, message, _)] = dialogs.shown()
    assert (kind, title) == ("showerror", "Error") and "surrogates not allowed" in message
    assert message.startswith("Failed to save file: ")
    assert (tmp_path / "flow.py").read_text() == HEADER.format('"com.android.settings"') + "\n"


REPLACE_QUESTION = (" already exists and was not written by this window (an earlier recording, or a file changed "
                    "since).\n\nReplace it with the recorded script?")


# The file at record_file before the save (None: none), the answer to the question (None: no question asked),
# and whether the recording replaced the file.
@pytest.mark.parametrize("before, answer, replaced", [
    (None, None, True),
    ("def test_first_recording(mobile):\n    mobile.tap('A')\n", False, False),
    ("def test_first_recording(mobile):\n    mobile.tap('A')\n", True, True),
    ("", False, False),  # an empty file is the user's too
], ids=["no file", "an earlier recording kept", "an earlier recording replaced", "an empty file kept"])
def test_a_file_this_window_did_not_write_is_replaced_only_when_the_user_says_so(studio, dialogs, tmp_path, before,
                                                                               answer, replaced):
    window = studio()
    path = tmp_path / "recorded_test.py"
    window.record_file = str(path)
    if before is not None:
        path.write_text(before, encoding="utf-8")
    if answer is not None:
        dialogs.answer("askyesno", answer)
    window.append_recorded_step('mobile.tap("Second")')
    window.save_recorded_file()
    asked = [(title, prompt, options["icon"]) for kind, title, prompt, options in dialogs.shown("askyesno")]
    assert asked == ([] if answer is None else [("Replace File?", str(path) + REPLACE_QUESTION, "warning")])
    saved = path.read_text(encoding="utf-8")
    assert ('mobile.tap("Second")' in saved) == replaced and (saved == before) != replaced
    assert window.record_log.edit_modified() != replaced  # an edit not saved stays an unsaved change
    console = window.output_console.get("1.0", "end")
    assert (("Not saved: " + str(path) + " is left as it was.") in console) != replaced
    assert bool(dialogs.shown("showinfo")) == replaced


def test_the_window_replaces_its_own_save_until_someone_else_changes_the_file(studio, dialogs, tmp_path):
    window = studio()
    path = tmp_path / "recorded_test.py"
    window.record_file = str(path)
    window.append_recorded_step('mobile.tap("A")')
    window.save_recorded_file()
    window.append_recorded_step('mobile.tap("B")')
    window.save_recorded_file()  # its own save: replaced without a question
    assert dialogs.shown("askyesno") == [] and 'mobile.tap("B")' in path.read_text(encoding="utf-8")
    path.write_text(path.read_text(encoding="utf-8") + "    mobile.tap('typed in an editor')\n", encoding="utf-8")
    dialogs.answer("askyesno", False)
    window.append_recorded_step('mobile.tap("C")')
    window.save_recorded_file()
    assert len(dialogs.shown("askyesno")) == 1 and "typed in an editor" in path.read_text(encoding="utf-8")


def test_a_second_window_in_the_same_folder_asks_before_replacing_the_first_recording(studio, dialogs, tmp_path):
    first = studio()
    first.append_recorded_step('mobile.tap("First")')
    first.save_recorded_file()
    assert first.record_file == str(tmp_path / "recorded_test.py")
    second = studio()
    second.append_recorded_step('mobile.tap("Second")')
    dialogs.answer("askyesno", False)
    second.save_recorded_file()
    assert 'mobile.tap("First")' in (tmp_path / "recorded_test.py").read_text(encoding="utf-8")
    assert len(dialogs.shown("askyesno")) == 1
