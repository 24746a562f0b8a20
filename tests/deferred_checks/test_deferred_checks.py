import dataclasses
import logging

import pytest

from orvanta.deferred_checks import (
    AssertionFailure,
    SoftAssert,
    SoftAssertionError,
    deferred_checks,
)
from orvanta.errors import OrvantaError


def raised_by(collector):
    with pytest.raises(SoftAssertionError) as caught:
        collector.assert_all()
    return caught.value


def test_report_lists_every_failure_with_label_and_values():
    soft = SoftAssert()
    soft.check_equal("Login", "Home", label="title")
    soft.check_true(0)

    error = raised_by(soft)

    assert str(error) == (
        "2 soft assertion(s) failed:\n"
        "  [1] (title) Expected 'Home', got 'Login'\n"
        "        expected='Home'  actual='Login'\n"
        "  [2] Expected truthy value\n"
        "        expected=True  actual=0"
    )
    assert isinstance(error, OrvantaError)
    assert error.failure_count == 2
    assert error.failures == [
        AssertionFailure("Expected 'Home', got 'Login'", "title", "Home", "Login"),
        AssertionFailure("Expected truthy value", None, True, 0),
    ]


# (operation, arguments, failing?, recorded (message, expected, actual))
SHORTHANDS = [
    ("check_equal", ("a", "a"), False, None),
    ("check_equal", (1, 1.0), False, None),
    ("check_equal", ("a", "b"), True, ("Expected 'b', got 'a'", "b", "a")),
    ("check_equal", ("a", None), True, ("Expected None, got 'a'", None, "a")),
    ("check_true", ([1],), False, None),
    ("check_true", ("",), True, ("Expected truthy value", True, "")),
    ("check_false", (0,), False, None),
    ("check_false", ("x",), True, ("Expected falsy value", False, "x")),
    ("check_in", (2, [1, 2]), False, None),
    ("check_in", ("z", ["a"]), True, ("Expected 'z' in ['a']", "z", ["a"])),
    ("check_not_none", (0,), False, None),
    ("check_not_none", (None,), True, ("Expected non-None value", "not None", None)),
    ("check_gt", (6, 5), False, None),
    ("check_gt", (3, 5), True, ("Expected 3 > 5", "> 5", 3)),
    ("check_gt", (5, 5), True, ("Expected 5 > 5", "> 5", 5)),
    ("check_lt", (4, 5), False, None),
    ("check_lt", (5, 5), True, ("Expected 5 < 5", "< 5", 5)),
    ("check_contains", ("hello", "ell"), False, None),
    ("check_contains", ("hello", "xy"), True, ("Expected 'hello' to contain 'xy'", "xy", "hello")),
]


@pytest.mark.parametrize("operation, arguments, fails, recorded", SHORTHANDS)
def test_shorthand_checks(operation, arguments, fails, recorded):
    soft = SoftAssert()

    assert getattr(soft, operation)(*arguments, label="L") is None

    if not fails:
        assert soft.failures == [] and not soft.failed and soft.failure_count == 0
        return
    message, expected, actual = recorded
    assert soft.failures == [AssertionFailure(message, "L", expected, actual)]
    assert soft.failed and soft.failure_count == 1


def test_report_entry_forms():
    soft = SoftAssert()
    soft.check(False)  # every default: a single line
    soft.check_true(False, "")  # an explicit empty message is kept
    soft.check_equal(1, 2, "", label="")  # empty message: the computed one; empty label: left out
    soft.check_not_none(None)
    soft.check_gt(3, 5)
    soft.check(False, "only actual", actual=[1])

    lines = str(raised_by(soft)).split("\n")

    assert lines == [
        "6 soft assertion(s) failed:",
        "  [1] Assertion failed",
        "  [2] ",
        "        expected=True  actual=False",
        "  [3] Expected 2, got 1",
        "        expected=2  actual=1",
        "  [4] Expected non-None value",
        "        expected='not None'  actual=None",
        "  [5] Expected 3 > 5",
        "        expected='> 5'  actual=3",
        "  [6] only actual",
        "        expected=None  actual=[1]",
    ]
    assert soft.failures == []


def test_given_messages_and_labels_are_recorded_as_passed():
    soft = SoftAssert()
    soft.check_equal(1, 2, "custom")
    soft.check_true(0, None)
    soft.check(0, "m", label="", expected=0)

    assert soft.failures == [
        AssertionFailure("custom", None, 2, 1),
        AssertionFailure(None, None, True, 0),
        AssertionFailure("m", "", 0, None),
    ]


def test_checkpoints_reset_and_number_from_one_each_time():
    soft = SoftAssert()
    assert soft.assert_all() is None

    soft.check(False, "first")
    first = raised_by(soft)
    assert soft.assert_all() is None  # emptied by the raise
    soft.check(False, "second")
    second = raised_by(soft)

    assert str(first) == "1 soft assertion(s) failed:\n  [1] first"
    assert str(second) == "1 soft assertion(s) failed:\n  [1] second"
    soft.check(False, "later")
    assert [f.message for f in first.failures] == ["first"]  # the error owns its list

    soft.reset()
    assert soft.assert_all() is None and soft.failure_count == 0


def test_failures_is_a_copy():
    soft = SoftAssert()
    soft.check(False, "x")
    copy = soft.failures
    copy.clear()
    assert soft.failure_count == 1 and soft.failures is not soft.failures


def test_error_from_any_iterable_and_from_nothing():
    records = [AssertionFailure("a"), AssertionFailure("b")]
    error = SoftAssertionError(iter(records))
    assert error.failures == records and error.failure_count == 2
    records.append(AssertionFailure("c"))
    assert error.failure_count == 2 and len(error.failures) == 2

    empty = SoftAssertionError([])
    assert str(empty) == "0 soft assertion(s) failed:" and empty.failure_count == 0


class EqualWithoutRepr:
    def __eq__(self, other):
        return True

    def __repr__(self):
        raise ValueError("no repr")


class Unprintable:
    """A value whose repr and str both fail, and whose error's own text fails too when asked."""

    def __init__(self, error):
        self.error = error

    def __repr__(self):
        raise self.error

    __str__ = __repr__


class TextlessError(Exception):
    def __str__(self):
        raise RuntimeError("no text either")


def test_a_value_that_cannot_be_printed_keeps_every_failure_in_the_report():
    soft = SoftAssert()
    soft.check(False, "before")
    soft.check(False, "bad values", expected=Unprintable(ValueError("bad repr")), actual=1)
    soft.check(False, Unprintable(KeyError("m")), label=Unprintable(TextlessError()))
    soft.check(False, "after", actual="x")

    error = raised_by(soft)

    assert str(error).split("\n") == [
        "4 soft assertion(s) failed:",
        "  [1] before",
        "  [2] bad values",
        "        expected=<repr() of Unprintable failed: ValueError: bad repr>  actual=1",
        "  [3] (<str() of Unprintable failed: TextlessError>) <str() of Unprintable failed: KeyError: 'm'>",
        "  [4] after",
        "        expected=None  actual='x'",
    ]
    assert error.failure_count == 4 and soft.failures == []


@pytest.mark.parametrize(
    "operation, arguments, error",
    [
        ("check_gt", ("a", 1), TypeError),  # a comparison the values do not support
        ("check_in", (1, 5), TypeError),  # membership in something that is no container
        # the default message is made first, so a failing repr ends even a check that would pass
        ("check_equal", (EqualWithoutRepr(), EqualWithoutRepr()), ValueError),
    ],
)
def test_errors_while_checking_propagate_and_record_nothing(operation, arguments, error):
    soft = SoftAssert()
    with pytest.raises(error):
        getattr(soft, operation)(*arguments)
    assert soft.failures == []


def test_failed_checks_are_logged_at_debug(caplog):
    soft = SoftAssert()
    with caplog.at_level(logging.DEBUG, logger="orvanta.deferred_checks"):
        soft.check(True, "fine")
        soft.check(False, "broken", label="x")
        soft.check_equal(1, 2)

    records = [r for r in caplog.records if r.name == "orvanta.deferred_checks"]
    assert [(r.levelno, r.msg, r.args) for r in records] == [
        (logging.DEBUG, "soft_assert:fail  label=%s  message=%s", ("x", "broken")),
        (logging.DEBUG, "soft_assert:fail  label=%s  message=%s", (None, "Expected 2, got 1")),
    ]
    assert records[1].getMessage() == "soft_assert:fail  label=None  message=Expected 2, got 1"


def test_shorthands_go_through_the_objects_check():
    seen = []

    class Recording(SoftAssert):
        def check(self, condition, message="Assertion failed", *, label=None, expected=None, actual=None):
            seen.append((condition, message, label, expected, actual))

    Recording().check_lt(1, 2, label="n")
    assert seen == [(True, "Expected 1 < 2", "n", "< 2", 1)]


def test_failure_record_is_an_immutable_value():
    record = AssertionFailure("m", label="l", expected=[1])

    assert repr(record) == "AssertionFailure(message='m', label='l', expected=[1], actual=None)"
    assert record == AssertionFailure("m", "l", [1], None) and record != AssertionFailure("m")
    assert hash(AssertionFailure("m")) == hash(("m", None, None, None))
    with pytest.raises(TypeError):
        hash(record)  # holds a list
    for attempt in (lambda: setattr(record, "message", "x"), lambda: setattr(record, "other", 1),
                    lambda: delattr(record, "label")):
        with pytest.raises(AttributeError):
            attempt()
    assert dataclasses.replace(record, actual=2).actual == 2
    with pytest.raises(TypeError):
        AssertionFailure()


def test_collector_value_behaviour():
    first, second = SoftAssert(), SoftAssert()
    assert first == second and repr(first) == "SoftAssert(_failures=[])"
    first.check(False, "x")
    assert first != second
    assert repr(first) == "SoftAssert(_failures=[AssertionFailure(message='x', label=None, expected=None, actual=None)])"
    with pytest.raises(TypeError):
        hash(first)
    with pytest.raises(TypeError):
        SoftAssert([])


def test_block_without_failures_ends_silently():
    with deferred_checks() as soft:
        soft.check_true(1)
    assert isinstance(soft, SoftAssert) and soft.failures == []


def test_block_with_failures_raises_at_its_end():
    reached_end = False
    with pytest.raises(SoftAssertionError) as caught:
        with deferred_checks() as soft:
            soft.check_equal(1, 2)
            soft.check(False, "second")
            reached_end = True
    assert reached_end
    assert caught.value.failure_count == 2 and soft.failures == []


def test_block_raising_keeps_its_own_error_and_the_failures():
    with pytest.raises(KeyError):
        with deferred_checks() as soft:
            soft.check(False, "recorded")
            raise KeyError("boom")
    assert [f.message for f in soft.failures] == ["recorded"]


def test_each_block_gets_a_new_collector():
    manager = deferred_checks()
    with manager as first:
        pass
    with deferred_checks() as second:
        pass
    assert first is not second
    with pytest.raises(RuntimeError):
        with manager:
            pass
