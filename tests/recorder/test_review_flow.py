"""The AI review group on a laid-out Studio window: the script review, the review folder, generation with feedback
and the merge (fakes of the generator's functions, and once the real generator against loopback stand-ins)."""

import base64
import json
import os
import subprocess
import types

import pytest

import orvanta.ai.model_smith as model_smith
from orvanta.ai import model_gate
from tk_harness import TkDriver

BUTTONS = ("btn_generate_som", "btn_regenerate_som", "btn_open_review", "btn_merge_som")
SUCCESS_BOX = ("Generated Screen Object Model and testcase files for review.\n\nOptions:\n- Open Review to inspect "
               "generated files\n- Regenerate + Feedback to amend\n- Merge Generated when accepted")


def states(window):
    return tuple(str(getattr(window, name).cget("state")) == "normal" for name in BUTTONS)


def console_text(window):
    return window.output_console.get("1.0", "end-1c").split("\n", 1)[1].removeprefix(">>> ").removesuffix("\n")


def set_script(window, text):
    window.record_log.delete("1.0", "end")
    window.record_log.insert("1.0", text)


@pytest.fixture
def window(studio_window, tk_env):
    return studio_window


# ---------------------------------------------------------------- app package

@pytest.mark.parametrize("config, package", [
    (types.SimpleNamespace(devices=[types.SimpleNamespace(app_package=" com.shop ")]), " com.shop "),
    (types.SimpleNamespace(devices=[types.SimpleNamespace(), types.SimpleNamespace(app_package="b")]), None),
    (types.SimpleNamespace(devices=[types.SimpleNamespace(app_package="")]), None),
    (types.SimpleNamespace(devices=[]), None),
    (types.SimpleNamespace(), None),
    (types.SimpleNamespace(devices=7), None),
])
def test_app_package_comes_from_the_first_device_only(make_window, config, package):
    assert make_window(config)._current_app_package_for_generation() == package


# ---------------------------------------------------------------- script review

@pytest.fixture
def editors(monkeypatch):
    """What opening the review file does: `notepad` (a callable editing the file, or None: not installed) and
    `default` (the same for the system's default action, or None: no such action); calls are listed."""
    tools = types.SimpleNamespace(notepad=None, default=None, calls=[])

    def call(command, *args, **kwargs):
        tools.calls.append(("call", list(command)))
        if tools.notepad is None:
            raise FileNotFoundError(2, "No such file or directory", command[0])
        tools.notepad(command[1])
        return 0

    def startfile(path, operation=None):
        tools.calls.append(("startfile", path, operation))
        if tools.default is None:
            raise OSError("no default action")
        tools.default(path)

    monkeypatch.setattr(subprocess, "call", call)
    monkeypatch.setattr(os, "startfile", startfile, raising=False)
    return tools


def rewrite(text):
    def edit(path):
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
    return edit


def review_path(tmp_path):
    return str(tmp_path / ".orvanta" / "ai_review" / "editable_steps.py")


def test_empty_script_is_not_reviewed(window, tk_env, editors, tmp_path):
    set_script(window, "  \n\n\t \n")
    window.review_recorded_steps()
    assert tk_env.dialogs.shown() == [("showwarning", "Review Steps", "No recorded steps to review.", {})]
    assert editors.calls == [] and not os.path.exists(review_path(tmp_path))


def test_reviewed_steps_come_back_after_confirmation(window, tk_env, editors, tmp_path):
    set_script(window, "\n# Script\nmobile.tap(\"A\")\n\n\n")
    editors.notepad = rewrite("  # Script é\nmobile.tap(\"A\")\nmobile.tap(\"B\")\n\n")
    tk_env.dialogs.answer("askokcancel", True)
    window.review_recorded_steps()
    path = review_path(tmp_path)
    assert editors.calls == [("call", ["notepad.exe", path])]
    [(kind, title, prompt, _)] = tk_env.dialogs.shown()
    assert (kind, title) == ("askokcancel", "Review Steps") and path in prompt
    assert window.record_log.get("1.0", "end") == "# Script é\nmobile.tap(\"A\")\nmobile.tap(\"B\")\n\n"
    assert console_text(window).endswith("Reviewed and updated 3 recorded steps.")
    assert window.gutter.get("1.0", "end").split()[:3] == ["\u2794", "2", "3"]


def test_unconfirmed_review_keeps_the_editor(window, tk_env, editors, tmp_path):
    set_script(window, "mobile.tap(\"A\")\n\n")
    editors.default = rewrite("mobile.tap(\"B\")\n")
    tk_env.dialogs.answer("askokcancel", False)
    window.review_recorded_steps()
    path = review_path(tmp_path)
    assert editors.calls == [("call", ["notepad.exe", path]), ("startfile", path, "edit")]  # edited, never run
    assert window.record_log.get("1.0", "end-1c") == "mobile.tap(\"A\")\n\n"


def test_review_file_holds_the_trimmed_script(window, tk_env, editors, tmp_path):
    set_script(window, "\n\n  mobile.tap(\"Zoë\")  \n\n")
    window.review_recorded_steps()
    path = review_path(tmp_path)
    with open(path, encoding="utf-8", newline="") as file:
        assert file.read() == "mobile.tap(\"Zoë\")" + os.linesep
    assert tk_env.dialogs.shown() == [("showinfo", "Review Steps", "Edit this file manually:\n" + path, {})]
    assert window.record_log.get("1.0", "end-1c") == "\n\n  mobile.tap(\"Zoë\")  \n\n"


@pytest.mark.parametrize("edit, box", [
    (rewrite("  \n\n"), None),
    (lambda path: open(path, "wb").write(b"\xff\xfe bad"), "Failed to reload reviewed steps:\n\n'utf-8' codec"),
    (os.remove, "Failed to reload reviewed steps:\n\n[Errno 2] No such file or directory"),
])
def test_reload_failures_leave_the_editor(window, tk_env, editors, edit, box):
    set_script(window, "mobile.tap(\"A\")")
    editors.notepad = edit
    tk_env.dialogs.answer("askokcancel", True)
    window.review_recorded_steps()
    errors = [prompt for kind, _, prompt, _ in tk_env.dialogs.shown() if kind == "showerror"]
    assert (errors[0][:len(box)] if errors else None) == box
    assert window.record_log.get("1.0", "end-1c") == "mobile.tap(\"A\")"


@pytest.mark.parametrize("manifest, folder", [
    (None, ".orvanta/ai_review/review_files"),
    ({"safe_review_path": ""}, ".orvanta/ai_review/review_files"),
    ({"files": []}, ".orvanta/ai_review/review_files"),
    ({"safe_review_path": "elsewhere/copies"}, "elsewhere/copies"),
])
def test_open_review_shows_the_review_copies(window, editors, tmp_path, manifest, folder):
    window.generated_ai_manifest = manifest
    editors.default = lambda path: None
    window.open_ai_review_folder()
    [(_, path, operation)] = editors.calls
    assert os.path.isdir(path) and os.path.abspath(path) == str(tmp_path / folder) and operation is None


def test_open_review_without_a_default_action(window, tk_env, editors):
    window.open_ai_review_folder()
    assert tk_env.dialogs.shown() == [("showerror", "Open Review", "Failed to open review folder:\n\nno default action",
                                       {})]


# ---------------------------------------------------------------- generation and merge

@pytest.fixture
def generator(monkeypatch):
    """Fakes of the generator's two functions: `answers` are handed out in turn (an exception is raised);
    `calls` lists the keyword arguments of each call."""
    fake = types.SimpleNamespace(answers=[], merged=[], calls=[])

    def generate(**kwargs):
        fake.calls.append(kwargs)
        answer = fake.answers.pop(0)
        if isinstance(answer, Exception):
            raise answer
        return answer

    def merge(**kwargs):
        fake.calls.append(kwargs)
        answer = fake.merged.pop(0)
        if isinstance(answer, Exception):
            raise answer
        return answer

    monkeypatch.setattr(model_smith, "generate_review_artifacts", generate)
    monkeypatch.setattr(model_smith, "merge_review_artifacts", merge)
    monkeypatch.setenv("GEMINI_API_KEY", "set")
    return fake


def generate_and_wait(window, press):
    press()
    assert states(window) == (False, False, False, False)
    TkDriver(window.root).run_until(lambda: states(window)[0], timeout=60)


def test_generation_feedback_and_merge(window, tk_env, generator, tmp_path):
    dialogs = tk_env.dialogs
    set_script(window, "mobile.tap(\"Login\")")
    assert states(window) == (True, False, False, False)
    manifest = {"files": [{"review_path": "/r/a.py"}, {"review_path": "/r/b.py"}], "safe_review_path": "/r"}
    generator.answers = [manifest, RuntimeError("Failed to fetch mobile.md from GitHub."), {"files": []}, manifest]

    generate_and_wait(window, window.generate_screen_object_model)
    assert generator.calls[-1] == {"recorded_code": "mobile.tap(\"Login\")\n", "project_root": str(tmp_path),
                                   "app_package": None, "user_feedback": ""}
    assert states(window) == (True, True, True, True) and window.generated_ai_manifest is manifest
    assert console_text(window) == ("Generating Screen Object Model draft...\nGenerated SOM + testcase files ready "
                                    "for review.\nOpen Review shows generated code only.\n- /r/a.py\n- /r/b.py")
    assert dialogs.shown()[-1] == ("showinfo", "Generate SOM + Testcase", SUCCESS_BOX, {})

    dialogs.answer("askstring", "  name the screens  ")
    generate_and_wait(window, window.regenerate_screen_object_model_with_feedback)  # fails
    assert dialogs.shown()[-2][:3] == ("askstring", "Regenerate + Feedback",
                                       "Tell Gemini what to amend, add, remove, or improve:")
    assert dialogs.shown()[-2][3]["initialvalue"] == ""
    assert generator.calls[-1]["user_feedback"] == "1. name the screens"
    assert states(window) == (True, True, True, False) and window.generated_ai_manifest is manifest
    assert console_text(window).endswith("Generating Screen Object Model draft...\nFeedback: 1. name the screens\n"
                                         "Generate SOM failed: Failed to fetch mobile.md from GitHub.")
    assert dialogs.shown()[-1] == ("showerror", "Generate SOM",
                                   "Failed to generate code:\n\nFailed to fetch mobile.md from GitHub.", {})

    dialogs.answer("askstring", "")  # OK on an empty dialog: the earlier entries still go
    generate_and_wait(window, window.regenerate_screen_object_model_with_feedback)
    assert dialogs.shown()[-2][3]["initialvalue"] == "name the screens"
    assert generator.calls[-1]["user_feedback"] == "1. name the screens"
    assert window.last_ai_feedback == "" and window.ai_feedback_history == ["name the screens"]
    assert console_text(window).endswith("Generated SOM + testcase files ready for review.\n"
                                         "Open Review shows generated code only.\n")

    dialogs.answer("askstring", None)  # cancelled: nothing starts
    window.regenerate_screen_object_model_with_feedback()
    assert states(window) == (True, True, True, True) and len(generator.calls) == 3

    generate_and_wait(window, window.generate_screen_object_model)  # fresh: the history is forgotten
    assert generator.calls[-1]["user_feedback"] == "" and window.ai_feedback_history == []

    generator.merged = [["/p/screens/a.py", "/p/tests/test_a.py"], FileNotFoundError("No generated AI review "
                                                                                     "manifest found.")]
    window.merge_generated_screen_object_model()
    assert generator.calls[-1] == {"project_root": str(tmp_path)}
    assert states(window) == (True, True, True, False)
    assert console_text(window).endswith("Merged generated Screen Object Model files:\n/p/screens/a.py\n"
                                         "/p/tests/test_a.py")
    assert dialogs.shown()[-1] == ("showinfo", "Merge Generated",
                                   "Merged generated files:\n\n/p/screens/a.py\n/p/tests/test_a.py", {})
    window.merge_generated_screen_object_model()
    assert states(window) == (True, True, True, False)
    assert console_text(window).endswith("Merge Generated failed: No generated AI review manifest found.")
    assert window.output_console.tag_names("end-2c") == ("error",)
    assert dialogs.shown()[-1] == ("showerror", "Merge Generated",
                                   "Failed to merge generated files:\n\nNo generated AI review manifest found.", {})


def test_what_the_generation_left_out_shows_in_the_warning_colour(window, generator):
    generator.answers = [{"files": [{"review_path": "/r/tests/test_a.py"}], "safe_review_path": "/r",
                          "notices": ["Left out setup.py: generated files belong under screens/, pages/ or tests/."]}]
    generate_and_wait(window, window.generate_screen_object_model)
    assert console_text(window).endswith(
        "- /r/tests/test_a.py\nLeft out of the review:\n"
        "- Left out setup.py: generated files belong under screens/, pages/ or tests/.")
    assert window.output_console.tag_names("end-2c") == ("warning",)


def test_first_generation_failing_leaves_only_generate(window, generator):
    generator.answers = [ValueError("Generated file path is empty.")]
    generate_and_wait(window, window.generate_screen_object_model)
    assert states(window) == (True, False, False, False) and window.generated_ai_manifest is None


@pytest.mark.parametrize("gemini, google, typed, prompted, stored", [
    (None, "g-key", None, False, None),
    ("", "  ", "  typed-key  ", True, "typed-key"),
    (None, None, "   ", True, None),
    (None, None, None, True, None),
])
def test_key_prompt(window, tk_env, generator, monkeypatch, gemini, google, typed, prompted, stored):
    for name, value in (("GEMINI_API_KEY", gemini), ("GOOGLE_API_KEY", google)):
        if value is None:
            monkeypatch.delenv(name, raising=False)
        else:
            monkeypatch.setenv(name, value)
    if prompted:
        tk_env.dialogs.answer("askstring", typed)
    generator.answers = [{"files": []}]
    generate_and_wait(window, window.generate_screen_object_model)
    asked = tk_env.dialogs.shown("askstring")
    assert bool(asked) == prompted
    if prompted:
        [(_, title, prompt, options)] = asked
        assert (title, options["show"]) == ("Gemini API Key", "*")
        assert prompt == "Optional: Enter your Gemini API Key for AI code generation (press Cancel/OK to skip):"
    assert (os.environ.get("GEMINI_API_KEY") or None) == stored
    if typed and typed.strip():
        assert typed.strip() not in console_text(window)


def test_generation_and_merge_against_the_loopback_services(window, tk_env, stand_in, monkeypatch, tmp_path):
    github, model = stand_in(), stand_in()
    monkeypatch.setattr(model_smith, "GITHUB_API_BASE", github.url)
    monkeypatch.setattr(model_smith, "GITHUB_RAW_BASE", github.url)
    monkeypatch.setattr(model_gate, "GEMINI_API_BASE", model.url)
    monkeypatch.setenv("GEMINI_API_KEY", "AIzaKeyForTests-987")
    monkeypatch.setenv("GITHUB_PAT", "ghp_tokenForTests")
    template = "# Orvanta AI Code Generation Template\n\nMake screens."
    github.reply(200, {"encoding": "base64", "content": base64.b64encode(template.encode()).decode()})
    files = [{"path": "screens/login_screen.py", "content": "class LoginScreen:\n    pass\n"},
             {"path": "tests/test_login.py", "content": "def test_login(mobile):\n    pass\n"}]
    text = json.dumps({"summary": "One screen.", "files": files})
    model.reply(200, {"candidates": [{"content": {"parts": [{"text": text}]}}]})
    set_script(window, '# Orvanta Recorded Test Script\ndef test_recorded_flow(mobile):\n    mobile.tap("Login")\n')
    generate_and_wait(window, window.generate_screen_object_model)
    assert states(window) == (True, True, True, True), console_text(window)
    review = tmp_path / ".orvanta" / "ai_review"
    assert sorted(entry["path"] for entry in window.generated_ai_manifest["files"]) == [
        "screens/login_screen.py", "tests/test_login.py"]
    assert window.generated_ai_manifest["safe_review_path"] == str(review / "review_files")
    assert not (tmp_path / "screens").exists()
    window.merge_generated_screen_object_model()
    assert (tmp_path / "screens" / "login_screen.py").read_text(encoding="utf-8") == "class LoginScreen:\n    pass\n"
    assert (tmp_path / "tests" / "test_login.py").exists()
    assert states(window) == (True, True, True, False)
    assert "AIzaKeyForTests-987" not in console_text(window)


@pytest.mark.parametrize("pat", ["ghp_tokenForTests\r", "ghp_tokenForTests\n", "ghp_token\nwith-a-break"])
def test_generation_error_never_shows_the_token(window, tk_env, stand_in, monkeypatch, pat):
    # requests refuses the token as a header value and quotes it with repr in its error.
    github = stand_in()
    monkeypatch.setattr(model_smith, "GITHUB_API_BASE", github.url)
    monkeypatch.setattr(model_smith, "GITHUB_RAW_BASE", github.url)
    monkeypatch.setenv("GEMINI_API_KEY", "AIzaKeyForTests-987")
    monkeypatch.setenv("GITHUB_PAT", pat)
    set_script(window, 'mobile.tap("Login")\n')
    generate_and_wait(window, window.generate_screen_object_model)
    [(_, title, box, _)] = tk_env.dialogs.shown("showerror")
    console = console_text(window)
    assert title == "Generate SOM" and "***" in box and "Generate SOM failed: " in console
    for form in (pat, pat.strip(), repr(pat)[1:-1], repr(pat.strip())[1:-1]):
        assert form not in box and form not in console
