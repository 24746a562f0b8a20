"""Chain lookups and the registry on a fake driver."""

import pytest
from selenium.common.exceptions import InvalidSelectorException, WebDriverException

from orvanta.errors import OrvantaError
from orvanta.self_mend import HealingRegistry, HealingResult, LocatorChain

OK, CSS, MISS, GONE = ("id", "ok"), ("css selector", "#ok"), ("id", "missing"), ("id", "gone")


def test_a_hit_on_the_primary_is_not_healed(driver, mend_log):
    result = LocatorChain(OK, CSS).find(driver)
    assert result == HealingResult(driver.elements[OK], OK, OK, False, 1)
    assert driver.lookups == [OK]
    assert mend_log() == [("DEBUG", "locator:found name=('id', 'ok') locator=('id', 'ok')")]


@pytest.mark.parametrize("name, label", [("login", "login"), ("", "('id', 'missing')"), (None, "('id', 'missing')")])
def test_a_hit_on_a_fallback_heals_and_warns(driver, mend_log, name, label):
    result = LocatorChain(MISS, GONE, CSS, OK, name=name).find(driver)
    assert result == HealingResult(driver.elements[CSS], CSS, MISS, True, 3)
    assert driver.lookups == [MISS, GONE, CSS]
    assert mend_log() == [("WARNING", f"locator:healed name={label} primary=('id', 'missing') "
                                      "used=('css selector', '#ok') attempt=3")]


def test_a_fallback_equal_to_the_primary_counts_as_healed(driver):
    driver.elements[MISS] = [None, "found the second time"]
    result = LocatorChain(MISS, MISS).find(driver)
    assert (result.healed, result.attempts, result.element) == (True, 2, "found the second time")


@pytest.mark.parametrize("locators, name, message", [
    ([MISS], None, "All 1 locators failed for '('id', 'missing')'. Tried: ('id', 'missing')"),
    ([("id", "a"), ("id", "b")], None, "All 2 locators failed for '('id', 'a')'. Tried: ('id', 'a'), ('id', 'b')"),
    ([("id", "a"), ("id", "b")], "login", "All 2 locators failed for 'login'. Tried: ('id', 'a'), ('id', 'b')"),
])
def test_every_locator_missing_raises_with_the_whole_chain(driver, mend_log, locators, name, message):
    with pytest.raises(OrvantaError) as raised:
        LocatorChain(*locators, name=name).find(driver)
    assert str(raised.value) == message and raised.value.__cause__ is None
    assert mend_log() == []


def test_driver_failures_of_the_selenium_family_are_misses(driver):
    driver.elements[("xpath", "//[")] = InvalidSelectorException("bad xpath")
    driver.elements[MISS] = WebDriverException("lost")
    assert LocatorChain(("xpath", "//["), MISS, OK).find(driver).attempts == 3


def test_any_other_error_ends_the_lookup_at_once(driver, mend_log):
    driver.elements[MISS] = KeyError("driver bug")
    with pytest.raises(KeyError):
        LocatorChain(MISS, OK).find(driver)
    assert driver.lookups == [MISS] and mend_log() == []
    with pytest.raises(TypeError):
        LocatorChain(42, OK).find(driver)  # a locator whose items cannot be passed on


def test_find_or_none(driver):
    assert LocatorChain(MISS, GONE, ("id", "x")).find_or_none(driver) == HealingResult(None, None, MISS, False, 3)
    assert LocatorChain(MISS, OK).find_or_none(driver) == LocatorChain(MISS, OK).find(driver)
    driver.elements[MISS] = KeyError("driver bug")
    with pytest.raises(KeyError):
        LocatorChain(MISS, OK).find_or_none(driver)


def test_find_or_none_turns_any_framework_error_of_find_into_a_miss(driver):
    from orvanta.errors import WaitTimeoutError

    class Impatient(LocatorChain):
        def find(self, driver):
            raise WaitTimeoutError("gave up")

    assert Impatient(MISS, OK).find_or_none(driver) == HealingResult(None, None, MISS, False, 2)


def test_chains_keep_no_memory_between_lookups(driver):
    login = LocatorChain(MISS, OK)
    login.find(driver)
    driver.elements[MISS] = "back again"
    assert login.find(driver).healed is False


def test_registry_registers_replaces_and_lists_names(driver, mend_log):
    registry = HealingRegistry()
    first, second = LocatorChain(MISS, name="own"), LocatorChain(OK, CSS)
    registry.register("b", first)
    registry.register("b", second)
    registry.register_simple("a", MISS, OK)
    assert registry.get("b") is second and first.name == "own"
    assert registry.registered_names == ["a", "b"]
    assert registry.get("a") == LocatorChain(MISS, OK, name="a")
    assert mend_log() == [("DEBUG", "locator_registry:register name=b count=1"),
                          ("DEBUG", "locator_registry:register name=b count=2"),
                          ("DEBUG", "locator_registry:register name=a count=2")]


def test_registry_get_of_an_unknown_name(driver):
    with pytest.raises(KeyError) as raised:
        HealingRegistry().get("login")
    assert raised.value.args == ("No locator chain registered for 'login'",)
    with pytest.raises(KeyError):
        HealingRegistry().find("login", driver)


def test_registry_logs_under_the_chains_own_label_and_counts_only_its_healed_lookups(driver, mend_log):
    registry = HealingRegistry()
    registry.register("submit", LocatorChain(MISS, OK))
    registry.register("direct", LocatorChain(OK))
    registry.register("broken", LocatorChain(MISS))
    mend_log().clear()

    healed = registry.find("submit", driver)
    assert mend_log()[-1] == ("WARNING", "locator:healed name=('id', 'missing') primary=('id', 'missing') "
                                         "used=('id', 'ok') attempt=2")
    registry.find("direct", driver)
    with pytest.raises(OrvantaError):
        registry.find("broken", driver)
    registry.get("submit").find(driver)  # a lookup made on the chain itself is not recorded
    assert registry.heal_count == 1
    log = registry.heal_log
    assert log == [healed] and log[0] is healed
    log.clear()
    assert registry.heal_count == 1 and registry.heal_log == [healed]
