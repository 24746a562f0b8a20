"""Recorder actions without a display: the recorded line and the device calls of every action, for plain and
relational locators and for screen values that hold quotes; the runner's worker and its hand-backs, run by a
fake root window in posting order."""

import ast
import re

import pytest

import orvanta.recorder as recorder_module
from orvanta.ai import model_smith
from action_fakes import Acting, FakeDialogs, FakeList, FakeRoot, FakeVar, RecordingMobile

HOSTILE = 'x"); __import__("os").system("id"); ("'
CODE = 'mobile.button("Login").sibling(2)'


@pytest.fixture
def acting(make_window, monkeypatch, fake_clock):
    window = make_window()
    window.mobile = RecordingMobile()
    window.root = FakeRoot()
    window.list_elements = FakeList(["Button (OK)"])
    window.list_locators = FakeList(['Text: "OK"'])
    window.var_dropdown_option = FakeVar("")
    window.var_attribute = FakeVar("text")
    window.combo_assertion = FakeVar("Verify Contains Text")
    window.combo_fixture_maker = FakeVar("Random Email")
    dialogs = FakeDialogs()
    monkeypatch.setattr(recorder_module, "simpledialog", dialogs)
    monkeypatch.setattr(recorder_module, "messagebox", dialogs)
    result = Acting(window, dialogs)
    result.clock = fake_clock
    return result


BUTTON = {"text": "OK", "content-desc": "", "resource-id": "", "class": "android.widget.Button", "checked": False}
FIELD = {"text": "", "content-desc": "Username", "class": "android.widget.EditText"}
LABEL = {"text": "Welcome", "content-desc": "", "class": "android.widget.TextView"}
RADIO = {"text": "Small", "class": "android.widget.RadioButton", "checked": False}
CHECKED_BOX = {"text": "Remember me", "class": "android.widget.CheckBox", "checked": True}
SWITCH = {"text": "Dark mode", "class": "android.widget.Switch"}


def ex():
    return ("execute", (), {})


# action, element, chosen locator (None: the best), plain best locator, prompt answers, dropdown entry,
# recorded line, device calls
PERFORMING = [
    ("action_tap", BUTTON, None, "OK", [], "", 'mobile.tap("OK")', [("tap", ("OK",), {}), ex()]),
    ("action_double_tap", BUTTON, None, "OK", [], "", 'mobile.double_tap("OK")', [("double_tap", ("OK",), {}), ex()]),
    ("action_long_press", BUTTON, None, "OK", [], "", 'mobile.long_press("OK")', [("long_press", ("OK",), {}), ex()]),
    ("action_clear_text", FIELD, None, "Username", [], "", 'mobile.clear("Username")', [("clear", ("Username",), {}), ex()]),
    ("action_fill", FIELD, None, "Username", ["Search"], "", 'mobile.fill("Username", "Search")',
     [("fill", ("Username", "Search"), {}), ex()]),
    ("action_fill", FIELD, None, "Username", [""], "", 'mobile.fill("Username", "")', [("fill", ("Username", ""), {}), ex()]),
    ("action_wait_present", BUTTON, None, "OK", [], "", 'mobile.wait_for_element("OK")',
     [("wait_for_element", ("OK",), {}), ex()]),
    # relational code: the code and the handle's call; the device acts on the plain best locator
    ("action_tap", BUTTON, CODE, "Forgot", [], "", CODE + ".tap()", [("tap", ("Forgot",), {}), ex()]),
    ("action_double_tap", BUTTON, CODE, "Forgot", [], "", CODE + ".double_tap()", [("double_tap", ("Forgot",), {}), ex()]),
    ("action_clear_text", BUTTON, CODE, "Forgot", [], "", CODE + ".clear()", [("clear", ("Forgot",), {}), ex()]),
    ("action_fill", FIELD, CODE, "Forgot", ['a"b'], "", CODE + '.fill("a\\"b")', [("fill", ("Forgot", 'a"b'), {}), ex()]),
    ("action_wait_present", BUTTON, CODE, "Forgot", [], "", CODE + ".wait_for_element()",
     [("wait_for_element", ("Forgot",), {}), ex()]),
    # values that hold quotes, backslashes and line breaks are string literals
    ("action_tap", BUTTON, HOSTILE, HOSTILE, [], "", 'mobile.tap("x\\"); __import__(\\"os\\").system(\\"id\\"); (\\"")',
     [("tap", (HOSTILE,), {}), ex()]),
    ("action_fill", FIELD, "C:\\new", "C:\\new", ["line1\nline2\t\x07"], "", 'mobile.fill("C:\\\\new", "line1\\nline2\\t\\x07")',
     [("fill", ("C:\\new", "line1\nline2\t\x07"), {}), ex()]),
    # widget actions
    ("action_set_checked", RADIO, None, "Small", [], "", 'mobile.radio("Small").check()',
     [("radio", ("Small",), {}), ("check", (), {}), ex()]),
    ("action_set_checked", dict(RADIO, checked=True), None, "Small", [], "", 'mobile.radio("Small").uncheck()',
     [("radio", ("Small",), {}), ("uncheck", (), {}), ex()]),
    ("action_set_checked", CHECKED_BOX, None, "Remember me", [], "", 'mobile.checkbox("Remember me").uncheck()',
     [("checkbox", ("Remember me",), {}), ("uncheck", (), {}), ex()]),
    ("action_set_checked", SWITCH, None, "Dark mode", [], "", 'mobile.checkbox("Dark mode").check()',
     [("checkbox", ("Dark mode",), {}), ("check", (), {}), ex()]),
    ("action_set_checked", dict(SWITCH, checked="TRUE"), None, "Dark mode", [], "", 'mobile.checkbox("Dark mode").uncheck()',
     [("checkbox", ("Dark mode",), {}), ("uncheck", (), {}), ex()]),
    # relational code: the line reads the state from the element the code finds
    ("action_set_checked", SWITCH, CODE, "Dark mode", [], "", f'if not {CODE}.get_attributes().get("checked"): {CODE}.tap()',
     [("checkbox", ("Dark mode",), {}), ("check", (), {}), ex()]),
    ("action_set_checked", RADIO | {"checked": True}, CODE, "Small", [], "", f'if {CODE}.get_attributes().get("checked"): {CODE}.tap()',
     [("radio", ("Small",), {}), ("uncheck", (), {}), ex()]),
    ("action_insert_dropdown", BUTTON, "Language", "Language", [], " 2 ", 'mobile.dropdown("Language").select(index=2)',
     [("dropdown", ("Language",), {}), ("select", (), {"index": 2}), ex()]),
    ("action_insert_dropdown", BUTTON, "Language", "Language", [], "-1", 'mobile.dropdown("Language").select(index=-1)',
     [("dropdown", ("Language",), {}), ("select", (), {"index": -1}), ex()]),
    ("action_insert_dropdown", BUTTON, "Language", "Language", [], "07", 'mobile.dropdown("Language").select(index=7)',
     [("dropdown", ("Language",), {}), ("select", (), {"index": 7}), ex()]),
    ("action_insert_dropdown", BUTTON, "Language", "Language", [], "Yes", 'mobile.dropdown("Language").select(option="Yes")',
     [("dropdown", ("Language",), {}), ("select", (), {"option": "Yes"}), ex()]),
    ("action_insert_dropdown", BUTTON, "Language", "Language", [], "\u0663", 'mobile.dropdown("Language").select(option="\u0663")',
     [("dropdown", ("Language",), {}), ("select", (), {"option": "\u0663"}), ex()]),
    ("action_insert_dropdown", BUTTON, CODE, "Language", [], 'Fr"an', f'mobile.dropdown({CODE}.target).select(option="Fr\\"an")',
     [("dropdown", ("Language",), {}), ("select", (), {"option": 'Fr"an'}), ex()]),
    ("action_draw_sign", {"content-desc": "Signature pad"}, None, "Signature pad", [], "",
     'mobile.signature.on("Signature pad").draw()',
     [("signature.on", ("Signature pad",), {}), ("draw", (), {}), ("execute", (), {})]),
    ("action_draw_sign", BUTTON, CODE, "Pad", [], "", f"mobile.signature.on({CODE}.target).draw()",
     [("signature.on", ("Pad",), {}), ("draw", (), {}), ("execute", (), {})]),
    ("action_draw_sign", None, None, "", [], "", "mobile.signature.on(None).draw()",
     [("signature.on", (None,), {}), ("draw", (), {}), ("execute", (), {})]),
]


@pytest.mark.parametrize("action, element, chosen, best, answers, entry, line, calls", PERFORMING)
def test_each_action_records_its_line_and_performs_on_the_live_target(acting, action, element, chosen, best,
                                                                     answers, entry, line, calls):
    acting.select(element, chosen, best)
    acting.dialogs.answers = list(answers)
    acting.window.var_dropdown_option.set(entry)
    getattr(acting.window, action)()
    assert acting.lines == [line]
    ast.parse(line)  # valid Python whatever the values hold
    assert acting.window.selected_element is None and acting.root.cursor == "watch"
    acting.finish()
    assert acting.device_calls() == calls
    assert acting.console == [] and acting.root.cursor == "" and acting.window._refreshing is False


def test_a_dropdown_entry_without_a_utf8_form_raises_pythons_encode_error(acting):
    acting.select(BUTTON, "Language", "Language")
    acting.window.var_dropdown_option.set("Fr\udc80")
    with pytest.raises(UnicodeEncodeError, match="surrogates not allowed"):
        acting.window.action_insert_dropdown()
    assert acting.lines == [] and acting.mobile.calls == []


@pytest.mark.parametrize("value, written", [("a\u2028b", "a\\u2028b"), ("a\u2029b", "a\\u2029b")])
def test_a_recorded_line_separator_keeps_the_line_and_the_local_draft_whole(acting, value, written):
    # The local draft reads the recorded script with str.splitlines(), which cuts at these characters.
    acting.select(FIELD)
    acting.dialogs.answers = [value]
    acting.window.action_fill()
    assert acting.lines == [f'mobile.fill("Username", "{written}")']
    script = "def test_recorded_flow(mobile):\n    " + acting.lines[0] + "\n"
    for entry in model_smith.fallback_generation(script, None)["files"]:
        compile(entry["content"], entry["path"], "exec")
    acting.finish()
    assert acting.device_calls() == [("fill", ("Username", value), {}), ex()]


def test_a_hostile_screen_text_replays_as_a_tap_on_that_exact_text(acting):
    acting.select(dict(BUTTON, text=HOSTILE))
    acting.window.action_tap()
    call = ast.parse(acting.lines[0], mode="eval").body
    assert ast.unparse(call.func) == "mobile.tap" and [arg.value for arg in call.args] == [HOSTILE]
    acting.finish()


def test_generated_value_is_filled_into_the_selection_and_recorded(acting):
    acting.window.combo_fixture_maker.set("Person Name")
    acting.select(FIELD)
    acting.window.action_insert_fixture_maker()
    match = re.fullmatch(r'mobile\.fill\("Username", "(\w+ \w+)"\)', acting.lines[0])
    assert match
    acting.finish()
    assert acting.device_calls() == [("fill", ("Username", match.group(1)), {}), ex()]


@pytest.mark.parametrize("kind, pattern", [
    ("Random Email", r"user_[a-z0-9]{8}@\S+"),
    ("Random Phone", r"\+1\d{10}"),
    ("Person Name", r"[A-Z][a-z]+ [A-Z][a-z]+"),
    ("Timestamp", r"ts_\d+_[a-z0-9]{4}"),
    ("UUID", r"[0-9a-f]{8}"),
])
def test_generated_value_without_selection_is_shown_and_copied(acting, kind, pattern):
    acting.window.combo_fixture_maker.set(kind)
    acting.window.action_insert_fixture_maker()
    value = acting.root.clipboard
    assert re.fullmatch(pattern, value), value
    assert acting.dialogs.shown == [("showinfo", "Test Data Generator", f"Generated: {value}\n(Copied to Clipboard)")]
    assert acting.lines == [] and acting.mobile.calls == []


def test_generated_values_differ_between_presses(acting):
    acting.window.combo_fixture_maker.set("UUID")
    values = set()
    for _ in range(3):
        acting.window.action_insert_fixture_maker()
        values.add(acting.root.clipboard)
    assert len(values) == 3


def test_generated_value_with_relational_selection(acting):
    acting.window.combo_fixture_maker.set("UUID")
    acting.select(FIELD, CODE, "Username")
    acting.window.action_insert_fixture_maker()
    assert re.fullmatch(re.escape(CODE) + r'\.fill\("[0-9a-f]{8}"\)', acting.lines[0])
    acting.finish()
    assert acting.device_calls()[0][1][0] == "Username"


# action, element, chosen, answers, combo values, recorded lines, dialogs shown
RECORDING = [
    ("action_get_element", FIELD, None, [], {}, ['element = mobile.input("Username")'], []),
    ("action_get_element", BUTTON, None, [], {}, ['element = mobile.button("OK")'], []),
    ("action_get_element", dict(BUTTON, **{"class": "android.widget.ImageButton"}), None, [], {},
     ['element = mobile.button("OK")'], []),
    ("action_get_element", LABEL, None, [], {}, ['element = mobile.element("Welcome")'], []),
    ("action_get_element", LABEL, CODE, [], {}, [f"element = {CODE}"], []),
    ("action_get_element", LABEL, HOSTILE, [], {}, ['element = mobile.element("x\\"); __import__(\\"os\\").system(\\"id\\"); (\\"")'], []),
    ("action_apply_assertion", LABEL, None, ["Welcome"], {"combo_assertion": "Verify Contains Text"},
     ['mobile.verify_contains_text("Welcome")'], [("askstring", "Assertion", "Text to verify:", "Welcome")]),
    ("action_apply_assertion", None, None, ['say "hi"'], {"combo_assertion": "Verify Contains Text"},
     ['mobile.verify_contains_text("say \\"hi\\"")'], [("askstring", "Assertion", "Text to verify:", "")]),
    ("action_apply_assertion", LABEL, None, [""], {"combo_assertion": "Verify Contains Text"}, [],
     [("askstring", "Assertion", "Text to verify:", "Welcome")]),
    ("action_apply_assertion", LABEL, None, [None], {"combo_assertion": "Verify Exact Text"}, [],
     [("askstring", "Assertion", "Exact text to verify:", "Welcome")]),
    ("action_apply_assertion", LABEL, None, ["Welcome"], {"combo_assertion": "Verify Exact Text"},
     ['assert mobile.get_text("Welcome") == "Welcome"'], [("askstring", "Assertion", "Exact text to verify:", "Welcome")]),
    ("action_apply_assertion", None, None, ["Welcome"], {"combo_assertion": "Verify Exact Text"}, [],
     [("askstring", "Assertion", "Exact text to verify:", "")]),
    ("action_apply_assertion", LABEL, CODE, ["Hi"], {"combo_assertion": "Verify Exact Text"},
     [f'assert {CODE}.get_text() == "Hi"'], [("askstring", "Assertion", "Exact text to verify:", "Welcome")]),
    ("action_apply_assertion", LABEL, None, [], {"combo_assertion": "Verify Present"},
     ['mobile.verify_element_present("Welcome")'], []),
    ("action_apply_assertion", LABEL, CODE, [], {"combo_assertion": "Verify Present"},
     [f"assert {CODE}.get_attributes()"], []),
    ("action_apply_assertion", None, None, [], {"combo_assertion": "Verify Present"}, [], []),
    ("action_apply_assertion", BUTTON, None, [], {"combo_assertion": "Verify Enabled"},
     ['assert mobile.is_enabled("OK")'], []),
    ("action_apply_assertion", BUTTON, CODE, [], {"combo_assertion": "Verify Enabled"}, [f'assert {CODE}.get_attributes().get("enabled")'], []),
    ("action_apply_assertion", CHECKED_BOX, None, [], {"combo_assertion": "Verify Checked"},
     ['assert mobile.is_checked("Remember me")'], []),
    ("action_apply_assertion", CHECKED_BOX, CODE, [], {"combo_assertion": "Verify Checked"},
     [f'assert {CODE}.get_attributes().get("checked")'], []),
    ("action_verify_contains_text", LABEL, None, ["Wel\\come"], {}, ['mobile.verify_contains_text("Wel\\\\come")'],
     [("askstring", "Verify Text", "Enter text to assert:", "Welcome")]),
    ("action_verify_contains_text", None, None, [None], {}, [], [("askstring", "Verify Text", "Enter text to assert:", "")]),
    ("action_insert_attribute", dict(BUTTON, **{"class": "android.widget.ImageButton"}), None, [], {"var_attribute": "text"},
     ['text_val = mobile.button("OK").get_text()'], []),
    ("action_insert_attribute", dict(BUTTON, **{"class": "android.widget.ImageButton"}), None, [], {"var_attribute": "class"},
     ['class_val = mobile.button("OK").get_attributes().get("class")'], []),
    ("action_insert_attribute", RADIO, None, [], {"var_attribute": "avg_color"},
     ['avg_color_val = mobile.button("Small").get_attributes().get("avg_color")'], []),
    ("action_insert_attribute", FIELD, None, [], {"var_attribute": "content-desc"},
     ['content_desc_val = mobile.input("Username").get_attributes().get("content-desc")'], []),
    ("action_insert_attribute", LABEL, None, [], {"var_attribute": "resource-id"},
     ['resource_id_val = mobile.element("Welcome").get_attributes().get("resource-id")'], []),
    ("action_insert_attribute", LABEL, CODE, [], {"var_attribute": "text"}, [f"text_val = {CODE}.get_text()"], []),
    ("action_insert_attribute", LABEL, CODE, [], {"var_attribute": "bounds"},
     [f'bounds_val = {CODE}.get_attributes().get("bounds")'], []),
    ("action_insert_attribute", None, None, [], {}, [], [("showwarning", "Warning", "Please select an element first.")]),
    ("action_insert_dropdown", BUTTON, None, [], {"var_dropdown_option": "   "}, [],
     [("showwarning", "Empty Option", "Please enter/select a dropdown option or index first.")]),
    ("action_fill", FIELD, None, [None], {}, [], [("askstring", "Input", "Enter text to fill in the field:", None)]),
]


@pytest.mark.parametrize("action, element, chosen, answers, settings, lines, shown", RECORDING)
def test_recording_actions_leave_the_selection(acting, action, element, chosen, answers, settings, lines, shown):
    acting.select(element, chosen)
    acting.dialogs.answers = list(answers)
    for name, value in settings.items():
        getattr(acting.window, name).set(value)
    getattr(acting.window, action)()
    assert acting.lines == lines
    for line in lines:
        ast.parse(line)
    assert acting.dialogs.shown == shown
    assert acting.window.selected_element is element and acting.mobile.calls == [] and acting.root.posted == []


@pytest.mark.parametrize("action", ["action_tap", "action_double_tap", "action_long_press", "action_clear_text",
                                    "action_fill", "action_wait_present", "action_get_element", "action_set_checked",
                                    "action_insert_dropdown", "action_get_text", "action_get_all_text"])
def test_element_actions_do_nothing_without_a_selection(acting, action):
    acting.select({}, "OK")
    acting.window.var_dropdown_option.set("1")
    getattr(acting.window, action)()
    assert acting.lines == [] and acting.dialogs.shown == [] and acting.mobile.calls == []
    assert acting.root.posted == [] and acting.root.cursors == [] and acting.panels == []


@pytest.mark.parametrize("kind, element, rows, expected", [
    ("id", {"resource-id": "com.x:id/login"}, [], "com.x:id/login"),
    ("text", {"text": "Login"}, [], "Login"),
    ("acc_id", {"content-desc": "Login"}, [], "Login"),
    ("xpath", {"text": "Lo'gin"}, ['Text: "Lo\'gin"', 'XPath: "//Button[@text=\'Lo\'gin\']"'], "//Button[@text='Lo'gin']"),
    ("id", {"text": "Login"}, [], None),
    ("xpath", {"text": "Login"}, ['Text: "Login"'], None),
    ("other", {"text": "Login"}, [], None),
])
def test_copy_of_one_value(acting, kind, element, rows, expected):
    acting.select(element)
    acting.window.list_locators = FakeList(rows)
    acting.window.copy_locator_attr(kind)
    assert acting.root.clipboard == expected
    shown = [("showinfo", "Clipboard", f"Copied {kind.upper()}: {expected}")] if expected else []
    assert acting.dialogs.shown == shown


def test_copy_of_one_value_without_selection_does_nothing(acting):
    acting.window.copy_locator_attr("text")
    assert acting.root.clipboard is None and acting.dialogs.shown == []


def test_verify_present_twice_on_one_selection_records_two_lines(acting):
    acting.select(LABEL)
    acting.window.combo_assertion.set("Verify Present")
    acting.window.action_apply_assertion()
    acting.window.action_apply_assertion()
    assert acting.lines == ['mobile.verify_element_present("Welcome")'] * 2


def test_window_without_combo_boxes_uses_the_first_kinds(acting):
    del acting.window.combo_assertion
    del acting.window.combo_fixture_maker
    acting.dialogs.answers = ["Hi"]
    acting.window.action_apply_assertion()
    acting.window.action_insert_fixture_maker()
    assert acting.lines == ['mobile.verify_contains_text("Hi")'] and "@" in acting.root.clipboard


# ---------------------------------------------------------------- the runner


def test_runner_captures_five_times_and_stays_busy_until_its_last_hand_back(acting):
    window = acting.window
    window.selected_element = BUTTON
    window.clicked_matches = [BUTTON]
    done = []
    assert window._run_async_action(lambda: done.append(window.mobile)) is True
    assert window._refreshing is True and acting.root.cursors == ["watch"] and acting.root.updates == 1
    assert window.selected_element is None and window.clicked_matches == []
    assert window.list_elements.rows == [] and window.list_locators.rows == [] and acting.panels == [None]
    acting.root.wait_posted(6)
    assert done == [window.mobile]
    assert acting.clock.sleeps == [0.5] * 4
    events = window.mobile.events
    # every capture: the old screenshot removed first, then the evidence copy and the element list
    assert events == [e for n in range(1, 6) for e in
                      (("screenshot", False), ("evidence", f"action_refresh_{n}"), ("elements", n))]
    names = [callback.__name__ for callback in acting.root.posted]
    assert names == ["action_render"] * 5 + ["action_done"]
    acting.root.run_posted()
    # each render got its own capture's list, automatic; the flag stays set until the last hand-back
    assert acting.renders == [([{"text": f"capture {n}"}], True, True) for n in range(1, 6)]
    assert window._refreshing is False and acting.root.cursor == ""


def test_runner_refuses_while_busy_and_changes_nothing(acting):
    window = acting.window
    window._refreshing = True
    window.selected_element = BUTTON
    ran = []
    assert window._run_async_action(lambda: ran.append(1)) is False
    assert ran == [] and window.selected_element is BUTTON and window.list_elements.rows == ["Button (OK)"]
    assert acting.root.cursors == [] and acting.panels == [] and acting.root.posted == []


def test_second_press_while_busy_records_nothing_and_says_busy(acting):
    acting.select(BUTTON)
    acting.window.action_tap()
    acting.select(BUTTON)
    acting.window.action_tap()
    acting.finish()
    assert acting.lines == ['mobile.tap("OK")']
    assert acting.device_calls() == [("tap", ("OK",), {}), ex()]
    assert len(acting.console) == 1 and "Busy" in acting.console[0][0]


def test_press_between_renders_of_one_action_is_refused(acting):
    acting.select(BUTTON)
    acting.window.action_tap()
    acting.root.wait_posted(1)
    acting.root.posted.pop(0)()  # the first render has run; four captures are still to come
    assert acting.window._refreshing is True and acting.root.cursor == "watch"
    acting.select(BUTTON)
    acting.window.action_double_tap()
    acting.finish()
    assert acting.lines == ['mobile.tap("OK")'] and "Busy" in acting.console[0][0]


def test_failing_device_function_prints_and_still_captures(acting, capsys):
    acting.mobile.fail_on = "tap"
    acting.select(BUTTON, "[/b]OK")
    acting.window.action_tap()
    acting.finish()
    assert acting.lines == ['mobile.tap("[/b]OK")']  # an accepted action keeps its line
    assert capsys.readouterr().out.splitlines() == ["Action execution failed: tap failed"]
    assert len(acting.renders) == 5 and acting.window._refreshing is False


def test_failing_capture_is_reported_and_the_others_still_render(acting, capsys):
    acting.mobile._executor.adb.fail_at = {3}
    acting.window._run_async_action(lambda: None)
    acting.finish()
    assert capsys.readouterr().out.splitlines() == ["Dynamic refresh step 3 failed: screencap 3 failed"]
    assert [elements[0]["text"] for elements, _, _ in acting.renders] == [f"capture {n}" for n in (1, 2, 4, 5)]


def test_when_every_capture_fails_the_window_is_idle_again(acting, capsys):
    acting.mobile._executor.adb.fail_at = {1, 2, 3, 4, 5}
    acting.window._run_async_action(lambda: None)
    acting.finish()
    assert len(capsys.readouterr().out.splitlines()) == 5 and acting.renders == []
    assert acting.window._refreshing is False and acting.root.cursor == ""
    assert acting.window._run_async_action(lambda: None) is True
    acting.finish()


def test_request_that_fails_before_its_worker_starts_leaves_the_window_idle(acting):
    def broken(element):
        raise ValueError("panel gone")

    acting.window.update_properties_panel = broken
    with pytest.raises(ValueError, match="panel gone"):
        acting.window._run_async_action(lambda: None)
    assert acting.window._refreshing is False and acting.root.cursor == ""


# ---------------------------------------------------------------- text reads


def run_read(acting):
    acting.root.wait_posted(1)
    acting.root.run_posted()


@pytest.mark.parametrize("action, chosen, best, value, line, asked, message", [
    ("action_get_text", "Login", "Login", "Welcome", 'text = mobile.get_text("Login")', ("get_text", ("Login",)),
     'Retrieved text for "Login":\n\n\'Welcome\''),
    ("action_get_text", "com.x:id/login", "Login", None, 'text = mobile.get_text("com.x:id/login")',
     ("get_text", ("com.x:id/login",)), 'Retrieved text for "com.x:id/login":\n\n\'None\''),
    ("action_get_text", CODE, "Login", "Hi", f"text = {CODE}.get_text()", ("get_text", ("Login",)),
     f'Retrieved text for "{CODE}":\n\n\'Hi\''),
    ("action_get_all_text", "com.x:id/login", "Login", "", 'all_text = mobile.get_all_text("com.x:id/login")',
     ("get_all_text", ("com.x:id/login",)), 'Retrieved text (including children) for "com.x:id/login":\n\n\'\''),
    ("action_get_all_text", CODE, "Login", "A B", f"all_text = {CODE}.get_all_text()", ("get_all_text", ("Login",)),
     f'Retrieved text (including children) for "{CODE}":\n\n\'A B\''),
    ("action_get_all_text", HOSTILE, HOSTILE, "x", 'all_text = mobile.get_all_text("x\\"); __import__(\\"os\\").system(\\"id\\"); (\\"")',
     ("get_all_text", (HOSTILE,)), f'Retrieved text (including children) for "{HOSTILE}":\n\n\'x\''),
])
def test_text_reads(acting, action, chosen, best, value, line, asked, message):
    acting.mobile.returns[asked[0]] = value
    acting.select(LABEL, chosen, best)
    getattr(acting.window, action)()
    assert acting.root.cursors == (["watch"] if action == "action_get_text" else [])
    assert acting.window.selected_element is LABEL
    run_read(acting)
    assert [(name, args) for name, args, _ in acting.mobile.calls] == [asked]
    assert acting.lines == [line]
    ast.parse(line)
    title = "Get Text Result" if action == "action_get_text" else "Get All Text Result"
    assert acting.dialogs.shown == [("showinfo", title, message)] and acting.refreshes == [False]


@pytest.mark.parametrize("action, words", [("action_get_text", "Failed to get text: "),
                                           ("action_get_all_text", "Failed to get all text: ")])
def test_failed_text_read_shows_the_error_and_records_nothing(acting, action, words):
    acting.mobile.fail_on = action[len("action_"):]
    acting.select(LABEL)
    getattr(acting.window, action)()
    run_read(acting)
    assert acting.lines == [] and acting.refreshes == [False]
    assert acting.dialogs.shown == [("showerror", "Error", words + action[len("action_"):] + " failed")]


def test_text_read_does_not_consult_the_busy_flag(acting):
    acting.window._refreshing = True
    acting.mobile.returns["get_text"] = "Hi"
    acting.select(LABEL)
    acting.window.action_get_text()
    run_read(acting)
    assert acting.lines == ['text = mobile.get_text("Welcome")'] and acting.window._refreshing is True
