"""Taps and touch gestures: argument lists, the tap's retry sequence and what marks the screen changed."""

import pytest

from engine_fakes import CAT, DUMP, LOGIN, screen

LOOKUP_LOGS = ("UI hierarchy dumped", "Hierarchy cache hit", "Smart Match", "Locator coordinate cache hit")


def actions(logs):
    """The log lines of the operation itself, without those of the dump and the lookups."""
    return [entry for entry in logs if not entry[1].startswith(LOOKUP_LOGS)]


def swipe(*values):
    return ["shell", "input", "swipe", *map(str, values)]


SWIPE_DOWN = swipe(500, 750, 500, 300, 300)
SWIPE_UP = swipe(500, 300, 500, 750, 300)


@pytest.mark.parametrize("operation, args, kwargs, result, commands, logged, sleeps", [
    ("swipe", (1, 2, 3, 4), {}, None, [swipe(1, 2, 3, 4, 300)], [("DEBUG", "Swiping from (1, 2) to (3, 4)")], []),
    ("swipe", (1, 2, 3, 4), {"duration": 50}, None, [swipe(1, 2, 3, 4, 50)],
     [("DEBUG", "Swiping from (1, 2) to (3, 4)")], []),
    ("swipe", ("1;reboot", 2.5, 3, 4), {}, None, [swipe("'1;reboot'", 2.5, 3, 4, 300)],
     [("DEBUG", "Swiping from (1;reboot, 2.5) to (3, 4)")], []),
    ("flick", (10, 20, 30, 40), {}, None, [swipe(10, 20, 30, 40, 100)],
     [("INFO", "Flicking from (10, 20) to (30, 40)")], []),
    ("long_press", ("Login",), {}, True, [swipe(540, 1200, 540, 1200, 1000)],
     [("INFO", "Long-pressing on 'Login'")], []),
    ("long_press", ("Login",), {"duration": "2000 && reboot"}, True,
     [swipe(540, 1200, 540, 1200, "'2000 && reboot'")], [("INFO", "Long-pressing on 'Login'")], []),
    ("double_tap", ("Login",), {}, True, [["shell", "input", "tap", "540", "1200"]] * 2,
     [("INFO", "Double-tapping on 'Login'")], []),
    ("drag_and_drop", ("Welcome", "Login"), {}, True, [swipe(540, 150, 540, 1200, 2000)],
     [("INFO", "Dragging 'Welcome' to 'Login'")], []),
    ("scroll_down", (), {}, None, [SWIPE_DOWN], [("INFO", "Executing swipe down gesture...")], [1.0]),
    ("scroll_up", (), {}, None, [SWIPE_UP], [("INFO", "Executing swipe up gesture...")], [1.0]),
    ("pinch", (), {}, None, [], [("WARNING", "Pinch gesture requires multi-touch capability. Not fully supported "
                                             "via basic ADB shell input.")], []),
    ("zoom", (), {}, None, [], [("WARNING", "Zoom gesture requires multi-touch capability. Not fully supported "
                                            "via basic ADB shell input.")], []),
    ("multi_touch", (), {}, None, [], [("WARNING", "Multi-touch requires advanced injection (sendevent). Not fully "
                                                   "supported via basic ADB shell input.")], []),
])
def test_gesture_argument_lists(engine, fake_clock, logs, operation, args, kwargs, result, commands, logged, sleeps):
    assert getattr(engine, operation)(*args, **kwargs) == result
    assert engine.adb.commands == commands
    assert actions(logs) == logged
    assert fake_clock.sleeps == sleeps


@pytest.mark.parametrize("operation, args, logged", [
    ("double_tap", ("Nope",), []),
    ("long_press", ("Nope",), []),
    ("drag_and_drop", ("Nope", "Login"), [("INFO", "Dragging 'Nope' to 'Login'"),
                                          ("WARNING", "Could not find source or target for drag and drop.")]),
    ("drag_and_drop", ("Login", "Nope"), [("INFO", "Dragging 'Login' to 'Nope'"),
                                          ("WARNING", "Could not find source or target for drag and drop.")]),
])
def test_gestures_on_a_missing_element_run_no_touch(engine, logs, operation, args, logged):
    assert getattr(engine, operation)(*args) is False
    assert engine.adb.commands == [] and actions(logs) == logged


def test_drag_and_drop_looks_up_the_target_even_without_a_source(engine, logs):
    engine.drag_and_drop("Nope", "Welcome")
    assert ("DEBUG", "Locator coordinate cache hit for 'Welcome': (540, 150)") in logs


@pytest.mark.parametrize("operation, args", [
    ("long_press", ("Login",)), ("swipe", (1, 2, 3, 4)), ("flick", (1, 2, 3, 4)),
    ("drag_and_drop", ("Welcome", "Login")), ("scroll_down", ()), ("scroll_up", ()),
    ("type_text", ("ada",)), ("clear_text", ()), ("press_back", ()), ("press_home", ()), ("press_key", (66,)),
    ("hide_keyboard", ()), ("launch_app", ("com.example.app",)), ("navigate", ("https://example.test/",)),
    ("force_stop", ("com.example.app",)), ("clear_app_data", ("com.example.app",)),
    ("set_orientation", ("landscape",)), ("uninstall_app", ("com.example.app",)),
])
def test_every_action_that_sends_input_makes_the_next_read_dump_afresh(engine, operation, args):
    engine.get_screen_hierarchy()
    getattr(engine, operation)(*args)
    # The held dump stays for the password rule of the typing that may follow; no read takes it any more.
    assert engine._screen_mutated is True and engine._cached_xml == LOGIN
    engine.adb.calls.clear()
    assert engine.get_screen_hierarchy() == LOGIN
    assert engine.adb.calls == [DUMP, CAT]


def test_double_tap_drops_the_held_dump(engine):
    engine.get_screen_hierarchy()
    engine.double_tap("Login")
    assert engine._screen_mutated is True and engine._cached_xml is None


def test_tap_taps_the_centre_and_marks_the_screen_changed(engine, logs):
    assert engine.tap("Login") is True
    assert engine.adb.calls == [DUMP, CAT, ["shell", "input", "tap", "540", "1200"]]
    assert actions(logs) == [("INFO", "Tapped on 'Login'")]
    assert engine._screen_mutated is True and engine._cached_xml is None


def test_tap_on_an_input_field_keeps_the_held_dump(engine):
    engine.get_screen_hierarchy()
    engine._screen_mutated = True  # an earlier action marked the screen; the focus tap clears the mark
    engine._known_coords["com.example.app:id/username"] = (540, 350)
    assert engine.tap("com.example.app:id/username") is True
    assert engine._screen_mutated is False and engine._cached_xml == LOGIN
    engine.adb.calls.clear()
    assert engine.tap("Login") is True
    assert engine.adb.calls == [["shell", "input", "tap", "540", "1200"]]


# Six lookups, each on a fresh dump: the one after a scroll never reads the dump made before it.
@pytest.mark.parametrize("ttl", [3.0, 0.1])
def test_tap_that_never_finds_its_target(engine, fake_clock, logs, ttl):
    engine.cache_ttl = ttl
    assert engine.tap("Nope") is False
    assert engine.adb.calls == [DUMP, CAT, DUMP, CAT, SWIPE_DOWN, DUMP, CAT, SWIPE_DOWN, DUMP, CAT, SWIPE_DOWN,
                                DUMP, CAT, SWIPE_DOWN, DUMP, CAT]
    assert fake_clock.sleeps == [0.35, 1.0, 1.0, 1.0, 1.0]
    scrolling = [("INFO", f"'Nope' not found. Auto-scrolling... (Attempt {n})") for n in (1, 2, 3, 4)]
    down = ("INFO", "Executing swipe down gesture...")
    assert actions(logs) == [scrolling[0], down, scrolling[1], down, scrolling[2], down, scrolling[3], down,
                             ("WARNING", "Could not find 'Nope' after 5 scrolls.")]


@pytest.mark.parametrize("retries, calls, sleeps", [
    (0, [], []),
    (1, [DUMP, CAT, DUMP, CAT], [0.35]),
])
def test_tap_with_few_attempts(engine, fake_clock, logs, retries, calls, sleeps):
    assert engine.tap("Nope", scroll_retry=retries) is False
    assert engine.adb.calls == calls and fake_clock.sleeps == sleeps
    assert actions(logs) == [("WARNING", f"Could not find 'Nope' after {retries} scrolls.")]


def test_tap_finds_a_target_that_appears_after_two_scrolls(engine, logs):
    engine.cache_ttl = 0.1
    engine.adb.xml = screen({"text": "Other", "bounds": "[0,0][10,10]"})
    swipes = []

    def on_command(args):
        swipes.append(args)
        if len(swipes) == 2:
            engine.adb.xml = screen({"text": "Target", "bounds": "[0,0][100,200]"})

    engine.adb.on_command = on_command
    assert engine.tap("target") is True
    assert engine.adb.commands[-1] == ["shell", "input", "tap", "50", "100"]
    assert [m for level, m in actions(logs) if level != "DEBUG"] == [
        "'target' not found. Auto-scrolling... (Attempt 1)", "Executing swipe down gesture...",
        "'target' not found. Auto-scrolling... (Attempt 2)", "Executing swipe down gesture...",
        "Tapped on 'target'",
    ]


def test_tap_finds_a_target_on_the_forced_second_look(engine, fake_clock, logs):
    engine.adb.xml = screen({"text": "Loading", "bounds": "[0,0][10,10]"})
    engine.adb.next_screens = [LOGIN]
    assert engine.tap("Login", preferred_class="Button") is True
    assert engine.adb.calls == [DUMP, CAT, DUMP, CAT, ["shell", "input", "tap", "540", "1200"]]
    assert fake_clock.sleeps == [0.35]
    assert actions(logs) == [("INFO", "Tapped on 'Login'")]


PASSWORD = screen({"text": "Password", "class": "android.widget.EditText", "bounds": "[0,0][10,10]"},
                  {"text": "Password", "class": "android.widget.TextView", "bounds": "[0,20][10,30]"})
LABEL = screen({"text": "Password", "class": "android.widget.TextView", "bounds": "[0,0][10,10]"})


@pytest.mark.parametrize("target, hint, cached, expected", [
    ("Login", "android.widget.EditText", None, True),
    ("Login", "Spinner", None, False),
    ("Notes", None, None, True),
    ("Data entry", None, None, True),
    ("com.example.app:id/name_et", None, None, True),
    ("BARCODE", None, None, True),
    ("Password", None, None, False),
    ("Password", None, "", False),
    ("Password", None, PASSWORD, True),
    ("Password", None, LABEL, False),
    ("Password", None, "<hierarchy><node", False),
    ("bounds=0,0,10,10", None, screen({"class": "com.google.TextInputLayout", "bounds": "[0,0][10,10]"}), True),
    ("bounds=0,20,10,30", None, PASSWORD, False),
    ("Search", None, screen({"text": "Search", "class": "android.widget.AutoCompleteTextView",
                             "bounds": "[0,0][1,1]"}), True),
])
def test_is_input_focus_target(engine, target, hint, cached, expected):
    engine._cached_xml = cached
    assert engine._is_input_focus_target(target, hint) is expected
    assert engine.adb.calls == []


class Presence:
    """A stand-in for is_present that answers True from its `after`-th call on (never when None)."""

    def __init__(self, after):
        self.after, self.calls = after, 0

    def __call__(self, target_text):
        self.calls += 1
        return self.after is not None and self.calls > self.after


@pytest.mark.parametrize("direction, after, retries, result, swipes, logged", [
    ("down", 2, 10, True, [SWIPE_DOWN] * 2, ["Scrolling down to find 'Total'", "Executing swipe down gesture...",
                                             "Executing swipe down gesture...", "Found 'Total' after 2 scrolls."]),
    ("up", 1, 10, True, [SWIPE_UP], ["Scrolling up to find 'Total'", "Found 'Total' after 1 scrolls."]),
    ("Down", 1, 10, True, [SWIPE_UP], ["Scrolling Down to find 'Total'", "Found 'Total' after 1 scrolls."]),
    ("down", 0, 10, True, [], ["Scrolling down to find 'Total'", "Found 'Total' after 0 scrolls."]),
    ("left", None, 3, False, [SWIPE_UP] * 3, ["Scrolling left to find 'Total'",
                                              "Failed to find 'Total' after 3 scrolls."]),
    ("down", None, 0, False, [], ["Scrolling down to find 'Total'", "Failed to find 'Total' after 0 scrolls."]),
    # The look after the last swipe counts too.
    ("down", 2, 2, True, [SWIPE_DOWN] * 2, ["Scrolling down to find 'Total'", "Executing swipe down gesture...",
                                            "Executing swipe down gesture...", "Found 'Total' after 2 scrolls."]),
    ("down", None, -1, False, [], ["Scrolling down to find 'Total'", "Failed to find 'Total' after -1 scrolls."]),
])
def test_scroll_to_text(engine, fake_clock, logs, direction, after, retries, result, swipes, logged):
    engine.is_present = Presence(after)
    assert engine.scroll_to_text("Total", direction=direction, max_retries=retries) is result
    assert engine.adb.calls == swipes
    assert fake_clock.sleeps == [1.0] * len(swipes)
    assert [m for level, m in logs] == logged
    assert engine.is_present.calls == max(0, min(retries, after if after is not None else retries) + 1)
