"""The engine core end to end: the real adb client and the simulated phone."""

import threading
import time

import pytest

from orvanta.runtime.device_runner import ADBRuntime

DUMP = "uiautomator dump /sdcard/view.xml"
CAT = "cat /sdcard/view.xml"
SCROLL = "input swipe 500 750 500 300 300"


def test_tap_login_moves_the_app_to_its_home_screen(phone, sim, logs):
    sim.device().foreground().fields.update(username="demo", password="pw")
    assert phone.tap("Login") is True
    assert sim.device().screen == "home"
    commands = sim.journal_commands()
    assert commands[:2] == [DUMP, CAT] and commands[2].startswith("input tap ")
    assert ("INFO", "Tapped on 'Login'") in logs
    # The screen is marked changed: the next reading shows the home screen.
    assert "Welcome, demo!" in phone.get_all_text()


def test_tap_on_an_input_field_keeps_the_held_dump(phone, sim):
    assert phone.tap("com.orvanta.sample:id/username") is True
    held = phone._cached_xml
    assert phone._screen_mutated is False and held
    assert phone.tap("Login") is True
    assert sim.journal_commands().count(DUMP) == 1


def test_readings_within_the_cache_lifetime_make_one_dump(phone, sim):
    phone.get_screen_hierarchy()
    phone.get_all_elements()
    phone.get_all_text()
    assert phone.find_coordinates("Login") is not None
    assert sim.journal_commands() == [DUMP, CAT]
    phone.get_screen_hierarchy(force_refresh=True)
    phone.invalidate_hierarchy_cache()
    phone.get_all_text()
    assert sim.journal_commands() == [DUMP, CAT] * 3


def test_a_bounds_locator_with_four_numbers_runs_no_adb_command(phone, sim):
    assert phone.find_coordinates("bounds=0,210,1080,384") == (540, 297)
    assert sim.journal == []


def test_a_failed_dump_is_not_served_as_the_current_screen(phone, sim, logs):
    assert "Login" in phone.get_all_text()  # the login screen's dump stays on the device
    sim.device().go_to("home")
    sim.faults.dump_fails = True
    phone.invalidate_hierarchy_cache()
    assert phone.get_screen_hierarchy() == ""
    assert phone.find_coordinates("Login") is None
    assert phone.tap("Login", scroll_retry=1) is False
    assert CAT not in sim.journal_commands()[2:]
    assert ("WARNING", "UI hierarchy dump failed: ERROR: could not get idle state.") in logs


def test_tap_that_never_finds_its_target(phone, sim, logs):
    phone.cache_ttl = 0.0  # every lookup dumps, as when each takes longer than the lifetime
    assert phone.tap("Nope") is False
    assert sim.journal_commands() == [DUMP, CAT, DUMP, CAT, SCROLL, DUMP, CAT, SCROLL, DUMP, CAT, SCROLL,
                                      DUMP, CAT, SCROLL, DUMP, CAT]
    assert phone.pauses == [0.35, 1.0, 1.0, 1.0, 1.0]
    assert [entry for entry in logs if entry[0] != "DEBUG"] == [
        ("INFO", "'Nope' not found. Auto-scrolling... (Attempt 1)"), ("INFO", "Executing swipe down gesture..."),
        ("INFO", "'Nope' not found. Auto-scrolling... (Attempt 2)"), ("INFO", "Executing swipe down gesture..."),
        ("INFO", "'Nope' not found. Auto-scrolling... (Attempt 3)"), ("INFO", "Executing swipe down gesture..."),
        ("INFO", "'Nope' not found. Auto-scrolling... (Attempt 4)"), ("INFO", "Executing swipe down gesture..."),
        ("WARNING", "Could not find 'Nope' after 5 scrolls."),
    ]


def test_tap_scrolls_the_list_until_the_row_shows(phone, sim):
    sim.device().go_to("items")
    phone.cache_ttl = 0.0
    assert phone.tap("Item 38", scroll_retry=10) is True
    assert sim.journal_commands().count(SCROLL) >= 1


@pytest.mark.parametrize("operation, args, command", [
    ("swipe", (100, 1500, 100, 500), "input swipe 100 1500 100 500 300"),
    ("flick", (100, 1500, 100, 500), "input swipe 100 1500 100 500 100"),
    ("swipe", ("1;reboot", 2, 3, 4), "input swipe '1;reboot' 2 3 4 300"),
])
def test_gestures_reach_the_device_as_one_command_line(phone, sim, operation, args, command):
    getattr(phone, operation)(*args)
    assert sim.journal_commands()[-1] == command


def test_threads_share_one_engine_on_the_phone(sim, tmp_path, monkeypatch):
    monkeypatch.setattr(time, "sleep", lambda seconds: None)
    engine = ADBRuntime(serial=sim.serial, log_path=str(tmp_path / "logs"))
    engine.cache_ttl = 0.05
    failures = []

    def worker(index):
        try:
            for _ in range(6):
                assert engine.tap("com.orvanta.sample:id/username") is True
                assert "Login" in engine.get_all_text()
                engine.invalidate_hierarchy_cache()
                assert engine.find_coordinates("Remember me") is not None
        except Exception as error:  # noqa: BLE001 - reported below
            failures.append(error)

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    assert sim.device().screen == "login"


def test_scroll_to_text_scrolls_the_list_until_the_row_is_present(phone, sim, logs):
    sim.device().go_to("items")
    phone.cache_ttl = 0.0  # the one-second pause after each scroll outlives a real dump's lifetime
    assert phone.scroll_to_text("Item 38") is True
    scrolls = sim.journal_commands().count(SCROLL)
    assert scrolls >= 1 and ("INFO", f"Found 'Item 38' after {scrolls} scrolls.") in logs
