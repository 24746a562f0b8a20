"""The recorder actions on the simulated phone through the real adb client, pressed through the window's
buttons with its real main loop running: what each action does on the phone and the exact line it records."""

import ast
import threading

import pytest

from devicesim import widgets as w
from devicesim.apps import SAMPLE, Screen
from action_fakes import ELEMENT_BUTTONS
from tk_harness import TkDriver

HOSTILE = 'x"); __import__("os").system("id"); ("'


@pytest.fixture
def phone(sim_window, sim):
    return Phone(sim_window, sim)


class Phone:
    """The Studio window on the simulated phone: capture, pick on the screenshot, press, wait for the action."""

    def __init__(self, window, sim):
        self.window = window
        self.sim = sim
        self.driver = TkDriver(window.root)

    @property
    def device(self):
        return self.sim.device()

    def capture(self):
        self.window.mobile._executor.adb.invalidate_hierarchy_cache()
        self.window.refresh_screen()
        self.driver.run_until(lambda: not self.window._refreshing, timeout=60)

    def go_to(self, screen):
        self.device.go_to(screen)
        self.capture()

    def pick(self, predicate, row=None, at=0.5):
        """Clicks the element on the screenshot (`at`: across its width, a fraction); `row`: the locator row to
        choose, by its first words."""
        window = self.window
        element = next(el for el in window.elements if predicate(el))
        x1, y1, x2, y2 = element["bounds"]
        self.driver.click(window.canvas, int((x1 + (x2 - x1) * at) / window.scale_x), int((y1 + y2) / 2 / window.scale_y))
        assert window.selected_element is element
        if row is not None:
            rows = window.list_locators.get(0, "end")
            index = next(i for i, text in enumerate(rows) if text.startswith(row))
            window.list_locators.selection_clear(0, "end")
            window.list_locators.selection_set(index)
        return element

    def press(self, button):
        self.driver.click(button, 10, 10)

    def settle(self):
        """Runs the main loop until the action and its captures are over."""
        self.driver.run_until(lambda: not self.window._refreshing, timeout=60)

    def lines(self):
        text = self.window.record_log.get("1.0", "end")
        return [line.strip() for line in text.splitlines()[3:] if line.strip()]

    def journal(self, word):
        return [command for command in self.sim.journal_commands() if command.startswith(word)]


def by_text(text):
    return lambda el: el["text"] == text


def by_id(short_id):
    return lambda el: el["resource-id"].endswith(":id/" + short_id)


def fill_username(phone, value="alice"):
    phone.pick(by_id("username"))
    phone.window.mobile.fill("com.orvanta.sample:id/username", value).execute()
    phone.capture()


# screen, set-up, element, locator row, button, dialog answers, settings, recorded line, device effect
CASES = [
    ("login", None, by_text("Login"), None, "btn_tap", [], {}, 'mobile.tap("Login")',
     lambda s: s.device.foreground().state.get("error") == "Username and password are required"),
    ("login", None, by_id("username"), "Resource ID", "btn_fill", [("askstring", "alice")], {},
     'mobile.fill("com.orvanta.sample:id/username", "alice")', lambda s: s.device.field("username") == "alice"),
    ("login", fill_username, by_id("username"), None, "btn_clear_text", [], {}, 'mobile.clear("alice")',
     lambda s: s.device.field("username") == ""),
    ("login", None, by_text("Remember me"), None, "btn_double_tap", [], {}, 'mobile.double_tap("Remember me")',
     lambda s: len(s.journal("input tap")) == 2 and not s.device.foreground().state.get("remember")),
    ("login", None, by_text("Remember me"), None, "btn_set_checked", [], {}, 'mobile.checkbox("Remember me").check()',
     lambda s: s.device.foreground().state.get("remember") is True),
    ("login", None, by_text("Sign in to continue"), None, "btn_wait_present", [], {},
     'mobile.wait_for_element("Sign in to continue")', lambda s: s.journal("input") == []),
    ("login", None, by_id("username"), "Short ID", "btn_get_element", [], {}, 'element = mobile.input("username")',
     lambda s: s.journal("input") == []),
    ("login", None, by_text("Login"), None, "btn_insert_attr", [], {"var_attribute": "resource-id"},
     'resource_id_val = mobile.button("Login").get_attributes().get("resource-id")', lambda s: s.journal("input") == []),
    ("login", None, by_text("Login"), None, "apply_assertion", [], {"combo_assertion": "Verify Present"},
     'mobile.verify_element_present("Login")', lambda s: s.journal("input") == []),
    ("login", None, by_text("Sign in to continue"), None, "apply_assertion", [("askstring", "Sign in")],
     {"combo_assertion": "Verify Contains Text"}, 'mobile.verify_contains_text("Sign in")', lambda s: s.journal("input") == []),
    ("login", None, by_text("Login"), None, "apply_assertion", [("askstring", "Login")],
     {"combo_assertion": "Verify Exact Text"}, 'assert mobile.get_text("Login") == "Login"', lambda s: s.journal("input") == []),
    ("login", None, by_id("username"), "Resource ID", "insert_fixture", [], {"combo_fixture_maker": "Person Name"},
     None, lambda s: " " in s.device.field("username")),
    ("settings", None, (by_id("language_spinner"), 0.97), "Resource ID", "btn_insert_dropdown", [],
     {"var_dropdown_option": "Deutsch"},
     'mobile.dropdown("com.orvanta.sample:id/language_spinner").select(option="Deutsch")',
     lambda s: s.device.app_data[SAMPLE]["language"] == "Deutsch"),
    # the default row of an element among its parent's children: relational code
    ("settings", None, by_text("Large"), None, "btn_set_checked", [], {},
     'if not mobile.element("com.orvanta.sample:id/text_size_group").child(2).get_attributes().get("checked"): '
     'mobile.element("com.orvanta.sample:id/text_size_group").child(2).tap()',
     lambda s: s.device.app_data[SAMPLE]["text_size"] == "Large"),
    ("settings", None, by_text("Dark mode"), None, "btn_set_checked", [], {}, 'mobile.checkbox("Dark mode").check()',
     lambda s: s.device.app_data[SAMPLE]["dark_mode"] is True),
    ("signature", None, lambda el: el["content-desc"] == "Signature pad", None, "btn_draw_sign", [], {},
     'mobile.signature.on("Signature pad").draw()', lambda s: len(s.device.foreground().state["strokes"]) > 0),
    # nothing selected: the whole screen
    ("signature", None, None, None, "btn_draw_sign", [], {}, "mobile.signature.on(None).draw()",
     lambda s: len(s.journal("input swipe")) > 0),
]


@pytest.mark.parametrize("screen, setup, target, row, button, answers, settings, line, effect", CASES)
def test_actions_on_the_phone(phone, tk_env, screen, setup, target, row, button, answers, settings, line, effect):
    window = phone.window
    phone.go_to(screen)
    if setup:
        setup(phone)
    if target is not None:
        predicate, at = target if isinstance(target, tuple) else (target, 0.5)
        phone.pick(predicate, row, at)
    for kind, value in answers:
        tk_env.dialogs.answer(kind, value)
    for name, value in settings.items():
        getattr(window, name).set(value)
    phone.sim.clear_journal()
    phone.press(getattr(window, button, None) or buttons(window)[button])
    phone.settle()
    recorded = phone.lines()
    if line is None:
        [recorded_line] = recorded
        ast.parse(recorded_line)
    else:
        assert recorded == [line]
    assert effect(phone)
    assert window.root.cget("cursor") == "" and window._refreshing is False


def buttons(window):
    """The RoundedButtons kept by no field, by their command."""
    found = {}
    stack = [window.root]
    while stack:
        widget = stack.pop()
        stack.extend(widget.winfo_children())
        text = getattr(widget, "_text", None)
        if text == "Apply":
            found["apply_assertion"] = widget
        elif text == "Insert":
            found["insert_fixture"] = widget
    return found


def test_text_reads_show_and_record_the_phone_text(phone, tk_env):
    window = phone.window
    phone.capture()
    phone.pick(by_text("Sign in to continue"))
    phone.press(window.btn_get_text)
    phone.driver.run_until(lambda: phone.lines() and not window._refreshing, timeout=60)
    phone.pick(by_id("toolbar"), "Resource ID", at=0.02)
    phone.press(window.btn_get_all_text)
    phone.driver.run_until(lambda: len(phone.lines()) == 2 and not window._refreshing, timeout=60)
    assert phone.lines() == ['text = mobile.get_text("Sign in to continue")',
                              'all_text = mobile.get_all_text("com.orvanta.sample:id/toolbar")']
    assert [(title, text) for kind, title, text, _ in tk_env.dialogs.shown() if kind == "showinfo"] == [
        ("Get Text Result", "Retrieved text for \"Sign in to continue\":\n\n'Sign in to continue'"),
        ("Get All Text Result", "Retrieved text (including children) for "
                                "\"com.orvanta.sample:id/toolbar\":\n\n'Orvanta Sample'")]


def test_long_press_has_no_control_but_works(phone):
    phone.capture()
    phone.pick(by_text("Login"))
    phone.sim.clear_journal()
    phone.window.action_long_press()
    phone.settle()
    assert phone.lines() == ['mobile.long_press("Login")']
    [swipe] = phone.journal("input swipe")
    assert swipe.split()[-1] == "1000"


class HostileScreen(Screen):
    """Buttons whose texts would break a line of code written without quoting."""

    name = "hostile"
    package = SAMPLE
    activity = SAMPLE + ".ui.HostileActivity"
    texts = [HOSTILE, 'back\\slash "quoted"', "two\nlines"]

    def __init__(self):
        self.tapped = []

    def build(self, dev, act, W, H):
        root, app = w.window(SAMPLE, W, H, "Hostile")
        for k, text in enumerate(self.texts):
            y = 400 + 200 * k
            app.add(w.button((60, y, W - 60, y + 140), text, "", lambda text=text: self.tapped.append(text)))
        return root


def test_hostile_texts_are_recorded_as_literals_and_replay_on_the_same_element(phone):
    window = phone.window
    screen = HostileScreen()
    phone.device.start(screen)
    phone.capture()
    for text in screen.texts:
        phone.pick(by_text(text), "Text")
        phone.press(window.btn_tap)
        phone.settle()
    assert screen.tapped == screen.texts
    lines = phone.lines()
    assert lines[0] == 'mobile.tap("x\\"); __import__(\\"os\\").system(\\"id\\"); (\\"")'
    assert lines[1:] == ['mobile.tap("back\\\\slash \\"quoted\\"")', 'mobile.tap("two\\nlines")']
    # Replayed, each line taps the element with that exact text again.
    screen.tapped.clear()
    for line in lines:
        exec(line, window.execution_context)
        window.mobile.execute()
    assert screen.tapped == screen.texts


@pytest.mark.parametrize("clear", ["tap", "refresh"])
def test_the_element_buttons_go_off_with_the_selection(phone, tk_env, clear):
    window = phone.window
    phone.capture()
    phone.pick(by_text("Remember me"))
    assert [window.__dict__[name].cget("state") for name in ELEMENT_BUTTONS] == ["normal"] * 10
    if clear == "tap":
        phone.press(window.btn_tap)
        phone.settle()
    else:
        phone.capture()
    assert window.selected_element is None
    assert [window.__dict__[name].cget("state") for name in ELEMENT_BUTTONS] == ["disabled"] * 10
    phone.press(window.btn_fill)  # a press does nothing: no question, no line
    phone.settle()
    assert tk_env.dialogs.shown() == [] and len(phone.lines()) == (1 if clear == "tap" else 0)


def test_two_quick_presses_give_one_tap_and_one_line(phone):
    window = phone.window
    phone.capture()
    phone.pick(by_text("Remember me"))
    phone.sim.clear_journal()
    # The first action's captures wait until the test has pressed again.
    release = threading.Event()
    window._capture_ai_evidence_copy = lambda label: release.wait(60)
    phone.press(window.btn_tap)
    phone.press(window.btn_tap)  # the first press cleared the selection: nothing happens
    phone.pick(by_text("Remember me"))  # canvas clicks are served while the action runs
    phone.press(window.btn_tap)  # refused: busy
    release.set()
    phone.settle()
    assert phone.lines() == ['mobile.tap("Remember me")']
    assert len(phone.journal("input tap")) == 1 and phone.device.foreground().state.get("remember") is True
    assert "Busy" in window.output_console.get("1.0", "end")


def test_action_captures_text_read_and_refresh_together(phone, instant_pauses):
    """An action with its five captures, a text read and a refresh request at once, twenty times."""
    window = phone.window
    instant_pauses.real_wait = 0.02  # short real pauses
    phone.capture()
    for _ in range(20):
        phone.pick(by_text("Remember me"))
        phone.press(window.btn_set_checked)
        phone.pick(by_text("Login"))
        window.action_get_text()
        window.refresh_screen()
        phone.driver.run_until(lambda: not window._refreshing and not studio_workers(), timeout=60)
    assert window.root.cget("cursor") == "" and window._refreshing is False
    assert len(phone.lines()) == 40


def studio_workers():
    names = ("(action_worker)", "(text_read_worker)", "(bg_worker)")
    return [thread for thread in threading.enumerate() if thread.name.endswith(names)]


def test_relational_lines_act_on_the_element_their_code_finds(phone, tk_env):
    """Lines recorded for relational code (the default row of an element among its parent's children, or the
    sibling form after a move from the anchor) run as test code on the element the code designates."""
    window = phone.window
    phone.go_to("settings")
    large = phone.pick(by_text("Large"))
    code = window._get_selected_locator()
    assert code == 'mobile.element("com.orvanta.sample:id/text_size_group").child(2)'
    for kind, answers in [("Verify Present", []), ("Verify Enabled", []), ("Verify Exact Text", ["Large"])]:
        window.combo_assertion.set(kind)
        for answer in answers:
            tk_env.dialogs.answer("askstring", answer)
        phone.press(buttons(window)["apply_assertion"])
    for attribute in ("text", "bounds"):
        window.var_attribute.set(attribute)
        phone.press(window.btn_insert_attr)
    phone.press(window.btn_get_element)
    phone.press(window.btn_set_checked)
    phone.settle()
    assert phone.device.app_data[SAMPLE]["text_size"] == "Large"
    phone.pick(by_text("Large"))
    window.combo_assertion.set("Verify Checked")
    phone.press(buttons(window)["apply_assertion"])
    # From the anchor Small to its next sibling, Medium: the sibling form.
    phone.pick(by_text("Small"))
    phone.press(window.btn_next_sibling)
    assert window.selected_element["text"] == "Medium"
    phone.press(window.btn_tap)
    phone.settle()
    lines = phone.lines()
    assert lines == [
        f"assert {code}.get_attributes()",
        f'assert {code}.get_attributes().get("enabled")',
        f'assert {code}.get_text() == "Large"',
        f"text_val = {code}.get_text()",
        f'bounds_val = {code}.get_attributes().get("bounds")',
        f"element = {code}",
        f'if not {code}.get_attributes().get("checked"): {code}.tap()',
        f'assert {code}.get_attributes().get("checked")',
        'mobile.button("Small").sibling(1).tap()',
    ]
    assert phone.device.app_data[SAMPLE]["text_size"] == "Medium"

    phone.device.app_data[SAMPLE]["text_size"] = "Small"
    context = window.execution_context
    for line in lines:
        if line.startswith("mobile.button"):
            assert phone.device.app_data[SAMPLE]["text_size"] == "Large"
        exec(line, context)
        window.mobile.execute()
    assert context["text_val"] == "Large" and context["bounds_val"] == large["bounds"]
    assert context["element"].target.startswith("bounds=")
    assert phone.device.app_data[SAMPLE]["text_size"] == "Medium"
