"""What a read tells after an action, on the simulated phone through the real adb client: actions that send
input make the next read look at the screen again, and the coordinate cache never outlives its dump."""

import threading

import pytest

SAMPLE = "com.orvanta.sample"
USERNAME = "com.orvanta.sample:id/username"
DUMP = "uiautomator dump /sdcard/view.xml"
SCROLL = "input swipe 500 750 500 300 300"


@pytest.mark.parametrize("operation, args", [
    ("press_home", ()),
    ("press_key", ("KEYCODE_HOME",)),
    ("press_back", ()),
    ("force_stop", (SAMPLE,)),
    ("clear_app_data", (SAMPLE,)),
    ("launch_app", ("com.android.chrome",)),
    ("navigate", ("https://example.test/page",)),
])
def test_a_read_after_an_action_that_leaves_the_screen_sees_it_gone(phone, sim, operation, args):
    sim.device().go_to("home")
    assert "Welcome, demo!" in phone.get_all_text()
    getattr(phone, operation)(*args)
    assert sim.device().screen != "home"
    assert "Welcome, demo!" not in phone.get_all_text()
    assert phone.find_coordinates("Welcome, demo!") is None


def test_a_read_after_typing_sees_the_typed_text(phone, sim):
    assert phone.tap(USERNAME, preferred_class="EditText")
    assert phone.get_element_text(USERNAME) in (None, "", "Username")
    phone.type_text("ada")
    assert phone.get_element_text(USERNAME) == "ada"


def test_a_read_after_a_swipe_sees_the_list_moved(phone, sim):
    sim.device().go_to("items")
    before = phone.find_coordinates("Item 8")
    phone.swipe(500, 1500, 500, 600)
    after = phone.find_coordinates("Item 8")
    assert after is not None and after[1] < before[1]
    assert sim.journal_commands().count(DUMP) == 2


def test_the_coordinate_cache_answers_only_while_its_dump_would_be_served(phone, sim, instant_pauses):
    sim.device().go_to("items")
    before = phone.find_coordinates("Item 8")
    # The list moves by a command the engine does not look at, then the dump's lifetime passes.
    phone._run_adb(["shell", "input", "swipe", "500", "1500", "500", "600", "300"])
    instant_pauses.sleep(phone.cache_ttl + 2)
    assert phone.tap("Item 8") is True
    moved = phone.find_coordinates("Item 8", force_refresh=True)
    assert moved != before
    assert sim.journal_commands()[-3] == "input tap %d %d" % moved


@pytest.mark.parametrize("row", ["Item 25", "Item 40"])
def test_scroll_to_text_looks_at_the_screen_after_each_of_its_swipes(phone, sim, logs, row):
    sim.device().go_to("items")
    assert phone.scroll_to_text(row) is True  # at the default dump lifetime
    scrolls = sim.journal_commands().count(SCROLL)
    assert ("INFO", f"Found '{row}' after {scrolls} scrolls.") in logs
    # One fresh look before the first swipe and after each one; the row is on the screen when it is found.
    assert sim.journal_commands().count(DUMP) == scrolls + 1
    assert row in sim.device().dump_xml()


def test_a_dump_taken_while_another_thread_acts_is_not_served_afterwards(phone, sim):
    # A worker's dump runs while the test's thread presses home: the dump may show the screen from before the
    # key, so the read that follows the key press looks again.
    sim.device().go_to("home")
    sim.faults.slow = {"cat": 0.5}  # the home screen is dumped, then read back slowly
    worker = threading.Thread(target=phone.get_screen_hierarchy, kwargs={"force_refresh": True})
    worker.start()
    while "cat /sdcard/view.xml" not in sim.journal_commands():
        threading.Event().wait(0.01)
    phone.press_home()
    worker.join()
    sim.faults.slow = {}
    assert "Welcome, demo!" not in phone.get_all_text()
