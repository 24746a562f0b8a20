import pytest


class RecordingMobile:
    """Stands in for a Mobile: every operation is recorded in `calls` as (name, args, kwargs) and answers a
    new object of its own (or the value set in `answers`); `current_screen_name` reads are recorded too."""

    def __init__(self):
        self.calls = []
        self.answers = {}
        self.results = []

    @property
    def current_screen_name(self):
        self.calls.append(("current_screen_name", (), {}))
        return self.answers.get("current_screen_name", "unknown")

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)

        def operation(*args, **kwargs):
            self.calls.append((name, args, kwargs))
            result = self.answers[name] if name in self.answers else object()
            self.results.append(result)
            return result

        return operation


@pytest.fixture
def mobile():
    return RecordingMobile()
