"""Text input and form controls end to end: the real adb client and the simulated phone."""

import pytest

USERNAME = "com.orvanta.sample:id/username"


@pytest.mark.parametrize(
    "text",
    [
        "alice",
        "a b  c",
        "O'Brien",
        'say "hi"',
        "a;b&c",
        "$(reboot) `id` $HOME",
        "x | cat > /sdcard/owned",
        "back\\slash 100% *.png ~",
        "",
        "100%s done",
        "%start",
        "ends with %",
        "%%s",
        "%s",
        "% s %%s%",
    ],
)
def test_typed_text_arrives_literally_in_the_focused_field(phone, sim, text):
    assert phone.tap(USERNAME, preferred_class="EditText")
    phone.type_text(text)
    assert sim.device().focused_text() == text
    assert sim.device().read_file("/sdcard/owned") is None


def test_password_is_typed_but_not_logged(phone, sim, logs):
    assert phone.tap("Password", preferred_class="EditText")
    phone.type_text("s3cret!")
    assert sim.device().field("password") == "s3cret!"
    assert ("INFO", "Typing: *******") in logs
    assert not any("s3cret" in message for _, message in logs)


def test_clear_text_empties_the_field(phone, sim):
    assert phone.tap(USERNAME, preferred_class="EditText")
    phone.type_text("someone@example.com")
    phone.invalidate_hierarchy_cache()
    assert phone.clear_text(USERNAME) is True
    assert sim.device().field("username") == ""


def test_login_form_and_keys(phone, sim):
    phone.tap(USERNAME, preferred_class="EditText")
    phone.type_text("demo")
    phone.press_key(66)  # enter moves on to the password field
    phone.type_text("pw")
    assert (sim.device().field("username"), sim.device().field("password")) == ("demo", "pw")
    phone.press_key("KEYCODE_ENTER")  # and submits
    assert sim.device().screen == "home"
    phone.press_back()
    phone.press_home()
    assert sim.device().foreground_package == "com.android.launcher3"


def test_form_controls_on_the_settings_screen(phone, sim):
    sim.device().go_to("settings")
    assert phone.set_checked("Enable notifications", False) is True  # checked at first: tapped
    phone.invalidate_hierarchy_cache()
    assert phone.is_checked("Enable notifications") is False
    assert phone.set_checked("Enable notifications", False) is True  # already so: no tap
    phone.invalidate_hierarchy_cache()
    assert phone.is_checked("Enable notifications") is False

    assert phone.select_option("com.orvanta.sample:id/language_spinner", option_text="Deutsch") is True
    phone.invalidate_hierarchy_cache()
    assert phone.get_element_text("com.orvanta.sample:id/language_spinner") == "Deutsch"
    assert 1.5 in phone.pauses

    assert phone.select_option("com.orvanta.sample:id/language_spinner", index=99) is False


@pytest.mark.parametrize("target", ["com.orvanta.sample:id/language_spinner", "English"])
def test_an_option_chosen_by_index_closes_the_picker_for_the_engine_too(phone, sim, target):
    """The picker closes on the option's tap, on the phone and in the engine's view: the next readings, made
    within the dump cache's lifetime, see the settings screen again, not the options of a picker now gone."""
    sim.device().go_to("settings")
    assert phone.select_option(target, index=2) is True
    assert sim.device().foreground().overlay is None
    chosen = sim.device().app_data["com.orvanta.sample"]["language"]
    assert chosen == ("Fran\u00e7ais" if target != "English" else "Espa\u00f1ol")  # the label is no candidate
    assert phone.is_present("Dark mode") is True
    assert phone.get_element_text("com.orvanta.sample:id/language_spinner") == chosen
