"""The local draft and the script readers it uses: launch package, body steps, path cleaning. The drafts are
compared with golden files and run against a recording Mobile."""

import importlib
import sys
from pathlib import Path

import pytest

from orvanta.ai import model_smith
from orvanta.api.mobile import Mobile

GOLDEN = Path(__file__).parent / "golden"

PLAIN_SCRIPT = """# Orvanta Recorded Test Script
def test_recorded_flow(mobile):
    mobile.launch_app("com.example.shop")
    mobile.tap("Login")  # the login button
    mobile.fill("Username", "it's me")
    mobile.press_back()
    text = mobile.get_text("Title")
    el = mobile.find_element("Cart")
    assert mobile.get_text("Title") == "Shop"
    mobile.element("Cart").tap()
    mobile.signature.on("pad").draw()
    mobile.wait_for_element("Done", timeout=5)
    mobile.verify_contains_text("Welcome")
    mobile.swipe(1, 2, 3, 4)
    mobile.inspect()
"""

LOCKED_SCRIPT = """class UserLoginScreen(PanelForm):
    # Activity used to identify this screen.
    SCREEN_IDENTIFIER = ".src.activities.UserLoginActivity"

# Orvanta Recorded Test Script
def test_recorded_flow(mobile):
    mobile.launch_app("com.vorla.quintar.kvb")
    mobile.tap("Sign in")
    userLoginScreen = UserLoginScreen(mobile)
    userLoginScreen.mobile.fill("User ID", "D44TALMERON")
    userLoginScreen.mobile.press_key("Enter")
    text = userLoginScreen.mobile.get_text("Route")
    userLoginScreen.mobile.tap("com.vorla.quintar.kvb:id/user_login_fab_next")
    mobile.close_app("com.vorla.quintar.kvb")
"""


@pytest.mark.parametrize(
    ("name", "script", "package"),
    [("plain", PLAIN_SCRIPT, None), ("locked", LOCKED_SCRIPT, "")],
    ids=["plain", "locked"],
)
def test_golden_local_drafts(name, script, package):
    result = model_smith.fallback_generation(script, package)
    assert result["summary"] == "Generated local Screen Object Model draft from recorded steps."
    assert [entry["path"] for entry in result["files"]] == [
        "screens/recorded_flow_screen.py", "tests/test_recorded_flow.py"]
    for entry in result["files"]:
        golden = GOLDEN / name / (entry["path"] + ".txt")
        assert entry["content"] == golden.read_text(encoding="utf-8"), golden
    # The same script gives the same files, and normalising them changes nothing.
    assert model_smith.fallback_generation(script, package) == result
    normalized = model_smith.normalize_generated_files(result)
    assert [entry.content for entry in normalized] == [entry["content"] for entry in result["files"]]


@pytest.mark.parametrize(
    ("script", "package", "launched"),
    [
        ('mobile.launch_app("com.b")', "com.a", "'com.a'"),
        ('mobile.launch_app("com.b")', "", "'com.b'"),
        ("mobile.tap('x')", None, "'com.android.settings'"),
        ('mobile.launch_app("")', None, "'com.android.settings'"),
        ("", "it's", '"it\'s"'),
        ("", "a\\b\n", "'a\\\\b\\n'"),
    ],
)
def test_local_test_launches_the_chosen_package(script, package, launched):
    test_text = model_smith.fallback_generation(script, package)["files"][1]["content"]
    assert f"    mobile.launch_app({launched})\n" in test_text


def test_script_with_only_a_launch_line():
    screen = model_smith.fallback_generation(
        '# Orvanta Recorded Test Script\ndef test_recorded_flow(mobile):\n    mobile.launch_app("com.example.shop")\n',
        None,
    )["files"][0]["content"]
    assert screen.endswith("    def run_recorded_flow(self):\n        self.verify_loaded()\n        return self\n")


@pytest.mark.parametrize(
    ("code", "package"),
    [
        ('mobile.launch_app("com.a")\nmobile.launch_app("com.b")', "com.a"),
        ("x = 1; mobile.launch_app('com.a')", "com.a"),
        ('mobile.launch_app("")', ""),
        ("mobile.launch_app(pkg)", None),
        ('mobile.launch_app("com.a", True)', None),
        ('mobile.launch_app("com.a\n")', None),
        ("mobile.launch_app('com.a\")", None),
        ('mobile.launch_app(pkg)\nmobile.launch_app("com.c")', "com.c"),
        ("", None),
    ],
)
def test_extract_launch_package(code, package):
    assert model_smith.extract_launch_package(code) == package


@pytest.mark.parametrize(
    ("code", "steps"),
    [
        (PLAIN_SCRIPT.split("    text =")[0], [
            'mobile.launch_app("com.example.shop")', 'mobile.tap("Login")  # the login button',
            'mobile.fill("Username", "it\'s me")', "mobile.press_back()"]),
        ("mobile.tap('a')\r\nself.go_back()\rmobile.tap('b')\x0cmobile.tap('c')\u2028mobile.tap('d')",
         ["mobile.tap('a')", "self.go_back()", "mobile.tap('b')", "mobile.tap('c')", "mobile.tap('d')"]),
        ("def mobile.x\n# mobile.tap()\n  \nimport mobile\nif x:\n    mobile.tap('y')", ["mobile.tap('y')"]),
        ("screen.mobile.tap('z')\nscreen = Screen(mobile)", []),
        ("", []),
    ],
)
def test_extract_body_steps(code, steps):
    assert model_smith.extract_body_steps(code) == steps


@pytest.mark.parametrize(
    ("path", "clean"),
    [
        (" /a//b/./c.py ", "a/b/c.py"),
        ("../x.py", "x.py"),
        ("a/../b.py", "a/b.py"),
        ("screens\\home_screen.py", "screens/home_screen.py"),
        ("\\\\server\\share\\s.py", "server/share/s.py"),
        ("tests/my tests/test_a b.py", "tests/my tests/test_a b.py"),
        ("screens/x.py.py", "screens/x.py.py"),
    ],
)
def test_safe_relative_path_cleans(path, clean):
    assert model_smith.safe_relative_path(path) == clean


@pytest.mark.parametrize(
    ("path", "message"),
    [
        ("..", "Generated file path is empty."),
        ("/", "Generated file path is empty."),
        ("./.", "Generated file path is empty."),
        ("", "Generated file path is empty."),
        ("C:/Windows/x.py", "Generated file path is not allowed: 'C:/Windows/x.py' (a segment contains ':')"),
        ("screens/a.py:stream.py", "a segment contains ':'"),
        (".git/hooks/post_checkout.py", "a segment begins with '.'"),
        ("x/.orvanta/ai_review/s.py", "a segment begins with '.'"),
        ("screens/...py", "a segment begins with '.'"),
        ("screens/readme.md", "it does not name a .py file"),
        ("screens", "it does not name a .py file"),
        ("tests/conftest.py", "conftest.py is not generated"),
        ("tests/ConfTest.py", "conftest.py is not generated"),
        # A lone surrogate is Python's own UnicodeEncodeError (a ValueError), never a bare C++ cast error.
        ("screens/\udc80.py", "surrogates not allowed"),
    ],
)
def test_safe_relative_path_refuses(path, message):
    with pytest.raises(ValueError) as error:
        model_smith.safe_relative_path(path)
    assert message in str(error.value)


class RecordingMobile:
    """Answers every operation that Mobile has (and its `signature` field) by recording the call."""

    def __init__(self):
        self.calls = []

    def __getattr__(self, name):
        if name != "signature" and not callable(getattr(Mobile, name, None)):
            raise AttributeError(name)

        def operation(*args, **kwargs):
            self.calls.append(name)
            return self

        return operation if name != "signature" else self

    def on(self, *args):
        return self

    def draw(self, *args):
        self.calls.append("draw")
        return self

    def tap(self, *args):  # ElementAPI.tap on the handle that element() returns
        self.calls.append("tap")
        return self


@pytest.mark.parametrize("script", [PLAIN_SCRIPT, LOCKED_SCRIPT], ids=["plain", "locked"])
def test_local_draft_imports_and_runs_against_a_mobile(tmp_path, monkeypatch, script):
    pytest.importorskip("orvanta.api.panel_form", reason="screen objects are not built yet")
    for entry in model_smith.fallback_generation(script, None)["files"]:
        path = tmp_path / entry["path"]
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(entry["content"], encoding="utf-8")
    monkeypatch.syspath_prepend(str(tmp_path))
    for name in ("screens", "screens.recorded_flow_screen"):
        monkeypatch.delitem(sys.modules, name, raising=False)
    screen_module = importlib.import_module("screens.recorded_flow_screen")
    mobile = RecordingMobile()
    screen = screen_module.RecordedFlowScreen(mobile)
    assert screen.run_recorded_flow() is screen
    assert "wait_for_page_ready" in mobile.calls and "launch_app" not in mobile.calls


def test_steps_written_on_self_name_operations_that_panel_form_passes_on():
    panel_form = pytest.importorskip("orvanta.api.panel_form", reason="screen objects are not built yet")
    own = {"verify_on_screen", "go_back", "go_home", "verify_page_header", "wait_for_load"}
    names = [name for name in dir(Mobile) if not name.startswith("_")]
    script = "\n".join(f"mobile.{name}()" for name in names if name != "launch_app")
    lines = model_smith.fallback_generation(script, None)["files"][0]["content"].split("\n")
    on_self = {line.strip()[5:-2] for line in lines if line.startswith("        self.") and "self.mobile." not in line}
    on_self -= {"verify_loaded"}
    assert on_self and all(hasattr(panel_form.PanelForm, name) for name in on_self)
    assert not on_self & own
    # Every operation PanelForm hands to its Mobile is used directly.
    passed_on = {name for name in names if hasattr(panel_form.PanelForm, name)} - own
    assert on_self == passed_on
