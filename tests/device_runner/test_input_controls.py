"""Text input, keys and form controls against a scripted adb runner (the `engine` fixture)."""

import pytest

HEAD = "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?><hierarchy rotation=\"0\">"

FORM = HEAD + (
    '<node text="Name" resource-id="app:id/name" class="android.widget.EditText" focused="true"'
    ' bounds="[40,300][1040,400]" />'
    '<node text="" resource-id="app:id/pin" class="android.widget.EditText" password="true"'
    ' bounds="[40,500][1040,600]" />'
    '<node text="Remember me" resource-id="app:id/remember" class="android.widget.CheckBox" checked="false"'
    ' clickable="true" bounds="[40,700][1040,800]" />'
    '<node text="Notify" resource-id="app:id/notify" class="android.widget.Switch" checked="true"'
    ' clickable="true" bounds="[40,900][1040,1000]" />'
    "</hierarchy>"
)

TAP = ["shell", "input", "tap"]


def test_keys(engine, logs):
    engine.adb.xml = FORM
    engine.hide_keyboard()
    engine.press_back()
    engine.press_home()
    engine.press_key(66)
    engine.press_key("KEYCODE_ENTER")
    engine.press_key(key_code=None)  # passed on in its text form
    assert engine.adb.commands == [
        ["shell", "input", "keyevent", k] for k in ["111", "4", "3", "66", "KEYCODE_ENTER", "None"]
    ]
    assert logs == [
        ("INFO", "Hiding keyboard"),
        ("INFO", "Pressing Home button"),
        ("INFO", "Pressing key: 66"),
        ("INFO", "Pressing key: KEYCODE_ENTER"),
        ("INFO", "Pressing key: None"),
    ]


def test_key_name_from_outside_is_one_literal_word_for_the_device_shell(engine):
    engine.press_key("66; reboot")
    assert engine.adb.commands == [["shell", "input", "keyevent", "'66; reboot'"]]


@pytest.mark.parametrize(
    "text, sent",
    [
        ("hello", "hello"),
        ("a b  c", "a%sb%s%sc"),
        ("", "''"),
        ("100%", "100%"),
        ("O'Brien", "'O'\\''Brien'"),
        ("a;b&c", "'a;b&c'"),
        ("x $(reboot) `id`", "'x%s$(reboot)%s`id`'"),
        ('say "hi"', "'say%s\"hi\"'"),
    ],
)
def test_type_text_sends_the_text_as_one_quoted_word_with_blanks_as_percent_s(engine, logs, text, sent):
    assert engine.type_text(text) is None
    assert engine.adb.commands == [["shell", "input", "text", sent]]
    assert logs == [("INFO", f"Typing: {text}")]


def test_type_text_into_the_focused_password_field_logs_stars(engine, logs):
    engine.adb.xml = FORM.replace('focused="true"', "").replace('password="true"', 'password="true" focused="true"')
    engine.get_screen_hierarchy()
    engine.type_text("s3cret pw")
    assert logs[-1] == ("INFO", "Typing: *********")
    assert engine.adb.commands == [["shell", "input", "text", "s3cret%spw"]]


def test_type_text_after_looking_up_a_password_field_logs_stars(engine, logs):
    # The held dump still shows the name field focused: the password field is known from the lookup.
    engine.adb.xml = FORM
    assert engine.tap("app:id/pin", preferred_class="EditText")
    engine.type_text("1234")
    assert logs[-1] == ("INFO", "Typing: ****")


def test_type_text_after_a_relational_lookup_of_a_password_field_logs_stars(engine, logs):
    engine.adb.xml = FORM
    assert engine.find_relative_element("app:id/name", "below") == (540, 550)
    engine.type_text("1234")
    assert logs[-1] == ("INFO", "Typing: ****")


def test_type_text_into_an_ordinary_field_logs_the_text(engine, logs):
    engine.adb.xml = FORM
    assert engine.tap("app:id/name", preferred_class="EditText")
    engine.type_text("Ann")
    assert logs[-1] == ("INFO", "Typing: Ann")


CLEAR_START = [
    ["shell", "input", "keyevent", "123"],
    ["shell", "input", "keyevent", "--meta", "4096", "29"],
    ["shell", "input", "keyevent", "67"],
]


@pytest.mark.parametrize(
    "field_text, deletes",
    [
        ("", 50),
        ("abc", 30),
        ("x" * 15, 30),
        ("x" * 16, 31),
        ("x" * 20, 35),
        ("x" * 85, 100),
        ("x" * 200, 100),
        ("\u00e9" * 20, 35),  # characters, not bytes
    ],
)
def test_clear_text_budget_follows_the_fields_text(engine, fake_clock, field_text, deletes):
    engine.adb.xml = FORM.replace('text="Name"', f'text="{field_text}"')
    assert engine.clear_text("app:id/name") is True
    tap, *runs = engine.adb.commands
    assert tap == TAP + ["540", "350"]
    assert runs == CLEAR_START + [["shell", "input", "keyevent"] + ["67"] * deletes]
    assert fake_clock.sleeps == [0.15]


@pytest.mark.parametrize("target", [None, ""])
def test_clear_text_without_target_clears_the_focused_field(engine, fake_clock, logs, target):
    engine.adb.xml = FORM
    assert engine.clear_text(target) is True
    assert engine.adb.commands == CLEAR_START + [["shell", "input", "keyevent"] + ["67"] * 50]
    assert engine.adb.dumps == 0 and fake_clock.sleeps == []
    assert logs == [("INFO", "Clearing text from target: focused element")]


def test_clear_text_on_a_missing_field_makes_no_tap_and_no_pause(engine, fake_clock):
    engine.adb.xml = FORM
    assert engine.clear_text("Nowhere") is True
    assert engine.adb.commands == CLEAR_START + [["shell", "input", "keyevent"] + ["67"] * 50]
    assert fake_clock.sleeps == []


def test_show_keyboard_taps_the_focused_element(engine, logs):
    engine.adb.xml = FORM
    engine.show_keyboard()
    assert engine.adb.commands == [TAP + ["540", "350"]]
    engine.adb.xml = FORM.replace('focused="true"', "")
    engine.invalidate_hierarchy_cache()
    engine.show_keyboard()
    assert len(engine.adb.commands) == 1
    assert logs[-1] == ("WARNING", "No focused element found to show keyboard.")


@pytest.mark.parametrize(
    "target, wanted, tapped, message",
    [
        ("Remember me", True, True, "Changing state of 'Remember me' to True"),
        ("Remember me", False, False, "'Remember me' is already False. Skipping tap."),
        ("Notify", False, True, "Changing state of 'Notify' to False"),
        ("Notify", True, False, "'Notify' is already True. Skipping tap."),
        ("Absent", False, False, "'Absent' is already False. Skipping tap."),
        ("Remember me", None, True, "Changing state of 'Remember me' to None"),  # plain inequality
    ],
)
def test_set_checked_taps_only_when_the_state_differs(engine, logs, target, wanted, tapped, message):
    engine.adb.xml = FORM
    assert engine.set_checked(target, wanted) is True
    assert ("INFO", message) in logs
    assert (engine.adb.commands[:1] == [TAP + ["540", "750" if target == "Remember me" else "950"]]) is tapped


def test_set_checked_on_a_missing_element_asked_to_check_returns_the_failed_tap(engine):
    engine.adb.xml = FORM
    assert engine.set_checked("Absent", True) is False
    assert not any(c[:3] == TAP for c in engine.adb.commands)


DROPDOWN = HEAD + (
    '<node text="Language" resource-id="app:id/language" class="android.widget.Spinner" clickable="true"'
    ' bounds="[40,300][1040,400]" />'
    "</hierarchy>"
)
OPTIONS = HEAD + (
    '<node text="Language" resource-id="app:id/language" class="android.widget.Spinner" clickable="true"'
    ' bounds="[40,300][1040,400]" />'
    '<node text="Choose one" class="android.widget.TextView" bounds="[40,450][1040,500]" />'
    '<node text="English" class="android.widget.CheckedTextView" clickable="true" bounds="[40,500][1040,600]" />'
    '<node text="" class="android.widget.CheckedTextView" clickable="true" bounds="[40,600][1040,700]" />'
    '<node text="Deutsch" class="android.widget.CheckedTextView" clickable="true" bounds="[40,700][1040,800]" />'
    '<node text="Fran\u00e7ais" class="android.widget.CheckedTextView" clickable="true"'
    ' bounds="[40,800][1040,900]" />'
    "</hierarchy>"
)


@pytest.fixture
def dropdown(engine):
    """The spinner opens its option list when tapped."""
    engine.adb.xml = DROPDOWN

    def on_command(args):
        if args == TAP + ["540", "350"]:
            engine.adb.xml = OPTIONS

    engine.adb.on_command = on_command
    return engine


@pytest.mark.parametrize(
    "target, option, index, tapped_y, message",
    [
        ("Language", "Deutsch", None, "750", "Selecting option by text: Deutsch"),
        ("Language", "Deutsch", 0, "750", "Selecting option by text: Deutsch"),
        ("Language", "", 0, "550", "Tapping index 0: 'English' at (540, 550)"),
        ("Language", None, 2, "850", "Tapping index 2: 'Fran\u00e7ais' at (540, 850)"),
        # Named by its id, the dropdown's own label is one of the candidates.
        ("app:id/language", None, 0, "350", "Tapping index 0: 'Language' at (540, 350)"),
    ],
)
def test_select_option(dropdown, fake_clock, logs, target, option, index, tapped_y, message):
    assert dropdown.select_option(target, option_text=option, index=index) is True
    assert dropdown.adb.commands[-1] == TAP + ["540", tapped_y]
    assert ("INFO", message) in logs
    assert 1.5 in fake_clock.sleeps


@pytest.mark.parametrize("index, count", [(-1, 3), (3, 3)])
def test_select_option_index_out_of_range_warns(dropdown, logs, index, count):
    assert dropdown.select_option("Language", index=index) is False
    assert logs[-1] == ("WARNING", f"Index {index} out of range (found {count} candidates)")
    assert dropdown.adb.commands == [TAP + ["540", "350"]]


def test_select_option_without_option_or_index_only_opens_the_dropdown(dropdown, logs):
    assert dropdown.select_option("Language") is False
    assert dropdown.adb.commands == [TAP + ["540", "350"]]
    assert logs[-1] == ("INFO", "Tapped on 'Language'")


def test_select_option_stops_when_the_dropdown_is_missing(engine, fake_clock):
    engine.adb.xml = FORM
    assert engine.select_option("Colour", option_text="Red") is False
    assert 1.5 not in fake_clock.sleeps
    assert not any(c[:3] == TAP for c in engine.adb.commands)
