"""Waiter on a fake driver, Selenium's real wait loop and expected conditions, and the fake clock."""

import pytest
from selenium.common.exceptions import (InvalidSelectorException, NoSuchElementException,
                                        StaleElementReferenceException, TimeoutException, WebDriverException)

from orvanta.errors import WaitTimeoutError
from orvanta.waits import Waiter

from driver_fakes import FakeDriver, FakeElement


def test_construction_stores_the_three_values_and_nothing_else(driver):
    waiter = Waiter(driver)
    assert vars(waiter) == {"_driver": driver, "_default_timeout": 10.0, "_poll_frequency": 0.5}
    assert waiter.default_timeout == 10.0
    assert Waiter(driver, default_timeout=3.0, poll_frequency=0.1).default_timeout == 3.0
    with pytest.raises(AttributeError):
        waiter.default_timeout = 1
    with pytest.raises(TypeError):
        Waiter(driver, 3.0)  # the time-out and poll frequency are keyword-only


@pytest.mark.parametrize("given, resolved", [(None, 3.0), (0, 0), (2.5, 2.5), (False, False)])
def test_only_none_selects_the_default_timeout(driver, given, resolved):
    assert Waiter(driver, default_timeout=3.0)._resolve_timeout(given) == resolved


def test_until_returns_the_first_true_value_and_polls_at_the_poll_frequency(driver, fake_clock):
    answers = iter([None, 0, ["a", "b"]])
    seen = []

    def condition(d):
        seen.append(d)
        return next(answers)

    waiter = Waiter(driver, poll_frequency=0.25)
    assert waiter.until(condition, locator=("id", "x")) == ["a", "b"]
    assert seen == [driver] * 3
    assert fake_clock.sleeps == [0.25, 0.25]


@pytest.mark.parametrize("message, expected", [("", "Explicit wait timed out"), ("Cart never loaded", "Cart never loaded")])
@pytest.mark.parametrize("value", [0, "", None, False, []])
def test_until_times_out_with_the_message_and_the_library_error_as_cause(driver, fake_clock, value, message, expected):
    waiter = Waiter(driver, default_timeout=2.0)
    start = fake_clock.now
    with pytest.raises(WaitTimeoutError) as raised:
        waiter.until(lambda d: value, message=message)
    assert str(raised.value) == expected
    assert isinstance(raised.value.__cause__, TimeoutException)
    assert 2.0 <= fake_clock.now - start <= 2.5


def test_until_uses_a_zero_timeout_as_zero(driver, fake_clock):
    with pytest.raises(WaitTimeoutError):
        Waiter(driver).until(lambda d: False, timeout=0)
    assert fake_clock.sleeps == [0.5]  # one evaluation, one pause, then the deadline has passed


def test_an_error_the_loop_does_not_ignore_ends_the_wait_at_once(driver, fake_clock):
    calls = []

    def condition(d):
        calls.append(d)
        raise ValueError("broken condition")

    with pytest.raises(ValueError, match="broken condition"):
        Waiter(driver).until(condition)
    assert calls == [driver] and fake_clock.sleeps == []


LOCATOR = ("xpath", "//android.widget.Toast")
STATUS = ("id", "status")


# (wait, extra positional arguments, element found, result) for waits whose condition holds at once
HOLDING = [
    ("for_presence", (), FakeElement(displayed=False), "element"),
    ("for_visibility", (), FakeElement(), "element"),
    ("for_clickable", (), FakeElement(), "element"),
    ("for_invisibility", (), FakeElement(displayed=False), True),
    ("for_invisibility", (), None, True),
    ("for_text_contains", ("Saved",), FakeElement("Draft Saved!"), True),
    ("for_text_equals", ("Saved",), FakeElement("Saved"), "element"),
]


@pytest.mark.parametrize("wait, args, element, result", HOLDING)
def test_single_locator_waits_return_their_value(driver, fake_clock, wait, args, element, result):
    driver.elements[STATUS] = element
    value = getattr(Waiter(driver), wait)(STATUS, *args)
    assert value is (element if result == "element" else result)
    assert fake_clock.sleeps == []


# (wait, extra arguments, element that never satisfies it, time-out message, start of log line)
FAILING = [
    ("for_presence", (), None, "Element not present: ('id', 'status')", "wait:presence  ('id', 'status')"),
    ("for_visibility", (), FakeElement(displayed=False), "Element not visible: ('id', 'status')",
     "wait:visibility  ('id', 'status')"),
    ("for_clickable", (), FakeElement(enabled=False), "Element not clickable: ('id', 'status')",
     "wait:clickable  ('id', 'status')"),
    ("for_invisibility", (), FakeElement(), "Element still visible: ('id', 'status')",
     "wait:invisibility  ('id', 'status')"),
    ("for_text_contains", ("Saved",), FakeElement("saved"), "Text 'Saved' not found in element: ('id', 'status')",
     "wait:text_contains  ('id', 'status')  text='Saved'"),
    ("for_text_equals", ("Saved",), FakeElement(" Saved"), "Text 'Saved' not matched in element: ('id', 'status')",
     "wait:text_equals  ('id', 'status')  text='Saved'"),
    ("for_text_equals", ("Saved",), FakeElement("SAVED"), "Text 'Saved' not matched in element: ('id', 'status')",
     "wait:text_equals  ('id', 'status')  text='Saved'"),
]


@pytest.mark.parametrize("wait, args, element, message, log_start", FAILING)
def test_single_locator_waits_time_out_with_their_message(driver, fake_clock, waits_log, wait, args, element,
                                                           message, log_start):
    driver.elements[STATUS] = element
    start = fake_clock.now
    with pytest.raises(WaitTimeoutError) as raised:
        getattr(Waiter(driver, default_timeout=3.0), wait)(STATUS, *args)
    assert str(raised.value) == message
    assert waits_log() == [log_start + "  timeout=3.0s"]
    assert 3.0 <= fake_clock.now - start <= 3.5


def test_presence_message_names_the_locator_in_full(driver, fake_clock):
    with pytest.raises(WaitTimeoutError, match=r"^Element not present: \('xpath', '//android.widget.Toast'\)$"):
        Waiter(driver).for_presence(LOCATOR, timeout=1)


def test_text_equals_counts_a_vanished_element_as_not_yet(driver, fake_clock):
    saved = FakeElement("Saved")
    driver.elements[STATUS] = [FakeElement("Saving"), None, NoSuchElementException("stale"), saved]
    assert Waiter(driver).for_text_equals(STATUS, "Saved") is saved
    assert len(driver.lookups) == 4


def test_a_driver_failure_inside_an_expected_condition_ends_the_wait(driver, fake_clock):
    driver.elements[STATUS] = RuntimeError("session lost")
    with pytest.raises(RuntimeError, match="session lost"):
        Waiter(driver).for_visibility(STATUS)


A, B, C = ("id", "a"), ("id", "b"), ("id", "c")


def test_all_visible_returns_the_elements_in_locator_order_once_all_show(driver, fake_clock):
    first, second = FakeElement("1"), FakeElement("2")
    driver.elements[A] = first
    driver.elements[B] = [None, FakeElement(displayed=False), second]
    assert Waiter(driver).for_all_visible(x for x in (A, B)) == [first, second]
    # every locator is looked up at every evaluation, also after one has missed
    assert driver.lookups == [A, B, A, B, A, B]


def test_all_visible_of_nothing_returns_a_new_list_without_waiting_or_logging(driver, fake_clock, waits_log):
    assert Waiter(driver).for_all_visible([]) == []
    assert waits_log() == [] and driver.lookups == []


def test_all_visible_times_out_naming_every_locator(driver, fake_clock, waits_log):
    driver.elements[A] = FakeElement()
    with pytest.raises(WaitTimeoutError) as raised:
        Waiter(driver).for_all_visible([A, B], timeout=1)
    assert str(raised.value) == "Not all elements became visible: [('id', 'a'), ('id', 'b')]"
    assert waits_log() == ["wait:all_visible  2 locators  timeout=1.0s"]


class Exploding:
    """A locator whose items cannot be unpacked: the expected condition fails on it."""

    def __iter__(self):
        raise RuntimeError("bad locator")


def test_all_gone_counts_an_absent_element_as_gone_and_stops_at_the_first_visible(driver, fake_clock, waits_log):
    driver.elements[B] = [FakeElement(), None]
    driver.elements[C] = StaleElementReferenceException("detached")
    assert Waiter(driver).for_all_gone([A, B, C]) is True
    assert driver.lookups == [A, B, A, B, C]
    assert waits_log() == ["wait:all_gone  3 locators  timeout=10.0s"]


# A driver error other than "no such element" or "stale element" ends the wait with that error, as it does in
# for_invisibility: a dead session or a rejected locator is never "gone".
@pytest.mark.parametrize("error", [
    WebDriverException("invalid session id: session deleted"),
    InvalidSelectorException("invalid selector: //*["),
    RuntimeError("bad locator"),
])
@pytest.mark.parametrize("wait", ["for_all_gone", "for_invisibility"])
def test_all_gone_lets_a_driver_error_out_as_invisibility_does(driver, fake_clock, error, wait):
    driver.elements[B] = error
    locators = [A, B] if wait == "for_all_gone" else B
    with pytest.raises(type(error)) as raised:
        getattr(Waiter(driver), wait)(locators)
    assert raised.value is error and fake_clock.sleeps == []


def test_all_gone_lets_an_unusable_locator_error_out(driver, fake_clock):
    with pytest.raises(RuntimeError, match="bad locator"):
        Waiter(driver).for_all_gone([Exploding()])


def test_all_gone_of_nothing_logs_zero_and_holds_at_once(driver, fake_clock, waits_log):
    assert Waiter(driver).for_all_gone(iter([])) is True
    assert waits_log() == ["wait:all_gone  0 locators  timeout=10.0s"] and fake_clock.sleeps == []


def test_all_gone_times_out_naming_the_locators(driver, fake_clock):
    driver.elements[A] = FakeElement()
    with pytest.raises(WaitTimeoutError, match=r"^Some elements still visible: \[\('id', 'a'\)\]$"):
        Waiter(driver).for_all_gone([A], timeout=1)


def test_any_visible_returns_the_first_locator_that_shows_in_the_given_order(driver, fake_clock):
    hidden, second, third = FakeElement(displayed=False), FakeElement("b"), FakeElement("c")
    driver.elements.update({A: hidden, B: second, C: third})
    assert Waiter(driver).for_any_visible([Exploding(), A, B, C]) is second
    assert driver.lookups == [A, B]


def test_any_visible_of_nothing_waits_its_whole_timeout(driver, fake_clock):
    start = fake_clock.now
    with pytest.raises(WaitTimeoutError, match=r"^None of \[\] became visible$"):
        Waiter(driver).for_any_visible([], timeout=2)
    assert fake_clock.now - start >= 2


@pytest.mark.parametrize("substring, found", [("web", "web_view_1"), ("view", "main_view"), ("MAIN", None)])
def test_context_contains_returns_the_first_matching_context(fake_clock, waits_log, substring, found):
    waiter = Waiter(FakeDriver(contexts=["main_view", "web_view_1"]), default_timeout=1)
    if found:
        assert waiter.for_context_contains(substring) == found
    else:
        with pytest.raises(WaitTimeoutError, match=r"^No context containing 'MAIN' became available$"):
            waiter.for_context_contains(substring)
    assert waits_log() == [f"wait:context_contains  {substring!r}  timeout=1.0s"]


class ActivityDriver:
    def __init__(self, activities):
        self.activities = list(activities)

    @property
    def current_activity(self):
        activity = self.activities.pop(0) if len(self.activities) > 1 else self.activities[0]
        if isinstance(activity, BaseException):
            raise activity
        return activity


@pytest.mark.parametrize("driver_answers, partial, result", [
    ([".SplashActivity", RuntimeError("busy"), ".ui.HomeActivity"], "Home", ".ui.HomeActivity"),
    ([".ui.HomeActivity"], "", ".ui.HomeActivity"),
    ([None], "", None),
    ([""], "", None),
    ([".ui.HomeActivity"], "home", None),
])
def test_android_activity(fake_clock, driver_answers, partial, result):
    waiter = Waiter(ActivityDriver(driver_answers), default_timeout=1)
    if result is not None:
        assert waiter.for_android_activity(partial) == result
    else:
        with pytest.raises(WaitTimeoutError) as raised:
            waiter.for_android_activity(partial)
        assert str(raised.value) == f"Activity containing {partial!r} did not appear"


def test_android_activity_on_a_driver_without_activities_times_out(driver, fake_clock):
    with pytest.raises(WaitTimeoutError, match=r"^Activity containing '' did not appear$"):
        Waiter(driver, default_timeout=1).for_android_activity("")


TOAST = ("xpath", "//android.widget.Toast")


@pytest.mark.parametrize("toasts, substring, index", [
    ([FakeElement("Saved")], "Saved", 0),
    ([FakeElement("Saved")], "saved", None),
    ([FakeElement(None, attributes={"content-desc": "Item saved"})], "saved", 0),
    ([FakeElement(None, attributes={"text": RuntimeError("stale"), "label": 42})], "42", 0),
    ([FakeElement("Other"), FakeElement("Saved 1"), FakeElement("Saved 2")], "Saved", 1),
])
def test_android_toast(driver, fake_clock, toasts, substring, index):
    driver.elements[TOAST] = toasts
    waiter = Waiter(driver)
    if index is not None:
        assert waiter.for_android_toast(substring) is toasts[index]
    else:
        with pytest.raises(WaitTimeoutError, match=rf"^Android toast containing {substring!r} did not appear$"):
            waiter.for_android_toast(substring)


@pytest.mark.parametrize("kwargs, waited, log_timeout", [({}, 5.0, "5.0s"), ({"timeout": None}, 10.0, "None"),
                                                        ({"timeout": 1}, 1.0, "1.0s")])
def test_android_toast_waits_its_own_default(driver, fake_clock, waits_log, kwargs, waited, log_timeout):
    driver.elements[TOAST] = RuntimeError("no session")  # a failing search is not yet
    start = fake_clock.now
    with pytest.raises(WaitTimeoutError):
        Waiter(driver).for_android_toast("Saved", **kwargs)
    assert waited <= fake_clock.now - start <= waited + 0.5
    assert waits_log() == [f"wait:android_toast  text='Saved'  timeout={log_timeout}"]


def test_a_subclass_can_replace_until(driver):
    class Recording(Waiter):
        def until(self, condition, *, timeout=None, message="", locator=None):
            self.seen = (timeout, message, locator)
            return "done"

    waiter = Recording(driver, default_timeout=4)
    assert waiter.for_presence(STATUS) == "done"
    assert waiter.seen == (4, "Element not present: ('id', 'status')", STATUS)
