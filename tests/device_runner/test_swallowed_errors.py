"""Operations that log or ignore a failure swallow only ordinary errors: KeyboardInterrupt and SystemExit
raised inside the guarded part reach the caller unchanged."""

import pytest

from engine_fakes import LOGIN


class FailingMapping(dict):
    """A coordinate cache whose writes raise `error`."""

    def __init__(self, error):
        super().__init__()
        self.error = error

    def __setitem__(self, key, value):
        raise self.error

    def setdefault(self, key, value=None):
        raise self.error


class SecondStrFails:
    """A locator whose str() works once (the operation's own reading), then raises `error` (inside the guard)."""

    def __init__(self, error):
        self.error = error
        self.reads = 0

    def __str__(self):
        self.reads += 1
        if self.reads > 1:
            raise self.error
        return "Login"


class FailingIndex:
    """An index whose comparison with 0 raises `error`."""

    def __init__(self, error):
        self.error = error

    def __ge__(self, other):
        raise self.error

    __le__ = __ge__


def batch_cache(engine, error):
    engine._known_coords = FailingMapping(error)
    return engine._batch_cache_all_coords(LOGIN)


def smart_match_cache(engine, error):
    engine._known_coords = FailingMapping(error)
    return engine.find_coordinates("Login")


def input_focus_check(engine, error):
    engine._cached_xml = LOGIN
    return engine._is_input_focus_target(SecondStrFails(error))


def child_index(engine, error):
    return engine.get_child_locator("Welcome", FailingIndex(error))


OPERATIONS = [
    # operation, what it answers when an ordinary error is swallowed, the log line it writes then (or None)
    (batch_cache, None, None),
    (smart_match_cache, None, ("ERROR", "Failed to parse UI hierarchy: ordinary")),
    (input_focus_check, False, None),
    (child_index, None, None),
]


@pytest.mark.parametrize("operation, answer, logged", OPERATIONS, ids=lambda v: getattr(v, "__name__", None))
def test_an_ordinary_error_is_swallowed(engine, logs, operation, answer, logged):
    assert operation(engine, ValueError("ordinary")) == answer
    errors = [entry for entry in logs if entry[0] == "ERROR"]
    assert errors == ([] if logged is None else [logged])


@pytest.mark.parametrize("operation", [op for op, _, _ in OPERATIONS], ids=lambda v: v.__name__)
@pytest.mark.parametrize("error_class", [KeyboardInterrupt, SystemExit])
def test_interrupts_reach_the_caller(engine, logs, operation, error_class):
    error = error_class()
    with pytest.raises(error_class) as raised:
        operation(engine, error)
    assert raised.value is error
    assert [entry for entry in logs if entry[0] == "ERROR"] == []
