"""Polling checks and verifications: the poll loop on a fake clock, the answers and the failure messages."""

import pytest

from orvanta.commands import core as c

FLUSH = ("execute", (), {})

# method, the engine's answer that makes an attempt fail, the engine operation asked
FAILING_CHECKS = [
    ("is_visible", False, "is_present"),
    ("is_present", False, "is_present"),
    ("is_enabled", False, "is_enabled"),
    ("is_gone", True, "is_present"),
]


@pytest.mark.parametrize("method, miss, operation", FAILING_CHECKS)
def test_a_check_at_the_default_timeout_makes_one_attempt_without_sleeping(
        fake_mobile, fake_clock, method, miss, operation):
    fake_mobile._executor.adb.answers[operation] = miss

    assert getattr(fake_mobile, method)("Login") is False
    assert fake_mobile._executor.calls == [FLUSH, (operation, ("Login",), {})]
    assert fake_clock.sleeps == []


@pytest.mark.parametrize("method, miss, operation", FAILING_CHECKS)
def test_a_check_at_timeout_one_makes_three_attempts_each_flushing(fake_mobile, fake_clock, method, miss, operation):
    fake_mobile._executor.adb.answers[operation] = miss

    assert getattr(fake_mobile, method)("Login", timeout=1) is False
    assert fake_mobile._executor.calls == [FLUSH, (operation, ("Login",), {})] * 3
    assert fake_clock.sleeps == [0.5, 0.5]


@pytest.mark.parametrize("timeout", [-5, 0.0])
def test_a_timeout_of_zero_or_less_makes_exactly_one_attempt(fake_mobile, fake_clock, timeout):
    fake_mobile._executor.adb.answers["is_present"] = False

    assert fake_mobile.is_present("Login", timeout=timeout) is False
    assert fake_clock.sleeps == []


@pytest.mark.parametrize("timeout, attempts", [(0.75, 3), (1.2, 4), (2, 5)])
def test_the_loop_ends_at_the_first_miss_once_the_time_is_used_up(fake_mobile, fake_clock, timeout, attempts):
    fake_mobile._executor.adb.answers["is_present"] = False

    fake_mobile.is_visible("Login", timeout=timeout)

    assert len(fake_mobile._executor.calls) == 2 * attempts


@pytest.mark.parametrize(
    "method, answers, operation",
    [
        ("is_visible", [False, False, True], "is_present"),
        ("is_present", [False, True], "is_present"),
        ("is_enabled", [False, False, True], "is_enabled"),
        ("is_gone", [True, True, False], "is_present"),
    ],
)
def test_a_check_answers_true_at_the_first_successful_attempt(fake_mobile, fake_clock, method, answers, operation):
    replies = iter(answers)
    fake_mobile._executor.adb.answers[operation] = lambda target: next(replies)

    assert getattr(fake_mobile, method)("Spinner", timeout=5) is True
    assert fake_clock.sleeps == [0.5] * (len(answers) - 1)


def test_the_first_flush_counts_against_the_timeout(fake_mobile, fake_clock):
    slow_execute = fake_mobile._executor.execute

    def execute(context):
        fake_clock.now += 3  # the queued commands take 3 seconds
        slow_execute(context)

    fake_mobile._executor.execute = execute
    fake_mobile._executor.adb.answers["is_present"] = False
    fake_mobile.tap("Open")

    assert fake_mobile.is_present("Dialog", timeout=2) is False
    assert fake_clock.sleeps == []


@pytest.mark.parametrize(
    "method, argument, answers",
    [
        ("verify_text", "Log", {"get_all_text": ["Login"]}),
        ("verify_text", " Login", {"get_all_text": ["Login"]}),
        ("verify_text", "login", {"get_all_text": ["Login"]}),
        ("verify_contains_text", "Sign", {"get_all_text": ["Login"]}),
        ("verify_contains_text", "", {"get_all_text": []}),
        ("verify_contains_text", None, {"get_all_text": []}),
        ("verify_element_present", "bounds=0,0,10,10", {"is_present": False}),
        ("verify_element_not_present", "Login", {"is_present": True}),
    ],
)
def test_a_failed_verification_raises_its_assertion_after_one_attempt(fake_mobile, fake_clock, method, argument,
                                                                      answers):
    fake_mobile._executor.adb.answers.update(answers)
    expected = {
        "verify_text": f"Verification failed: Exact text '{argument}' not found on screen.",
        "verify_contains_text": f"Verification failed: Text containing '{argument}' not found on screen.",
        "verify_element_present": f"Verification failed: Element '{argument}' is not present.",
        "verify_element_not_present": f"Verification failed: Element '{argument}' is present, but should not be.",
    }[method]

    with pytest.raises(AssertionError) as raised:
        getattr(fake_mobile, method)(argument)

    assert str(raised.value) == expected
    assert raised.value.args == (expected,)
    assert len(fake_mobile._executor.calls) == 2


def test_verification_messages_show_the_argument_in_its_text_form(fake_mobile, fake_clock):
    fake_mobile._executor.adb.answers["get_all_text"] = ["42"]

    with pytest.raises(AssertionError, match=r"^Verification failed: Exact text '42' not found on screen\.$"):
        fake_mobile.verify_text(42)
    with pytest.raises(AssertionError, match=r"^Verification failed: Element '\{x\}' is not present\.$"):
        fake_mobile.verify_element_present("{x}")


@pytest.mark.parametrize(
    "method, argument, answers",
    [
        ("verify_text", "Login", {"get_all_text": ["Home", "Login"]}),
        ("verify_text", "Main menu", {"get_all_text": ["Main menu"]}),  # a content description counts
        ("verify_contains_text", "log", {"get_all_text": ["Login"]}),
        ("verify_contains_text", "", {"get_all_text": ["Login"]}),
        ("verify_element_present", "Login", {"is_present": True}),
        ("verify_element_not_present", "Login", {"is_present": False}),
    ],
)
def test_a_successful_verification_returns_the_same_mobile(fake_mobile, method, argument, answers):
    fake_mobile._executor.adb.answers.update(answers)

    assert getattr(fake_mobile, method)(argument) is fake_mobile


def test_a_verification_polls_until_the_text_appears(fake_mobile, fake_clock):
    screens = iter([["Loading"], ["Loading"], ["Welcome"]])
    fake_mobile._executor.adb.answers["get_all_text"] = lambda: next(screens)

    assert fake_mobile.verify_text("Welcome", timeout=10) is fake_mobile
    assert fake_clock.sleeps == [0.5, 0.5]


def test_a_verification_at_timeout_one_raises_after_three_attempts(fake_mobile, fake_clock):
    fake_mobile._executor.adb.answers["get_all_text"] = ["Loading"]

    with pytest.raises(AssertionError, match="Exact text 'Welcome'"):
        fake_mobile.verify_text("Welcome", timeout=1)
    assert fake_mobile._executor.calls == [FLUSH, ("get_all_text", (), {})] * 3


@pytest.mark.parametrize(
    "call",
    [
        lambda m: m.is_visible("A", timeout=5),
        lambda m: m.is_gone("A"),
        lambda m: m.is_checked("A", timeout=5),
        lambda m: m.has_text("A", timeout=5),
        lambda m: m.verify_text("A", timeout=5),
        lambda m: m.verify_contains_text("A"),
        lambda m: m.verify_element_present("A"),
        lambda m: m.verify_element_not_present("A", timeout=5),
    ],
    ids=["is_visible", "is_gone", "is_checked", "has_text", "verify_text", "verify_contains_text",
         "verify_element_present", "verify_element_not_present"],
)
def test_flush_errors_propagate_unchanged_without_retry(fake_mobile, fake_clock, call):
    error = OSError("adb vanished")
    fake_mobile._executor.fail_with = error
    fake_mobile.tap("Menu")

    with pytest.raises(OSError) as raised:
        call(fake_mobile)

    assert raised.value is error
    assert [name for name, *_ in fake_mobile._executor.calls] == ["execute"]
    assert fake_mobile._context.commands == [c.TapCommand("Menu")]
    assert fake_clock.sleeps == []


def test_engine_errors_propagate_unchanged(fake_mobile, fake_clock):
    def broken(target):
        raise KeyError("engine fault")

    fake_mobile._executor.adb.answers["is_present"] = broken

    with pytest.raises(KeyError):
        fake_mobile.verify_element_present("A", timeout=5)
    assert fake_clock.sleeps == []


@pytest.mark.parametrize(
    "texts, needle, expected",
    [(["Login"], "LOG", True), (["Login"], "Sign", False), ([], "", False), (["x"], "", True)],
)
def test_has_text_asks_find_text_which_flushes_by_itself(fake_mobile, fake_clock, texts, needle, expected):
    fake_mobile._executor.adb.answers["get_all_text"] = texts

    assert fake_mobile.has_text(needle) is expected
    assert fake_mobile._executor.calls == [FLUSH, ("get_all_text", (), {})]


def test_has_text_goes_through_an_overridden_find_text(fake_executor_class, fake_clock):
    from orvanta.api.mobile import Mobile

    asked = []

    class Screen(Mobile):
        def find_text(self, text):
            asked.append(text)
            return len(asked) == 3

    assert Screen().has_text("Ready", timeout=2) is True
    assert asked == ["Ready"] * 3


@pytest.mark.parametrize("timeout, answers, expected, sleeps", [
    (0, [False], False, []),
    (1, [False] * 3, False, [0.5, 0.5]),
    (5, [False, True], True, [0.5]),
])
def test_is_checked_polls_the_engine_checked_state(fake_mobile, fake_clock, timeout, answers, expected, sleeps):
    replies = iter(answers)
    fake_mobile._executor.adb.answers["is_checked"] = lambda target: next(replies)

    assert fake_mobile.is_checked("Remember me", timeout=timeout) is expected
    assert fake_mobile._executor.calls == [
        call for answer in answers for call in (FLUSH, ("is_checked", ("Remember me",), {}))]
    assert fake_clock.sleeps == sleeps


def test_is_checked_goes_through_the_checkbox_factory(fake_executor_class):
    from orvanta.api.mobile import Mobile

    made = []

    class Toggle:
        def __init__(self, name):
            made.append(name)

        def is_checked(self, *, timeout):
            return ("checked", timeout)

    class Screen(Mobile):
        def checkbox(self, name):
            return Toggle(name)

    assert Screen().is_checked("Wi-Fi", 3) == ("checked", 3)
    assert made == ["Wi-Fi"]


def test_is_visible_and_is_present_agree_and_is_gone_disagrees(fake_mobile):
    for present in (True, False):
        fake_mobile._executor.adb.answers["is_present"] = present
        assert fake_mobile.is_visible("A") is fake_mobile.is_present("A") is present
        assert fake_mobile.is_gone("A") is (not present)


def test_checks_pass_a_bounds_target_to_the_presence_query_as_text(fake_mobile):
    fake_mobile.is_present("bounds=0,0,10,10")

    assert fake_mobile._executor.calls[-1] == ("is_present", ("bounds=0,0,10,10",), {})


# Every polling loop of the module: a call that keeps missing for `timeout` seconds.
POLLING_LOOPS = [
    ("check", lambda mobile: mobile.is_visible("Login", timeout=2), {"is_present": False}),
    ("toggle", lambda mobile: mobile.checkbox("Remember").is_checked(timeout=2), {"is_checked": False}),
    ("navigation", lambda mobile: mobile.element("Row").children(timeout=2), {"get_children_locators": []}),
]


@pytest.mark.parametrize("call, answers", [row[1:] for row in POLLING_LOOPS], ids=[row[0] for row in POLLING_LOOPS])
def test_the_polling_loops_use_the_modules_own_time_and_sleep(fake_mobile, monkeypatch, call, answers):
    import orvanta.api.mobile as module

    now, pauses = [50.0], []

    def sleep(seconds):
        pauses.append(seconds)
        now[0] += seconds

    monkeypatch.setattr(module, "time", lambda: now[0])
    monkeypatch.setattr(module, "sleep", sleep)
    fake_mobile._executor.adb.answers.update(answers)
    call(fake_mobile)
    assert pauses == [0.5] * 4


def test_the_modules_time_and_sleep_are_the_time_modules_of_the_moment(fake_clock):
    import orvanta.api.mobile as module

    assert module.time() == fake_clock.now
    module.sleep(seconds=3)
    assert fake_clock.sleeps == [3]
