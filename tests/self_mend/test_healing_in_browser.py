"""Locator chains on a real WebDriver session: a stale primary heals through a fallback."""

import pytest

from orvanta.errors import OrvantaError
from orvanta.self_mend import HealingRegistry, LocatorChain

PAGE = """<!doctype html><html><body>
<form><input id="user-name" name="username"><button class="primary" type="button">Sign in</button></form>
</body></html>"""


def test_a_stale_primary_heals_and_is_recorded(open_page, caplog):
    driver = open_page(PAGE)
    registry = HealingRegistry()
    # the ids were renamed in this release: the old id misses, an invalid selector counts as a miss too
    registry.register_simple("sign_in", ("id", "login-button"), ("xpath", "//button["),
                             ("css selector", "form button.primary"))
    registry.register_simple("username", ("name", "username"), ("id", "username"))

    with caplog.at_level("WARNING", logger="orvanta.self_mend"):
        button = registry.find("sign_in", driver)
    assert button.element.text == "Sign in"
    assert (button.healed, button.attempts, button.used_locator) == (True, 3, ("css selector", "form button.primary"))
    assert [r.getMessage() for r in caplog.records] == [
        "locator:healed name=sign_in primary=('id', 'login-button') used=('css selector', 'form button.primary') "
        "attempt=3"]

    user = registry.find("username", driver)
    assert user.healed is False and user.element.get_attribute("id") == "user-name"
    assert registry.heal_log == [button]


def test_a_chain_that_no_longer_matches_fails_with_every_locator(open_page):
    driver = open_page(PAGE)
    with pytest.raises(OrvantaError, match=r"^All 2 locators failed for 'logout'\. Tried: \('id', 'logout'\), "
                                           r"\('link text', 'Log out'\)$"):
        LocatorChain(("id", "logout"), ("link text", "Log out"), name="logout").find(driver)
