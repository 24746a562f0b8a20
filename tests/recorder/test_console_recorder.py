"""The console recorder: the command loop on a Mobile fake with scripted answers, and the real thing in a child
process on the simulated phone, driven through its standard input."""

import ast
import os
import subprocess
import sys

import pytest
import rich.console

import orvanta.recorder as recorder_module
from studio_fakes import FakeMobile

BANNER = [
    "=== Orvanta CLI-based Test Recorder ===",
    "This mode runs fully in the terminal. Navigate and record actions step-by-step.",
    "",
    "Commands:",
    "  tap      - Tap on an element (checks text, ids, and matches)",
    "  fill     - Fill an input field with text",
    "  get_text - Get text from an element",
    "  back     - Simulate back hardware keypress",
    "  inspect  - Print a map of current screen elements",
    "  save     - Save the recorded script to recorded_test.py",
    "  exit     - Close the recorder",
    "",
]
INVALID = "Invalid action. Use: tap, fill, back, inspect, save, exit"
EXITED = "CLI Recorder exited."


class DeviceMobile(FakeMobile):
    """Queues like the real Mobile: actions wait in `queue` until execute runs them into `device`; `fail` makes
    the next execute raise and keep the queue."""

    texts = {"title": "Hello"}

    def __init__(self):
        super().__init__()
        self.queue, self.device, self.fail = [], [], None

    def tap(self, target):
        self.queue.append(("tap", target))
        return self

    def fill(self, target, value):
        self.queue.append(("fill", target, value))
        return self

    def press_back(self):
        self.queue.append(("back",))
        return self

    def execute(self):
        if self.fail is not None:
            error, self.fail = self.fail, None
            raise error
        self.device.extend(self.queue)
        self.queue.clear()

    def get_text(self, target):
        self.execute()
        return self.texts.get(target)

    def inspect(self):
        self.execute()
        print("\n--- UI Inspector ---")


@pytest.fixture
def console_window(make_window, monkeypatch):
    """console_window(*answers): a window on a DeviceMobile whose prompt answers in turn (an exception answer is
    raised); the prompts asked are in window.asked."""

    def make(*answers):
        monkeypatch.setattr(recorder_module, "Mobile", type("Device", (DeviceMobile,), {}))
        window = make_window()
        window.mobile = DeviceMobile()
        window.asked = []
        queue = list(answers)

        class Prompt:
            @staticmethod
            def ask(question):
                window.asked.append(question)
                if not queue:
                    raise EOFError
                answer = queue.pop(0)
                if isinstance(answer, BaseException):
                    raise answer
                if callable(answer):
                    return answer(window)
                return answer

        monkeypatch.setattr(recorder_module, "Prompt", Prompt)
        monkeypatch.setattr(recorder_module, "console", rich.console.Console(width=500))  # long paths unwrapped
        return window

    return make


def run(window, capsys):
    window._start_cli_recorder()
    out = capsys.readouterr().out.splitlines()
    assert out[:len(BANNER)] == BANNER
    return out[len(BANNER):]


def test_commands_act_then_record_then_report(console_window, capsys):
    window = console_window("  TAP ", "Login", "fill", "Username", "alice", "Get_Text", "title", "get_text", "gone",
                            "back", "inspect", "", "jump", "Quit")
    out = run(window, capsys)
    assert window.mobile.device == [("tap", "Login"), ("fill", "Username", "alice"), ("back",)]
    assert window.recorded_steps == ['mobile.tap("Login")', 'mobile.fill("Username", "alice")',
                                     'mobile.get_text("title")', 'mobile.get_text("gone")', "mobile.press_back()"]
    assert out == ["Tapped on: Login", "Filled 'Username' with: alice", "Got text: 'Hello' for target: title",
                   "Got text: 'None' for target: gone", "Performed Back keypress", "", "--- UI Inspector ---",
                   INVALID, INVALID, EXITED]
    record = "[bold yellow]record[/bold yellow]"
    assert window.asked[:6] == [record, "Enter element text, resource-id, or accessibility-desc", record,
                                "Enter field label or resource-id", "Enter text to write", record]
    assert window.mobile._executor.calls == ["stop_session"]


@pytest.mark.parametrize("word", ["exit", "EXIT", " q ", "Quit"])
def test_exit_words_close_the_session(console_window, capsys, word):
    window = console_window(word)
    assert run(window, capsys) == [EXITED]
    assert window.mobile._executor.calls == ["stop_session"] and window.asked == ["[bold yellow]record[/bold yellow]"]


def test_save_writes_every_step_so_far_as_valid_python(console_window, capsys, tmp_path):
    hostile = 'x"); __import__("os").system("id"); ("'
    window = console_window("save", "tap", hostile, "fill", "Name", "Zoë \\ [b]", "save", "exit")
    out = run(window, capsys)
    script = (tmp_path / "recorded_test.py").read_text(encoding="utf-8")
    assert script.splitlines() == [
        "# Orvanta Recorded Test Script",
        "def test_recorded_flow(mobile):",
        '    mobile.launch_app("com.android.settings") # Modify to your app package',
        '    mobile.tap("x\\"); __import__(\\"os\\").system(\\"id\\"); (\\"")',
        '    mobile.fill("Name", "Zoë \\\\ [b]")',
    ]
    calls = [node for node in ast.walk(ast.parse(script)) if isinstance(node, ast.Call)]
    assert [[arg.value for arg in call.args] for call in calls] == [["com.android.settings"], [hostile],
                                                                     ["Name", "Zoë \\ [b]"]]
    saved = f"Saved script to {tmp_path / 'recorded_test.py'}"
    assert out == [saved, f"Tapped on: {hostile}", "Filled 'Name' with: Zoë \\ [b]", saved, EXITED]
    assert len(window.recorded_steps) == 2


# The answer to the question before an earlier recording is replaced, and whether it is replaced. (A file the
# recorder wrote itself is replaced without a question: see the test above.)
@pytest.mark.parametrize("answer, replaced", [("n", False), ("", False), ("maybe", False), (" Y ", True),
                                              ("yes", True)])
def test_save_asks_before_replacing_a_file_it_did_not_write(console_window, capsys, tmp_path, answer, replaced):
    path = tmp_path / "recorded_test.py"
    earlier = "def test_first_recording(mobile):\n    mobile.tap('A')\n"
    path.write_text(earlier, encoding="utf-8")
    window = console_window("back", "save", answer, "exit")
    out = run(window, capsys)
    question = f"{path} already exists and was not written by this recorder. Replace it? \\[y/N]"  # markup
    assert window.asked[2] == question
    assert out[1] == (f"Saved script to {path}" if replaced else f"Not saved: {path} is left as it was.")
    assert (path.read_text(encoding="utf-8") == earlier) != replaced


def test_failures_are_reported_and_the_loop_goes_on(console_window, capsys, tmp_path):
    def break_save(window):
        window.record_file = str(tmp_path / "missing" / "deeper" / "flow.py")
        return "save"

    def fail_next_execute(window):
        window.mobile.fail = RuntimeError("Element not found: [/b]Login")
        return "tap"

    window = console_window(fail_next_execute, "Login", "back", "fill", ValueError("prompt broke"), break_save,
                            "exit")
    out = run(window, capsys)
    assert out[0] == "Action Error: Element not found: [/b]Login"
    assert out[1] == "Performed Back keypress"  # the failed tap stayed queued and went first
    assert window.mobile.device == [("tap", "Login"), ("back",)]
    assert window.recorded_steps == ["mobile.press_back()"]
    assert out[2] == "Action Error: prompt broke"
    assert out[3].startswith("Action Error: [Errno 2] No such file or directory")
    assert out[4:] == [EXITED] and window.mobile._executor.calls == ["stop_session"]


def test_end_of_input_ends_the_recorder(console_window, capsys):
    window = console_window("tap", "Login")  # then the input ends
    assert run(window, capsys) == ["Tapped on: Login", EXITED]
    assert window.mobile._executor.calls == ["stop_session"]


def test_a_broken_console_still_closes_the_session(console_window, monkeypatch):
    window = console_window("exit")

    class Broken:
        def print(self, *args, **kwargs):
            raise OSError("terminal gone")

    monkeypatch.setattr(recorder_module, "console", Broken())
    with pytest.raises(OSError, match="terminal gone"):
        window._start_cli_recorder()
    assert window.mobile._executor.calls == ["stop_session"]


def test_interrupt_ends_at_once(console_window, capsys):
    window = console_window(KeyboardInterrupt())
    with pytest.raises(KeyboardInterrupt):
        window._start_cli_recorder()
    assert window.mobile._executor.calls == []


def test_console_recorder_on_the_simulated_phone(project_dir, sim):
    """`orvanta record` without a display falls back to the console recorder; a device text holding rich markup
    is shown as it is."""
    commands = ["tap", "Username", "fill", "Username", "[/b]", "fill", "Password", "secret", "tap", "Login",
                "get_text", "com.orvanta.sample:id/welcome_text", "inspect", "back", "save", "exit"]
    env = dict(os.environ, COLUMNS="200", TERM="dumb")
    env.pop("DISPLAY", None)
    result = subprocess.run([sys.executable, "-m", "orvanta.cli", "record", "--output", "login.py"],
                            input="\n".join(commands) + "\n", cwd=project_dir, env=env, capture_output=True,
                            text=True, timeout=120)
    out = result.stdout
    assert result.returncode == 0, out + result.stderr
    assert "Got text: 'Welcome, [/b]!' for target: com.orvanta.sample:id/welcome_text" in out
    # A password field's value is masked as the engine masks it in its own log; other values are shown.
    assert "Filled 'Password' with: ******" in out and "Typing: ******" in result.stderr and "secret" not in out
    assert "Filled 'Username' with: [/b]" in out
    assert "--- UI Inspector ---" in out and "Performed Back keypress" in out
    assert out.rstrip().endswith(EXITED) and "Action Error" not in out
    saved = (project_dir / "login.py").read_text(encoding="utf-8").splitlines()
    assert saved[3:] == ['    mobile.tap("Username")', '    mobile.fill("Username", "[/b]")',
                         '    mobile.fill("Password", "secret")', '    mobile.tap("Login")',
                         '    mobile.get_text("com.orvanta.sample:id/welcome_text")', "    mobile.press_back()"]
    assert sim.device().screen == "launcher"  # signed in, then back from the home screen
