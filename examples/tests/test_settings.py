"""The settings screen: check boxes, switches, a dropdown, a text field and device facts."""

import pytest

SPINNER = "com.orvanta.sample:id/language_spinner"


@pytest.fixture
def settings(signed_in):
    signed_in.tap("Settings")
    signed_in.verify_text("Dark mode", timeout=10)
    return signed_in


def test_toggles_follow_check_and_uncheck(settings):
    notifications = settings.checkbox("Enable notifications")
    assert notifications.is_checked()

    notifications.uncheck()
    settings.radio("Large").tap()
    settings.checkbox("Dark mode").check()

    assert settings.is_checked("Dark mode", timeout=5)
    assert not notifications.is_checked()
    assert settings.radio("Large").is_checked()
    settings.screenshot("settings_dark_mode")


def test_choose_a_language_from_the_dropdown(settings):
    assert settings.element(SPINNER).get_all_text() == "English"

    settings.dropdown(SPINNER).select("Deutsch")

    assert settings.element(SPINNER).child(0).get_text() == "Deutsch"


def test_read_element_attributes(settings):
    delete = settings.element("Delete account")
    assert not delete.enabled()
    assert delete.get_attribute("enabled") is False
    assert delete.get_attribute("clickable") is False

    notes = settings.input("com.orvanta.sample:id/notes_et")
    assert notes.get_attribute("class") == "android.widget.EditText"
    notes.fill("Bring the charger")
    # Typing leaves the held screen dump in place: wait until the screen shows the text, then read it.
    settings.verify_text("Bring the charger", timeout=5)
    assert notes.get_text() == "Bring the charger"


def test_device_facts(settings):
    info = settings.get_device_info()
    assert info["serial"] and info["model"] and info["os_version"]
    assert settings.get_current_app()["package"] == "com.orvanta.sample"
    assert settings.get_performance()["memory_mb"] > 0
    settings.diagnose()
