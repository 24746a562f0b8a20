"""Waiter on a real WebDriver session: headless Chromium on a page served on loopback."""

import pytest
from selenium.common.exceptions import InvalidSelectorException, TimeoutException

from orvanta.errors import WaitTimeoutError
from orvanta.waits import Waiter

PAGE = """<!doctype html><html><body>
<p id="status">Saving</p>
<p id="spinner">Loading...</p>
<script>
setTimeout(function () {
  document.getElementById("status").textContent = "Saved";
  document.getElementById("spinner").style.display = "none";
  var button = document.createElement("button");
  button.id = "delayed";
  button.textContent = "Continue";
  document.body.appendChild(button);
}, 300);
</script>
</body></html>"""


@pytest.fixture
def waiter(open_page):
    return Waiter(open_page(PAGE), poll_frequency=0.05)


def test_waits_follow_a_page_that_changes_after_loading(waiter):
    button = waiter.for_clickable(("id", "delayed"))
    assert button.text == "Continue"
    assert waiter.for_text_equals(("id", "status"), "Saved").text == "Saved"
    assert waiter.for_text_contains(("id", "status"), "ave") is True
    assert waiter.for_invisibility(("id", "spinner")) is True
    status, delayed = waiter.for_all_visible([("id", "status"), ("css selector", "#delayed")])
    assert (status.text, delayed.text) == ("Saved", "Continue")
    assert waiter.for_any_visible([("id", "spinner"), ("tag name", "button")]).text == "Continue"
    assert waiter.for_all_gone([("id", "spinner"), ("id", "never-there")]) is True


def test_an_element_that_never_comes_times_out(waiter):
    with pytest.raises(WaitTimeoutError) as raised:
        waiter.for_presence(("id", "never-there"), timeout=0.3)
    assert str(raised.value) == "Element not present: ('id', 'never-there')"
    assert isinstance(raised.value.__cause__, TimeoutException)


def test_an_invalid_selector_fails_at_once_through_expected_conditions(waiter):
    with pytest.raises(InvalidSelectorException):
        waiter.for_presence(("xpath", "//*["))
    with pytest.raises(InvalidSelectorException):
        waiter.for_visibility(("xpath", "//*["), timeout=30)
    with pytest.raises(InvalidSelectorException):
        waiter.for_all_gone([("id", "never-there"), ("xpath", "//*[")], timeout=30)


def test_an_invalid_selector_is_not_yet_in_the_waits_own_conditions(waiter):
    with pytest.raises(WaitTimeoutError, match=r"^Text 'Saved' not matched in element: \('xpath', '//\*\['\)$"):
        waiter.for_text_equals(("xpath", "//*["), "Saved", timeout=0.3)
    assert waiter.for_any_visible([("xpath", "//*["), ("id", "delayed")]).text == "Continue"
