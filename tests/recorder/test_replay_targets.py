"""What is picked is what is acted on and recorded: on the simulated phone through the real adb client, the live
action goes to the picked element, and the recorded line, replayed by the engine on the same screen, reaches it
too, for repeated rows, XPath rows and elements that no locator names alone."""

import os
import subprocess
import sys

import pytest

from devicesim.apps import SAMPLE
from test_actions_device import Phone, by_text


@pytest.fixture
def phone(sim_window, sim):
    return Phone(sim_window, sim)


def inside(bounds, tap):
    x, y = map(int, tap.split()[-2:])
    x1, y1, x2, y2 = bounds
    return x1 <= x <= x2 and y1 <= y <= y2


def choose(phone, element):
    """Picks `element` as a user does: a click on the screenshot, then its entry in the candidate list."""
    window = phone.window
    x1, y1, x2, y2 = element["bounds"]
    phone.driver.click(window.canvas, int((x1 + x2) / 2 / window.scale_x), int((y1 + y2) / 2 / window.scale_y))
    row = next(i for i, candidate in enumerate(window.clicked_matches) if candidate is element)
    window.list_elements.selection_clear(0, "end")
    window.list_elements.selection_set(row)
    window.on_element_selected(None)
    assert window.selected_element is element


def add_button_of(window, item):
    """The "Add" button in the row of "Item <item>"."""
    title = next(el for el in window.elements if el["text"] == f"Item {item}")
    row = window.get_parent_element(title)
    return next(el for el in window.get_children_elements(row) if el["text"] == "Add"), row


def test_add_of_repeated_rows_taps_that_row_live_and_under_pytest(phone, project_dir):
    window, device = phone.window, phone.device
    phone.go_to("items")
    rows = {}
    for item in (1, 3, 7, 9):
        add, row = add_button_of(window, item)
        rows[item] = row["bounds"]
        choose(phone, add)
        phone.sim.clear_journal()
        phone.press(window.btn_tap)
        phone.settle()
        [tap] = phone.journal("input tap")
        assert inside(rows[item], tap), (item, tap)
    assert device.app_data[SAMPLE]["cart"] == {1, 3, 7, 9}
    lines = phone.lines()
    assert len(set(lines)) == 4, lines  # one line for each row, none the same
    assert 'mobile.element("Item 9").sibling(2).tap()' in lines

    # The saved script under pytest adds exactly the same items, tapping inside the same rows.
    window.save_recorded_file()
    device.app_data[SAMPLE]["cart"] = set()
    device.go_to("items")
    phone.sim.clear_journal()
    run = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "recorded_test.py"],
                         cwd=project_dir, env=dict(os.environ), capture_output=True, text=True, timeout=180)
    assert run.returncode == 0, run.stdout + run.stderr
    assert device.app_data[SAMPLE]["cart"] == {1, 3, 7, 9}
    taps = phone.journal("input tap")
    assert [inside(rows[item], tap) for item, tap in zip((1, 3, 7, 9), taps)] == [True] * 4


def test_xpath_row_records_a_path_locator_that_finds_the_element(phone):
    window, device = phone.window, phone.device
    phone.capture()
    phone.pick(by_text("Login"), "XPath")
    phone.press(window.btn_tap)
    phone.settle()
    assert phone.lines() == ["mobile.tap(\"xpath=//Button[@text='Login']\")"]
    assert device.foreground().state.get("error") == "Username and password are required"


def test_a_row_that_finds_nothing_gives_way_to_one_that_finds_the_picked(phone):
    window, device = phone.window, phone.device
    phone.capture()
    # The engine's path search knows a field's class only by a name it recognises: this XPath finds nothing.
    phone.pick(lambda el: el["resource-id"].endswith(":id/password"), "XPath")
    phone.press(window.btn_tap)
    phone.settle()
    assert phone.lines() == ['mobile.tap("Password")']
    assert device.foreground().focus == "password"
    assert 'the line uses "Password", which finds the picked one' in window.output_console.get("1.0", "end")


SCREENS = ["login", "home", "items", "settings", "signature", "camera", "dialog", "language_picker"]


@pytest.mark.parametrize("screen", SCREENS)
def test_the_recorded_line_of_every_element_reaches_it(phone, screen):
    """Every element of a sample screen, picked: its recorded line, replayed by the Mobile API on the same screen,
    touches a point inside the element's bounds (the element handle records the line without acting)."""
    window = phone.window
    phone.go_to(screen)
    engine = window.mobile._executor.adb
    misses = []
    for element in list(window.elements):
        x1, y1, x2, y2 = element["bounds"]
        if x2 <= x1 or y2 <= y1:
            continue  # nothing to click on the screenshot
        choose(phone, element)
        window.action_get_element()
        line = phone.lines()[-1]
        context = {"mobile": window.mobile}
        exec(line, context)
        point = engine.find_coordinates(context["element"].target, force_refresh=True)
        if point is None or not (x1 <= point[0] <= x2 and y1 <= point[1] <= y2):
            misses.append((element["class"], element["text"], element["bounds"], line, point))
    assert misses == []
