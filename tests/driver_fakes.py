"""Fake WebDriver-style drivers and elements for the driver-side helpers' tests: what a browser driver lacks
(contexts, the current activity, toasts) and failures that a real browser does not make on demand."""

from selenium.common.exceptions import NoSuchElementException


class FakeElement:
    """An element as a WebDriver returns it: text, displayed and enabled states, named attributes."""

    def __init__(self, text="", displayed=True, enabled=True, attributes=None):
        self.text = text
        self.displayed = displayed
        self.enabled = enabled
        self.attributes = attributes or {}

    def is_displayed(self):
        return self.displayed

    def is_enabled(self):
        return self.enabled

    def get_attribute(self, name):
        value = self.attributes.get(name)
        if isinstance(value, BaseException):
            raise value
        return value


class FakeDriver:
    """find_element looks elements up in `elements` by (strategy, value): a value may be a list of answers
    given one per lookup (the last one repeats), an error to raise, or None (as a missing entry: raises
    NoSuchElementException). `lookups` records every lookup; other fields come from the keywords."""

    def __init__(self, **fields):
        self.elements = {}
        self.lookups = []
        for name, value in fields.items():
            setattr(self, name, value)

    def _answer(self, locator):
        answer = self.elements.get(locator)
        if isinstance(answer, list):
            answer = answer.pop(0) if len(answer) > 1 else answer[0]
        if isinstance(answer, BaseException):
            raise answer
        return answer

    def find_element(self, by, value):
        self.lookups.append((by, value))
        element = self._answer((by, value))
        if element is None:
            raise NoSuchElementException(f"no element {by}={value}")
        return element

    def find_elements(self, by, value):
        """All matches: the list stored under the locator (not a list of answers), or what it raises."""
        self.lookups.append((by, value))
        found = self.elements.get((by, value), [])
        if isinstance(found, BaseException):
            raise found
        return found
