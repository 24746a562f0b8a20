"""Driver actions for page classes: the WebDriver-style driver and the Waiter its actions wait with."""

from __future__ import annotations

from typing import TYPE_CHECKING, Any

if TYPE_CHECKING:
    from orvanta.waits import Waiter


class Actions:
    """Holds a page's driver and its Waiter, as FormShell builds it: Actions(driver, waiter)."""

    def __init__(self, driver: Any, waiter: Waiter) -> None:
        self._driver = driver
        self._waiter = waiter

    @property
    def driver(self) -> Any:
        """The WebDriver-style driver the actions work on."""
        return self._driver

    @property
    def waiter(self) -> Waiter:
        """The Waiter used for explicit waits."""
        return self._waiter


__all__ = ["Actions"]
