"""The line executor and run control on a laid-out Studio window with its main loop running: statements read from
the editor on a worker thread, device commands through a queueing Mobile fake, every widget change handed back."""

import threading
import types

import pytest

from tk_harness import TkDriver

class QueueMobile:
    """Queues like the real Mobile: tap and press_back add commands, execute sends them to `device`, a tap on
    "missing" fails there and leaves the queue as it was."""

    def __init__(self):
        self._context = types.SimpleNamespace(commands=[])
        self._executor = types.SimpleNamespace(config=types.SimpleNamespace(), stop_session=lambda: None)
        self.device = []

    def tap(self, target):
        self._context.commands.append(("tap", target))
        return self

    def press_back(self):
        self._context.commands.append(("back",))
        return self

    def execute(self):
        for command in self._context.commands:
            if command == ("tap", "missing"):
                raise LookupError("Element not found: missing")
        self.device.extend(self._context.commands)
        self._context.commands.clear()


@pytest.fixture
def runner(studio_window):
    """The window on a QueueMobile; refresh requests counted; the script is set with `runner.script(text)`."""
    window = studio_window
    mobile = QueueMobile()
    window.mobile = mobile
    window.execution_context["mobile"] = mobile
    window.refreshes = []
    window.refresh_screen = lambda is_auto=False: window.refreshes.append(is_auto)
    window.refresh_delay = 0
    driver = TkDriver(window.root)

    def script(text):
        window.record_log.delete("1.0", "end")
        window.record_log.insert("1.0", text)
        window.set_pointer(1)
        driver.pump()

    return types.SimpleNamespace(window=window, mobile=mobile, driver=driver, script=script)


def console_lines(window):
    """The console's lines after the ready line ("Python IDLE console ready." then ">>> " carrying the first)."""
    lines = window.output_console.get("1.0", "end-1c").split("\n")
    first = lines[1].removeprefix(">>> ")
    return ([first] if first else []) + lines[2:-1]


def error_lines(window):
    ranges = window.record_log.tag_ranges("exec_error")
    return [(str(ranges[i]), str(ranges[i + 1])) for i in range(0, len(ranges), 2)]


def on_worker(runner, call):
    """Runs `call` on a worker thread while the main loop serves it; then lets the posted tasks run."""
    result = []
    thread = threading.Thread(target=lambda: result.append(call()), daemon=True)
    thread.start()
    runner.driver.run_until(lambda: not thread.is_alive())
    runner.driver.idle()
    return result[0]


SCRIPT = (
    "# Orvanta Recorded Test Script\n"          # 1
    "def test_recorded_flow(mobile):\n"         # 2
    "    mobile.tap(\"Username\")\n"            # 3
    "    for word in ('a', 'b'):\n"             # 4
    "        print(word)\n"                     # 5
    "\n"                                        # 6
    "        mobile.press_back()\n"             # 7
    "    pass\n"                                # 8
    "    pass  # still a statement\n"           # 9
    "\n"                                        # 10
    "    import sys; sys.stderr.write('careful\\n')\n"  # 11
    "    mobile.tap(\"missing\")\n"             # 12
    "    mobile.tap(\"Login\")\n"               # 13
    "for n in (1, 2):\n"                        # 14
    "    total = n\n"                           # 15
    "   \n"                                     # 16
    "# ends with a colon:\n"                    # 17
    "    skipped too\n"                         # 18
    "print(total)\n"                            # 19
    "else:\n"                                   # 20
)

# line, result, console lines, device commands after, error mark, refreshes
LINE_CASES = [
    (1, 1, [], [], [], 0),
    (2, 1, [], [], [], 0),  # the recorded test's header is stepped into
    (3, 1, ['>>> mobile.tap("Username")'], [("tap", "Username")], [], 1),
    (4, 4, [">>> for word in ('a', 'b'): ... (+ 3 lines)", "a", "b"], [("back",), ("back",)], [], 1),
    (6, 1, [], [], [], 0),
    (8, 1, [], [], [], 0),
    (9, 1, [">>> pass  # still a statement"], [], [], 1),
    (11, 1, [">>> import sys; sys.stderr.write('careful\\n')", "careful"], [], [], 1),
    (12, 0, ['>>> mobile.tap("missing")', "Orvanta Error: LookupError: Element not found: missing",
             "Dropped 1 queued device command left by the failed line."], [], [("12.0", "12.end")], 1),
    (14, 3, [">>> for n in (1, 2): ... (+ 2 lines)"], [], [], 1),
    (17, 2, [], [], [], 0),
    # the text ends with a line feed: its empty last line is line 21, gathered under the header
    (20, 0, [">>> else: ... (+ 1 lines)", "Orvanta Error: SyntaxError: invalid syntax (<string>, line 1)"], [],
     [("20.0", "21.end")], 1),
]


@pytest.mark.parametrize("line, result, console, device, marked, refreshes", LINE_CASES)
def test_line_executor(runner, line, result, console, device, marked, refreshes):
    window = runner.window
    runner.script(SCRIPT)
    window.record_log.tag_add("exec_error", "1.0", "1.end")  # an earlier failure's mark goes in every case
    assert on_worker(runner, lambda: window.execute_line_and_update(line)) == result
    assert console_lines(window) == console
    assert runner.mobile.device == device and runner.mobile._context.commands == []
    assert error_lines(window) == [tuple(window.record_log.index(i) for i in pair) for pair in marked]
    assert window.refreshes == [False] * refreshes


def test_names_live_on_between_statements_and_a_failure_marks_its_whole_block(runner):
    window = runner.window
    runner.script("for n in (1, 2):\n    total = n\nprint(total * 10)\nif True:\n    1 / 0\n\n")
    assert on_worker(runner, lambda: window.execute_line_and_update(1)) == 2
    assert on_worker(runner, lambda: window.execute_line_and_update(3)) == 1
    assert on_worker(runner, lambda: window.execute_line_and_update(4)) == 0
    assert console_lines(window)[-3:] == ["20", ">>> if True: ... (+ 3 lines)",
                                             "Orvanta Error: ZeroDivisionError: division by zero"]
    assert error_lines(window) == [("4.0", "7.0")]  # the blank line and the text's empty last line
    assert window.execution_context["total"] == 2


def test_output_of_a_failing_statement_is_dropped_and_streams_come_back(runner):
    import sys

    window = runner.window
    stdout, stderr = sys.stdout, sys.stderr
    runner.script("print('half way'); raise ValueError('')\n")
    assert on_worker(runner, lambda: window.execute_line_and_update(1)) == 0
    assert console_lines(window) == [">>> print('half way'); raise ValueError('')", "Orvanta Error: ValueError"]
    assert (sys.stdout, sys.stderr) == (stdout, stderr)


def test_exit_requests_pass_through_without_a_mark(runner):
    window = runner.window
    runner.script("raise SystemExit(3)\n")
    outcome = []

    def call():
        try:
            window.execute_line_and_update(1)
        except SystemExit as error:
            outcome.append(error.code)

    on_worker(runner, call)
    assert outcome == [3] and error_lines(window) == [] and window.refreshes == []
    assert console_lines(window) == [">>> raise SystemExit(3)"]


# A failing assert names its expression and, as pytest does, the values it compared; the device read in it runs
# once (a second read fails the case). None: the line passes.
ASSERT_CASES = [
    ('assert read("title") == "Welcome"',
     ['AssertionError: assert read("title") == "Welcome"', "  compared: 'Welcom' == 'Welcome'"]),
    ("assert 1 + 1 == 3", ["AssertionError: assert 1 + 1 == 3", "  compared: 2 == 3"]),
    ("assert 1 == 2", ["AssertionError: assert 1 == 2"]),  # the values say nothing more
    ('assert "b" in ["a"] ', ['AssertionError: assert "b" in ["a"]', "  compared: 'b' in ['a']"]),
    ("assert 'b' not in ['b']", ["AssertionError: assert 'b' not in ['b']"]),
    ('assert read("title") is not None and read("empty")',
     ['AssertionError: assert read("title") is not None and read("empty")', "  value: ''"]),
    ("assert 0 < 5 < 3", ["AssertionError: assert 0 < 5 < 3", "  value: False"]),
    ('assert read("empty")', ['AssertionError: assert read("empty")', "  value: ''"]),
    ("for n in (1, 2):\n    assert n < 2", ["AssertionError: assert n < 2", "  compared: 2 < 2"]),
    ('assert "x" * 300 == "y"', ['AssertionError: assert "x" * 300 == "y"',
                                 "  compared: '" + "x" * 239 + "... == 'y'"]),
    ('assert read("title") == "Welcome", "the title differs"', ["AssertionError: the title differs"]),
    ('assert read("title") == "Welcom"', None),
    ("assert [1]", None),
]


@pytest.mark.parametrize("statement, error", ASSERT_CASES)
def test_a_failing_assert_names_its_expression_and_the_values(runner, statement, error):
    window = runner.window
    texts, reads = {"title": "Welcom", "empty": ""}, []

    def read(key):
        if key in reads:
            raise RuntimeError(f"{key} read twice")
        reads.append(key)
        return texts[key]

    window.execution_context["read"] = read
    runner.script(statement + "\n")
    result = on_worker(runner, lambda: window.execute_line_and_update(1))
    errors = [line for line in console_lines(window)[1:] if not line.startswith(">>> ")]
    if error is None:
        assert result > 0 and errors == []
    else:
        assert result == 0 and errors == ["Orvanta Error: " + error[0]] + error[1:]


def test_an_assert_in_a_function_of_the_script_is_explained_where_it_fails(runner):
    window = runner.window
    runner.script("def check(value):\n    assert value is None\n\ncheck(3)\n")
    assert on_worker(runner, lambda: window.execute_line_and_update(1)) == 3
    assert on_worker(runner, lambda: window.execute_line_and_update(4)) == 0
    assert console_lines(window)[-2:] == ["Orvanta Error: AssertionError: assert value is None",
                                          "  compared: 3 is None"]


# ---------------------------------------------------------------- run control

def states(window):
    return [str(button.cget("state")) for button in (window.btn_run, window.btn_next, window.btn_stop)]


def wait_idle(runner):
    runner.driver.run_until(lambda: not runner.window.is_executing and states(runner.window)[0] == "normal", timeout=60)
    runner.driver.idle()


def test_next_step_walks_the_recorded_script(runner):
    window = runner.window
    runner.script('# Orvanta Recorded Test Script\ndef test_recorded_flow(mobile):\n    mobile.tap("Username")\n'
                  '    if True:\n        mobile.press_back()\n    mobile.tap("missing")')
    pointers = []
    for _ in range(4):
        window.run_step()
        assert states(window) == ["disabled", "disabled", "normal"]
        assert window.lbl_status.cget("text").endswith(" (Stepping...)")
        window.run_step()  # ignored while a step runs
        wait_idle(runner)
        pointers.append(window.execution_pointer_line)
    assert pointers == [2, 3, 4, 6]
    assert runner.mobile.device == [("tap", "Username"), ("back",)]
    assert window.lbl_status.cget("text") == "Execution Pointer: Line 6 (Idle)"
    window.run_step()  # the failing line: the pointer stays on it
    wait_idle(runner)
    assert window.execution_pointer_line == 6 and error_lines(window) == [("6.0", window.record_log.index("6.end"))]
    assert states(window) == ["normal", "normal", "disabled"]
    window.record_log.delete("6.0", "6.end")
    window.record_log.insert("6.0", '    mobile.tap("B")')
    window.run_step()  # the last line: back to line 1
    wait_idle(runner)
    assert window.execution_pointer_line == 1 and runner.mobile.device[-1] == ("tap", "B")


def test_run_stops_at_a_failure_and_continues_from_it(runner, fake_clock):
    window = runner.window
    window.refresh_delay = 0.5
    runner.script('def test_recorded_flow(mobile):\n    mobile.tap("A")\n\n    mobile.tap("missing")\n'
                  '    mobile.tap("B")\n')
    window.run_execution()
    wait_idle(runner)
    assert window.execution_pointer_line == 4 and runner.mobile.device == [("tap", "A")]
    assert fake_clock.sleeps == [0.5, 0.5, 0.5]  # after lines 1, 2 and 3, none after the failure
    window.record_log.delete("4.0", "4.end")
    window.record_log.insert("4.0", '    mobile.tap("C")')
    window.run_execution()  # Continue from the failed line
    wait_idle(runner)
    assert runner.mobile.device == [("tap", "A"), ("tap", "C"), ("tap", "B")]
    assert window.execution_pointer_line == 1 and window.lbl_status.cget("text") == "Execution Pointer: Line 1 (Idle)"
    assert states(window) == ["normal", "normal", "disabled"]


def run_held_at_line_2(runner):
    """Runs a script of four lines (an unsaved edit) whose second line waits; returns, while it waits, the event
    that lets it end."""
    window = runner.window
    holding, release = threading.Event(), threading.Event()

    def hold():
        holding.set()
        release.wait(10)

    window.execution_context["hold"] = hold
    runner.script('mobile.tap("A")\nhold()\nmobile.tap("B")\nmobile.tap("C")\n')
    window.run_execution()
    runner.driver.run_until(holding.is_set)
    return release


def test_stop_ends_a_run_after_the_statement_in_progress(runner):
    window = runner.window
    release = run_held_at_line_2(runner)
    assert states(window) == ["disabled", "disabled", "normal"]
    window.stop_execution()
    assert window.lbl_status.cget("text") == "Execution Pointer: Line 2 (Idle)"
    release.set()
    wait_idle(runner)
    assert runner.mobile.device == [("tap", "A")]
    assert window.execution_pointer_line == 3
    assert "Execution stopped by user." in console_lines(window)


@pytest.mark.parametrize("answer", [None, False, True], ids=["cancel", "discard", "save"])
def test_closing_during_a_run_stops_it_before_the_question(runner, tk_env, answer):
    window = runner.window
    release = run_held_at_line_2(runner)
    running_while_asked = []

    def while_the_question_waits():  # the held line ends, and the run would go on; events are served meanwhile
        running_while_asked.append(window.is_executing)
        release.set()
        runner.driver.run_until(lambda: not any(worker.is_alive() for worker in window._workers))

    tk_env.dialogs.answer("askyesnocancel", answer, while_open=while_the_question_waits)
    window.root.tk.call(window.root.protocol("WM_DELETE_WINDOW"))
    assert running_while_asked == [False]
    assert runner.mobile.device == [("tap", "A")]
    if answer is None:  # Cancel: the window stays open with the run stopped
        wait_idle(runner)
        assert window.root.winfo_exists() and states(window) == ["normal", "normal", "disabled"]
        assert "Execution stopped by user." in console_lines(window)
        assert window.execution_pointer_line == 3


def test_run_of_a_script_recorded_on_a_locked_screen(runner):
    window = runner.window
    runner.mobile.current_screen_name = "com.shop.LoginActivity"
    runner.script('class LoginScreen(PanelForm):\n    # Activity used to identify this screen.\n'
                  '    SCREEN_IDENTIFIER = ".LoginActivity"\n\n'
                  '# Orvanta Recorded Test Script\ndef test_recorded_flow(mobile):\n'
                  '    login_screen = LoginScreen(mobile)\n    login_screen.verify_on_screen()\n'
                  '    login_screen.mobile.tap("Login")\n')
    window.run_execution()
    wait_idle(runner)
    assert runner.mobile.device == [("tap", "Login")]
    assert "Orvanta Error" not in window.output_console.get("1.0", "end")
    assert window.execution_pointer_line == 1


@pytest.mark.parametrize("line, printed", [
    ("time.sleep(0); print(type(time.time()).__name__)", "float"),
    ("print(os.path.basename(os.path.join('a', 'b')))", "b"),
    ("print(sys.maxsize > 0)", "True"),
    ("print(os.path.isdir(tempfile.gettempdir()))", "True"),
    ("Console(file=sys.stdout, color_system=None).print('[bold]shown[/bold]')", "shown"),
])
def test_the_recorder_modules_names_serve_lines(runner, line, printed):
    window = runner.window
    runner.script(line + "\n")
    assert on_worker(runner, lambda: window.execute_line_and_update(1)) == 1
    assert console_lines(window) == [">>> " + line, printed]
