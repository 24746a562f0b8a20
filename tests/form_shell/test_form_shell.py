"""FormShell and BaseWindow: the page bases on a driver and on a Mobile."""

import pytest

import orvanta.form_shell
from orvanta.actions import Actions
from orvanta.form_shell import BaseWindow, FormShell
from orvanta.waits import Waiter


class Untouchable:
    """A driver that fails on any use: the page bases only hand it on."""

    def __getattr__(self, name):
        raise AssertionError(f"the driver was used: {name}")


class Falsy:
    def __bool__(self):
        return False


@pytest.mark.parametrize("given_waiter", [None, Falsy(), 0])
@pytest.mark.parametrize("given_actions", [None, Falsy()])
def test_a_shell_on_a_driver_alone_builds_its_waiter_and_actions(given_waiter, given_actions):
    driver = Untouchable()
    page = FormShell(driver, given_waiter, actions=given_actions)
    assert page.driver is driver
    assert type(page.waiter) is Waiter and page.waiter._driver is driver
    assert (page.waiter.default_timeout, page.waiter._poll_frequency) == (10.0, 0.5)
    assert type(page.actions) is Actions
    assert page.actions.driver is driver and page.actions.waiter is page.waiter
    assert page.is_loaded() is True
    assert list(vars(page)) == ["_driver", "_waiter", "_actions"]


def test_a_given_waiter_is_kept_and_handed_to_the_new_actions():
    driver, waiter = Untouchable(), Waiter(Untouchable(), default_timeout=3)
    page = FormShell(driver=driver, waiter=waiter)
    assert page.waiter is waiter and page.actions.waiter is waiter and page.actions.driver is driver


def test_given_actions_are_kept_and_a_waiter_is_still_built():
    driver, actions = Untouchable(), object()
    page = FormShell(driver, actions=actions)
    assert page.actions is actions
    assert type(page.waiter) is Waiter and page.waiter._driver is driver


def test_waiter_and_actions_are_built_from_the_module_names_at_construction(monkeypatch):
    made = []
    monkeypatch.setattr(orvanta.form_shell, "Waiter", lambda *args, **kwargs: made.append(("Waiter", args, kwargs)) or "w")
    monkeypatch.setattr(orvanta.form_shell, "Actions", lambda *args, **kwargs: made.append(("Actions", args, kwargs)) or "a")
    page = FormShell("driver")
    assert (page.waiter, page.actions) == ("w", "a")
    assert made == [("Waiter", ("driver",), {}), ("Actions", ("driver", "w"), {})]


def test_errors_of_the_collaborators_pass_unchanged(monkeypatch):
    def refuse(*args):
        raise ValueError("no waiter today")

    monkeypatch.setattr(orvanta.form_shell, "Waiter", refuse)
    with pytest.raises(ValueError, match="no waiter today"):
        FormShell("driver")


def test_a_page_subclass_overrides_its_readiness_check(open_page):
    class LoginPage(FormShell):
        def is_loaded(self):
            return self.waiter.for_visibility(("id", "user"), timeout=5).is_displayed()

    driver = open_page('<!doctype html><input id="user">')
    assert LoginPage(driver).is_loaded() is True


@pytest.mark.parametrize("attribute", ["driver", "waiter", "actions"])
def test_shell_properties_are_read_only(attribute):
    with pytest.raises(AttributeError):
        setattr(FormShell(Untouchable()), attribute, None)


class RecordingMobile:
    def __init__(self):
        self.calls = []

    def button(self, name):
        self.calls.append(("button", name))
        return object()

    def press_back(self):
        self.calls.append(("press_back",))
        return self


@pytest.mark.parametrize("prop, text", [("ok_button", "OK"), ("cancel_button", "Cancel"), ("save_button", "Save"),
                                        ("back_button", "Back")])
def test_window_buttons_ask_the_mobile_for_a_new_handle_at_every_read(prop, text):
    mobile = RecordingMobile()
    window = BaseWindow(mobile)
    first, second = getattr(window, prop), getattr(window, prop)
    assert first is not second
    assert mobile.calls == [("button", text)] * 2
    with pytest.raises(AttributeError):
        setattr(window, prop, None)


def test_window_go_back_chains_and_the_mobile_can_be_replaced():
    first, second = RecordingMobile(), RecordingMobile()
    window = BaseWindow(first)
    assert window.go_back().go_back() is window
    window.mobile = second
    window.go_back()
    assert first.calls == [("press_back",)] * 2 and second.calls == [("press_back",)]


def test_window_on_a_real_mobile_queues_without_touching_the_device(project_dir, sim):
    from orvanta.api.mobile import ElementAPI, Mobile

    mobile = Mobile()
    window = BaseWindow(mobile)
    handle = window.ok_button
    assert isinstance(handle, ElementAPI) and handle.target == "OK"
    window.go_back().go_back()
    assert [type(c).__name__ for c in mobile._context.commands] == ["BackCommand", "BackCommand"]
    assert sim.journal_commands() == []
