"""Mobile end to end: the real executor, engine and adb client against the simulated phone."""

import pytest

from orvanta.api.mobile import Mobile
from orvanta.errors import DeviceUnreachableError

SAMPLE = "com.orvanta.sample"


@pytest.fixture
def device_mobile(project_dir, sim, monkeypatch):
    # The engine's fixed pauses (menus opening, retries) are not waited for: the simulated phone is instant.
    monkeypatch.setattr("time.sleep", lambda seconds: None)
    return Mobile()


def screen_texts(sim):
    return sim.device().dump_xml()


def test_launch_fill_the_login_form_and_tap_login_lands_on_home(device_mobile, sim):
    device = sim.device()
    device_mobile.press_home()
    device_mobile.execute()
    assert device.foreground_package != SAMPLE

    result = (device_mobile.launch_app(SAMPLE)
              .fill("Username", "alice")
              .fill("Password", "s3cret pass")
              .tap("Login"))
    assert result is device_mobile
    assert device.screen == "launcher"  # nothing ran yet: the queue waits for a flush
    device_mobile.execute()

    assert device.foreground_package == SAMPLE
    assert device.screen == "home"
    assert "Welcome, alice!" in screen_texts(sim)
    assert device_mobile._context.commands == []


def test_a_check_after_a_key_press_sees_the_screen_the_key_left(device_mobile, sim):
    sim.device().go_to("home")
    device_mobile.verify_text("Welcome, demo!")
    device_mobile.press_home()
    with pytest.raises(AssertionError, match="Welcome, demo!"):
        device_mobile.verify_text("Welcome, demo!")
    assert device_mobile.is_visible("Welcome, demo!") is False


@pytest.mark.parametrize("text", ["100%s done", "ada"])
def test_a_check_after_typing_sees_the_typed_text(device_mobile, sim, text):
    assert device_mobile.has_text(text) is False
    device_mobile.fill("Username", text)
    device_mobile.verify_text(text)
    assert sim.device().field("username") == text


def test_relational_fill_and_tap_reach_the_fields_below_their_anchors(device_mobile, sim):
    (device_mobile.below("Sign in to continue").input().fill("bob")
     .below("Username").input().fill("pw")
     .below("Remember me").text("Login").tap())
    device_mobile.execute()

    assert sim.device().screen == "home"
    assert "Welcome, bob!" in screen_texts(sim)


def test_toggles_set_and_read_their_state_through_the_engine(device_mobile, sim):
    sim.device().go_to("settings")

    notifications = device_mobile.checkbox("Enable notifications")
    assert notifications.is_checked() is True
    notifications.uncheck()
    assert notifications.is_checked() is False
    notifications.uncheck().checkbox("Dark mode").check()
    assert device_mobile.checkbox("Dark mode").is_checked() is True
    assert notifications.is_checked() is False

    assert device_mobile.radio("Large").is_checked() is False
    device_mobile.radio("Large").tap()
    assert device_mobile.radio("Large").is_checked() is True
    assert device_mobile.radio("Medium").is_checked() is False


@pytest.mark.parametrize(
    "choice, language", [({"option": "Deutsch"}, "Deutsch"), ({"index": 3}, "Espa\u00f1ol")], ids=["option", "index"])
def test_dropdown_selects_an_option_by_text_or_index(device_mobile, sim, choice, language):
    sim.device().go_to("settings")
    device_mobile.dropdown("language_spinner").select(**choice)
    device_mobile.execute()

    xml = screen_texts(sim)
    assert f'text="{language}"' in xml and 'text="English"' not in xml


def test_signature_is_drawn_on_the_targeted_pad(device_mobile, sim):
    sim.device().go_to("signature")
    assert "Strokes: 0" in screen_texts(sim)

    device_mobile.signature.on("Signature pad").draw()
    device_mobile.execute()

    assert "Strokes: 0" not in screen_texts(sim)
    assert device_mobile.below("Sign below").text("Strokes").get_text().startswith("Strokes: ")


@pytest.mark.parametrize("queue, error, never", [
    # A NUL would cut the adb argument, and the device shell would pair the quote with the next argument.
    (lambda m: m.grant_permissions(SAMPLE + "\0", ["; touch /sdcard/x #"]), ValueError, "pm grant"),
    (lambda m: m.fill("Username", "alice\0"), ValueError, "input text"),
    # A lone surrogate has no UTF-8 form.
    (lambda m: m.fill("Username", "al\udc80ice"), UnicodeEncodeError, "input text"),
    (lambda m: m.tap("Log\udc80in"), UnicodeEncodeError, "input tap"),
    (lambda m: m.launch_app(SAMPLE + "\udc80"), UnicodeEncodeError, "monkey"),
    (lambda m: m.press_key("KEYCODE_\udc80"), UnicodeEncodeError, "keyevent"),
])
def test_a_value_adb_cannot_carry_is_refused_before_it_reaches_the_device(device_mobile, sim, queue, error, never):
    queue(device_mobile)
    with pytest.raises(error, match="embedded null byte" if error is ValueError else "surrogates not allowed"):
        device_mobile.execute()
    assert not [command for command in sim.journal_commands() if never in command]
    assert sim.device().read_file("/sdcard/x") is None
    assert sim.device().field("username") == ""


def test_a_flow_on_an_offline_phone_fails_at_its_first_step(device_mobile, sim, logs):
    sim.faults.offline = True
    device_mobile.tap("Login").fill("Username", "ada").swipe(500, 1500, 500, 500)
    with pytest.raises(DeviceUnreachableError, match="^Device emulator-5554 is offline: `adb -s emulator-5554 "):
        device_mobile.execute()
    assert not [message for _, message in logs if message.startswith(("Tapped on", "Typing"))]


def test_a_flow_stops_at_the_step_that_meets_the_unplugged_phone(device_mobile, sim):
    sim.faults.unplug_on = "input text"  # the cable goes as the typing starts
    device_mobile.fill("Username", "ada").swipe(500, 1500, 500, 500).tap("Login").press_back()
    with pytest.raises(DeviceUnreachableError, match="not attached .* `adb -s emulator-5554 shell input swipe "):
        device_mobile.execute()
    assert [c.split()[:2] for c in sim.journal_commands()][-2:] == [["input", "tap"], ["input", "text"]]


@pytest.mark.parametrize("queue, words", [
    (lambda m, tmp: m.install_app("/missing.apk"), "cannot stat '/missing.apk': No such file or directory"),
    (lambda m, tmp: m.install_app(str(tmp / "not_an.apk")), "Failure [INSTALL_PARSE_FAILED_NOT_APK: "),
    (lambda m, tmp: m.uninstall_app("com.absent.app"), "Failure [DELETE_FAILED_INTERNAL_ERROR]"),
    (lambda m, tmp: m.execute_adb("pull", "/sdcard/missing.txt", str(tmp / "copy.txt")),
     "failed to stat remote object '/sdcard/missing.txt'"),
    (lambda m, tmp: m.execute_adb("push", str(tmp / "missing.txt"), "/sdcard/copy.txt"), "cannot stat"),
], ids=["missing apk", "not an apk", "absent package", "pull", "push"])
def test_a_step_whose_adb_job_failed_fails_in_adbs_words(device_mobile, sim, tmp_path, queue, words):
    from orvanta.errors import AdbCommandError

    (tmp_path / "not_an.apk").write_text("not a zip")
    queue(device_mobile, tmp_path)
    device_mobile.press_back()
    with pytest.raises(AdbCommandError) as failure:
        device_mobile.execute()
    assert str(failure.value).startswith("`adb -s emulator-5554 ")
    assert words in str(failure.value) and failure.value.returncode != 0
    assert "input keyevent 4" not in sim.journal_commands()  # the flow stops at the failed step


def test_steps_whose_adb_job_succeeds_pass(device_mobile, sim, tmp_path):
    from devicesim.device import make_apk

    apk = make_apk(str(tmp_path / "extra.apk"), "com.example.extra")
    (tmp_path / "note.txt").write_text("hello")
    (device_mobile.install_app(apk)
     .execute_adb("push", str(tmp_path / "note.txt"), "/sdcard/note.txt")
     .execute_adb("pull", "/sdcard/note.txt", str(tmp_path / "back.txt"))
     .uninstall_app("com.example.extra"))
    device_mobile.execute()
    assert (tmp_path / "back.txt").read_text() == "hello"
    assert "com.example.extra" not in sim.device().packages
