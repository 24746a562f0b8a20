"""The picture, the element list and the navigation buttons of the Studio describe the same screen, on the
simulated phone through the real adb client and the window's main loop."""

import pytest

from studio_fakes import StudioOnPhone


@pytest.fixture
def phone(sim_window, sim, tk_env):
    return StudioOnPhone(sim_window, sim, tk_env.dialogs)


def by_id(short_id):
    return lambda el: el["resource-id"].endswith(":id/" + short_id)


def press_back_button(phone):
    phone.window.action_back()


def fill_username(phone):
    phone.pick(by_id("username"))
    phone.dialogs.answer("askstring", "alice")
    phone.window.action_fill()


def step_over_back(phone):
    window = phone.window
    window.record_log.delete("1.0", "end")
    window.record_log.insert("1.0", "mobile.press_back()\n")
    window.set_pointer(1)
    window.run_step()


# The engine keeps its last dump for 3 seconds and none of these marks it stale: the element list after each
# must still be read from the screen the picture shows.
@pytest.mark.parametrize("start, act, shows", [
    ("items", press_back_button, lambda els: any(by_id("welcome_text")(el) for el in els)
     and not any(by_id("item_row")(el) for el in els)),
    ("login", fill_username, lambda els: next(el for el in els if by_id("username")(el))["text"] == "alice"),
    ("items", step_over_back, lambda els: any(by_id("welcome_text")(el) for el in els)),
], ids=["back key", "typing", "next step"])
def test_every_capture_after_an_action_lists_the_screen_it_shows(phone, start, act, shows):
    phone.sim.device().go_to(start)
    phone.capture()
    act(phone)  # at once, well inside the engine's cache time
    phone.settle()
    assert shows(phone.window.elements)


def navigation(window):
    buttons = [window.btn_select_parent, window.btn_prev_sibling, window.btn_next_sibling, window.btn_select_child]
    return [button.cget("state") for button in buttons], len(window.siblings_indices_frame.winfo_children())


@pytest.mark.parametrize("replace", [
    lambda phone: phone.window.refresh_screen(),
    lambda phone: phone.window.action_back(),
    # a render of a new list while an element picked on the old picture stays selected
    lambda phone: phone.window._on_refresh_success(list(phone.window.elements), is_auto=True),
], ids=["refresh", "action", "render"])
def test_a_replaced_element_list_resets_the_navigation(phone, replace):
    phone.sim.device().go_to("items")
    phone.capture()
    phone.pick(lambda el: el["text"] == "Item 3")
    states, sibling_buttons = navigation(phone.window)
    assert "normal" in states and sibling_buttons > 0
    replace(phone)
    phone.settle()
    assert navigation(phone.window) == (["disabled"] * 4, 0)
    # Pressing them does nothing.
    before = phone.window.selected_element
    for button in (phone.window.btn_select_parent, phone.window.btn_next_sibling):
        phone.driver.click(button, 10, 10)
    assert phone.window.selected_element is before
