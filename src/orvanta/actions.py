"""Driver actions for page classes: the WebDriver-style driver and the Waiter its actions wait with."""


class Actions:
    """Holds a page's driver and its Waiter, as FormShell builds it: Actions(driver, waiter)."""

    def __init__(self, driver, waiter):
        self._driver = driver
        self._waiter = waiter

    @property
    def driver(self):
        """The WebDriver-style driver the actions work on."""
        return self._driver

    @property
    def waiter(self):
        """The Waiter used for explicit waits."""
        return self._waiter


__all__ = ["Actions"]
