"""Queries, checks and reports end to end: the real engine and adb client against the simulated phone."""

import re

import pytest

LOGIN_TEXTS = ["Login", "Orvanta Sample", "Orvanta logo", "Password", "Remember me", "Sign in to continue",
               "Username"]


@pytest.fixture
def phone(sim, project_dir):
    """A Mobile on the simulated phone (login screen in front) whose every read dumps the screen afresh."""
    from orvanta.api.mobile import Mobile

    mobile = Mobile()
    mobile._executor.adb.cache_ttl = 0
    return mobile


def test_reads_of_the_login_screen(phone):
    assert phone.current_screen_name == "com.orvanta.sample.ui.LoginActivity"
    assert phone.get_all_texts_displayed() == phone.get_screen_text() == LOGIN_TEXTS
    assert phone.get_text("com.orvanta.sample:id/subtitle") == "Sign in to continue"
    assert phone.get_text("No such element") is None
    assert phone.get_all_text("No such element") == ""
    assert phone.find_text("SIGN IN") and not phone.find_text("Welcome")
    assert phone.enabled("Login") is True
    assert phone.get_element_attributes("Login")["class"] == "android.widget.Button"
    assert phone.get_current_app() == {"package": "com.orvanta.sample",
                                       "activity": "com.orvanta.sample.ui.LoginActivity"}


def test_verifications_after_a_queued_login(sim, phone):
    phone.fill("Username", "ada").fill("Password", "s3cret").tap("Login")

    assert phone.verify_text("Welcome, ada!") is phone
    assert sim.device().screen == "home"
    assert phone.current_screen_name == "com.orvanta.sample.ui.HomeActivity"
    assert phone.get_all_text("com.orvanta.sample:id/welcome_text") == "Welcome, ada!"
    phone.verify_contains_text("WELCOME, ada").verify_element_present("Logout")
    phone.verify_element_not_present("Sign in to continue")
    assert phone.is_gone("Username") and phone.has_text("items")

    with pytest.raises(AssertionError, match=r"^Verification failed: Exact text 'Welcome' not found on screen\.$"):
        phone.verify_text("Welcome")
    with pytest.raises(AssertionError, match=r"^Verification failed: Element 'Logout' is present, but should not be\.$"):
        phone.verify_element_not_present("Logout")


def test_checked_state_follows_a_queued_tap(phone):
    assert phone.is_checked("Remember me") is False

    phone.tap("Remember me")

    assert phone.is_checked("Remember me") is True


def test_inspect_lists_the_login_form(phone, capsys):
    phone.inspect()

    lines = capsys.readouterr().out.splitlines()
    assert lines[:3] == ["", "--- UI Inspector ---",
                         "💡 TIP: Refer to DOCS.md for POM and advanced interaction examples."]
    assert re.fullmatch(r"\[\d+\] BUTTON: text='Login', desc='', id='com.orvanta.sample:id/login_button', "
                        r"bounds='\(60, 1320, 1020, 1460\)', class='Button'", lines[-1])
    assert any(re.fullmatch(r"\[\d+\] INPUT: text='Password', .*class='EditText'", line) for line in lines)


def test_diagnose_reports_the_phone_and_the_app_in_front(sim, phone, capsys):
    phone.diagnose()

    lines = capsys.readouterr().out.splitlines()
    assert lines[:2] == ["", "--- Orvanta Diagnostic Report ---"]
    assert re.fullmatch(r"DEVICE: \S.* \(Android \S+\)", lines[2])
    assert lines[3] == f"SERIAL: {sim.serial}"
    assert re.fullmatch(r"SCREEN: \d+x\d+ \(\d+\)", lines[4])
    assert lines[5] == "FOCUS:  com.orvanta.sample / com.orvanta.sample.ui.LoginActivity"
    assert re.fullmatch(r"STATS:  Memory: \d+\.\d+ MB \| CPU: \d+%", lines[6])
    assert lines[7:] == ["-" * 35]
