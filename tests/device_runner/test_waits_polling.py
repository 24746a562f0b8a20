"""The three waits, driven by the fake fake_clock and a scripted adb runner whose screens change from dump to dump."""

import pytest

HEAD = "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?><hierarchy rotation=\"0\">"


def page(*nodes):
    """A dump of one <node> per (text, class, clickable, resource-id) tuple."""
    body = "".join(
        f'<node text="{text}" class="{cls}" clickable="{click}" resource-id="{rid}" bounds="[0,{i * 100}][1080,{i * 100 + 90}]" />'
        for i, (text, cls, click, rid) in enumerate(nodes)
    )
    return HEAD + body + "</hierarchy>"


EMPTY_PAGE = HEAD + "</hierarchy>"
SIGN_IN = page(("Sign in", "android.widget.Button", "true", "app:id/login"))
SIGN_IN_DISABLED = page(
    ("Sign in", "android.widget.TextView", "false", "app:id/title"),
    ("Sign in now", "android.widget.Button", "true", "app:id/login"),
)
SPINNER = page(("", "android.widget.ProgressBar", "false", "app:id/progress"))


@pytest.fixture
def screens(engine):
    """Shows the given dumps one after the other, the last one staying."""

    def show(first, *then):
        engine.adb.xml = first
        engine.adb.next_screens = list(then)
        return engine

    return show


POLL_PAUSES = [0.05, 0.075, 0.1125, 0.16875, 0.253125, 0.3796875, 0.5, 0.5, 0.5]


def test_wait_element_that_never_succeeds_backs_off_to_half_a_second(screens, fake_clock, logs):
    engine = screens(SIGN_IN)
    assert engine.wait_element("Register", timeout=3) is False
    assert fake_clock.sleeps[: len(POLL_PAUSES)] == pytest.approx(POLL_PAUSES)
    assert set(fake_clock.sleeps[len(POLL_PAUSES):]) <= {0.5}
    assert engine.adb.dumps == len(fake_clock.sleeps)  # every unsuccessful poll invalidates the held dump
    assert engine._screen_mutated is True
    assert logs[0] == ("INFO", "Waiting for 'Register' to be visible (timeout=3s)")
    assert logs[-1] == ("WARNING", "Wait timed out for 'Register' to be visible")


@pytest.mark.parametrize(
    "target, condition, dumps, polls",
    [
        ("Sign", "visible", [SIGN_IN], 1),  # part of the text, any case
        ("LOGIN", "visible", [SIGN_IN], 1),  # part of the resource id
        ("", "visible", [SIGN_IN], 1),
        ("Sign in", "visible", [EMPTY_PAGE, EMPTY_PAGE, SIGN_IN], 3),
        ("Sign in", "clickable", [SIGN_IN], 1),
        # The first matching element decides: a later clickable one does not count.
        ("Sign in", "clickable", [SIGN_IN_DISABLED, SIGN_IN_DISABLED, SIGN_IN], 3),
        ("Sign in", "gone", [SIGN_IN, SIGN_IN, EMPTY_PAGE], 3),
        ("", "gone", [SIGN_IN, EMPTY_PAGE], 2),
        ("Register", "gone", [SIGN_IN], 1),
    ],
)
def test_wait_element_succeeds_on_the_poll_that_meets_the_condition(screens, fake_clock, logs, target, condition, dumps,
                                                                    polls):
    engine = screens(*dumps)
    assert engine.wait_element(target, condition, 10) is True
    assert fake_clock.sleeps == pytest.approx(POLL_PAUSES[: polls - 1])
    assert logs[-1] == ("DEBUG", f"Wait successful: '{target}' is {condition}")
    assert engine._screen_mutated is False  # a success leaves the last reading in place


@pytest.mark.parametrize("target, condition, met", [
    ("bounds=0,0,1080,90", "visible", True),
    ("bounds=0,0,1080,90", "clickable", True),
    ("bounds=0,100,1080,190", "clickable", False),  # the first matching element decides: a text view
    ("bounds=0,0,1080,90", "gone", False),
    ("bounds=0,0,1080,91", "gone", True),
])
def test_wait_element_on_a_bounds_locator_matches_those_exact_bounds(screens, fake_clock, target, condition, met):
    engine = screens(page(("Sign in", "android.widget.Button", "true", "app:id/login"),
                          ("Sign in", "android.widget.TextView", "false", "app:id/title")))
    assert engine.wait_element(target, condition, timeout=2) is met
    assert sum(fake_clock.sleeps) < 0.1 if met else sum(fake_clock.sleeps) >= 2


def test_wait_element_first_poll_uses_the_held_dump(screens):
    engine = screens(SIGN_IN)
    engine.get_screen_hierarchy()
    assert engine.wait_element("Sign in") is True
    assert engine.adb.dumps == 1


@pytest.mark.parametrize("condition", ["Visible", "present", "", None])
def test_wait_element_with_an_unknown_condition_times_out(screens, condition):
    engine = screens(SIGN_IN)
    assert engine.wait_element("Sign in", condition, timeout=1) is False


@pytest.mark.parametrize("timeout, text", [(0, "0"), (-1, "-1"), (0.0, "0.0")])
def test_wait_element_without_time_makes_no_poll(screens, fake_clock, logs, timeout, text):
    engine = screens(SIGN_IN)
    assert engine.wait_element("Sign in", timeout=timeout) is False
    assert engine.adb.calls == [] and fake_clock.sleeps == []
    assert logs == [
        ("INFO", f"Waiting for 'Sign in' to be visible (timeout={text}s)"),
        ("WARNING", "Wait timed out for 'Sign in' to be visible"),
    ]


@pytest.mark.parametrize(
    "nodes, loading",
    [
        ([("", "android.widget.ProgressBar", "false", "")], True),
        ([("", "com.example.MyProgressBar", "false", "")], True),
        ([("", "android.app.ProgressDialog", "false", "")], True),
        ([("", "x.SpinningProgressView", "false", "")], True),
        ([("", "progressbar", "false", "")], False),  # class names are case-sensitive
        ([("Downloading", "android.widget.TextView", "false", "")], True),
        ([("PROCESSING", "android.widget.TextView", "false", "")], True),
        ([("Please wait...", "android.widget.TextView", "false", "")], True),
        ([("Ready", "android.widget.TextView", "false", "app:id/loading")], False),  # texts only
        ([], False),
    ],
)
def test_wait_for_loader_disappear_recognises_loaders(screens, nodes, loading):
    engine = screens(page(*nodes))
    assert engine.wait_for_loader_disappear(timeout=1) is (not loading)


def test_wait_for_loader_disappear_polls_through_the_cache(screens, fake_clock, logs):
    engine = screens(SPINNER, SIGN_IN)
    assert engine.wait_for_loader_disappear(timeout=10) is True
    # The second poll, 1.5 s on, still reads the held dump; the third sees the next screen.
    assert fake_clock.sleeps == [1.5, 1.5]
    assert engine.adb.dumps == 2
    assert logs[0] == ("INFO", "Waiting for loaders to disappear (timeout=10s)")
    assert logs[-1] == ("INFO", "Loader disappeared.")


@pytest.mark.parametrize("timeout, polls", [(0, 0), (2, 2)])
def test_wait_for_loader_disappear_times_out(screens, fake_clock, logs, timeout, polls):
    engine = screens(SPINNER)
    assert engine.wait_for_loader_disappear(timeout=timeout) is False
    assert fake_clock.sleeps == [1.5] * polls
    assert logs[-1] == ("WARNING", "Wait for loader timed out.")


def test_wait_for_page_ready_compares_fresh_dumps(screens, fake_clock, logs):
    engine = screens(SIGN_IN)
    assert engine.wait_for_page_ready() is True
    assert engine.adb.dumps == 3  # a new dump on every poll, even within the cache's lifetime
    assert fake_clock.sleeps == [0.5, 0.5]
    assert logs[0] == ("INFO", "Waiting for page stability (timeout=30s)")
    assert logs[-1] == ("INFO", "Page is stable and ready.")


def test_wait_for_page_ready_waits_for_the_screen_to_stop_changing(screens, fake_clock):
    engine = screens(EMPTY_PAGE, SPINNER, SIGN_IN_DISABLED, SIGN_IN)
    assert engine.wait_for_page_ready(timeout=10, stability_ms=1000) is True
    assert engine.adb.dumps == 6  # four different screens, then two more readings of the last
    assert fake_clock.sleeps == [0.5] * 5


@pytest.mark.parametrize(
    "dumps, polls",
    [
        ([SIGN_IN], 2),  # the second reading equals the first
        ([""], 1),  # an empty reading equals the empty start value
    ],
)
def test_wait_for_page_ready_with_zero_stability(screens, dumps, polls):
    engine = screens(*dumps)
    assert engine.wait_for_page_ready(stability_ms=0) is True
    assert engine.adb.dumps == polls


def test_wait_for_page_ready_times_out_silently(screens, logs):
    engine = screens(*[page((str(i), "android.widget.TextView", "false", "")) for i in range(10)])
    assert engine.wait_for_page_ready(timeout=2) is False
    assert logs[-1][0] == "DEBUG"  # no message at the timeout
    assert [m for level, m in logs if level != "DEBUG"] == ["Waiting for page stability (timeout=2s)"]


def test_wait_for_page_ready_without_time_makes_no_poll(screens, logs):
    engine = screens(SIGN_IN)
    assert engine.wait_for_page_ready(timeout=0) is False
    assert engine.adb.calls == []
    assert logs == [("INFO", "Waiting for page stability (timeout=0s)")]
