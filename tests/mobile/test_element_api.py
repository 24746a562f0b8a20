"""ElementAPI: factories, forwarding to the Mobile, attribute reads and tree navigation with retries."""

import pytest

from orvanta.api.mobile import ElementAPI, RelationalAPI
from orvanta.commands import core as c

FLUSH = ("execute", (), {})


@pytest.mark.parametrize("factory", ["element", "button", "input"])
def test_factories_make_a_handle_bound_to_the_mobile_and_queue_nothing(fake_mobile, factory):
    handle = getattr(fake_mobile, factory)(name="Login")

    assert type(handle) is ElementAPI
    assert (handle.target, handle._context, handle._mobile) == ("Login", fake_mobile._context, fake_mobile)
    assert handle._context is fake_mobile._context
    assert fake_mobile._context.commands == []
    assert fake_mobile._executor.calls == []


@pytest.mark.parametrize(
    "act, record",
    [
        (lambda h: h.tap(), c.TapCommand("Login")),
        (lambda h: h.click(), c.TapCommand("Login")),
        (lambda h: h.fill("bob"), c.FillCommand("Login", "bob")),
        (lambda h: h.double_tap(), c.DoubleTapCommand("Login")),
        (lambda h: h.double_click(), c.DoubleTapCommand("Login")),
        (lambda h: h.long_press(), c.LongPressCommand("Login", 1000)),
        (lambda h: h.long_press(duration=250), c.LongPressCommand("Login", 250)),
        (lambda h: h.clear(), c.ClearCommand("Login")),
        (lambda h: h.clear_text(), c.ClearCommand("Login")),
        (lambda h: h.visible(), c.VisibleCommand("Login")),
        (lambda h: h.wait_for_element(), c.WaitElementCommand("Login", "visible", 30)),
        (lambda h: h.wait_until_visible(timeout=5), c.WaitElementCommand("Login", "visible", 5)),
        (lambda h: h.wait_until_clickable(), c.WaitElementCommand("Login", "clickable", 30)),
        (lambda h: h.wait_until_gone(7), c.WaitElementCommand("Login", "gone", 7)),
        (lambda h: h.capture_element_screenshot(), c.ElementScreenshotCommand("Login", None)),
        (lambda h: h.capture_element_screenshot(name="form"), c.ElementScreenshotCommand("Login", "form")),
        (lambda h: h.scroll_to_element(), c.ScrollToCommand("Login", "down")),
        (lambda h: h.scroll_to_element(direction="up"), c.ScrollToCommand("Login", "up")),
    ],
)
def test_actions_queue_one_record_on_the_mobile_queue_and_return_the_mobile(fake_mobile, act, record):
    assert act(fake_mobile.element("Login")) is fake_mobile
    assert fake_mobile._context.commands == [record]
    assert fake_mobile._executor.calls == []


def test_forwarded_calls_go_through_the_mobile_methods(fake_executor_class):
    from orvanta.api.mobile import Mobile

    seen = []

    class Recording(Mobile):
        def double_tap(self, target):
            seen.append(("double_tap", target))
            return "double"

        def is_visible(self, target, timeout=0):
            seen.append(("is_visible", target, timeout))
            return True

        def get_text(self, target):
            seen.append(("get_text", target))
            return "Hello"

    mobile = Recording()
    handle = mobile.element("Greeting")

    assert handle.double_tap() == "double"
    assert handle.is_visible() is True
    assert handle.is_visible(timeout=5) is True
    assert handle.get_text() == "Hello"
    assert seen == [("double_tap", "Greeting"), ("is_visible", "Greeting", 0), ("is_visible", "Greeting", 5),
                    ("get_text", "Greeting")]


@pytest.mark.parametrize(
    "check, operation, answer, then",
    [("is_visible", "is_present", True, []), ("is_present", "is_present", True, []),
     ("is_gone", "is_present", False, [("_screen_read_failure", (), {})]),  # absent only on a screen that was read
     ("is_enabled", "is_enabled", True, []), ("enabled", "is_enabled", True, [])],
)
def test_checks_ask_once_with_the_handle_target(fake_mobile, check, operation, answer, then):
    fake_mobile._executor.adb.answers[operation] = answer

    assert getattr(fake_mobile.element("Save"), check)() is True
    assert fake_mobile._executor.calls == [FLUSH, (operation, ("Save",), {})] + then


@pytest.mark.parametrize("relation", ["below", "above", "left_of", "right_of"])
def test_relational_starts_ignore_the_handle_target(fake_mobile, relation):
    builder = getattr(fake_mobile.element("Anything"), relation)(anchor="Email")

    assert type(builder) is RelationalAPI
    assert (builder.anchor, builder.relation, builder.target_text, builder.target_type) == (
        "Email", relation, None, None)
    assert builder._context is fake_mobile._context and builder._mobile is fake_mobile


ATTRIBUTES = {"text": "Sign in", "class": "android.widget.Button", "bounds": [48, 900, 1032, 1020],
              "clickable": True, "avg_color": "#3366ff"}


@pytest.mark.parametrize(
    "answer, name, expected",
    [(ATTRIBUTES, "class", "android.widget.Button"), (ATTRIBUTES, "bounds", [48, 900, 1032, 1020]),
     (ATTRIBUTES, "clickable", True), (ATTRIBUTES, "hint", None), ({}, "class", None)],
)
def test_get_attribute_reads_one_entry_after_a_flush(fake_mobile, answer, name, expected):
    fake_mobile._executor.adb.answers["get_element_attributes"] = answer
    fake_mobile.tap("Open form")

    assert fake_mobile.element("Sign in").get_attribute(name) == expected
    assert fake_mobile._executor.calls == [
        ("execute", (c.TapCommand("Open form"),), {}), ("get_element_attributes", ("Sign in",), {})]


def test_get_attributes_returns_the_engine_dictionary(fake_mobile):
    fake_mobile._executor.adb.answers["get_element_attributes"] = ATTRIBUTES

    assert fake_mobile.element("Sign in").get_attributes() is ATTRIBUTES


def test_get_text_flushes_itself_and_again_through_the_mobile(fake_mobile):
    fake_mobile._executor.adb.answers["get_element_text"] = "Sign in"

    assert fake_mobile.element("login_button").get_text() == "Sign in"
    assert fake_mobile._executor.calls == [FLUSH, FLUSH, ("get_element_text", ("login_button",), {})]


def test_get_all_text_reads_the_subtree_through_the_mobile(fake_mobile):
    fake_mobile._executor.adb.answers["get_element_text_recursive"] = "Row 1 Details"

    assert fake_mobile.element("row").get_all_text() == "Row 1 Details"
    assert fake_mobile._executor.calls == [FLUSH, ("get_element_text_recursive", ("row",), {})]


# navigation method, its arguments, the engine operation, the operation's arguments after the target,
# a hit, and what the handle returns on a miss at the time-out (an exception message or an empty list)
NAVIGATION = [
    ("parent", {}, "get_parent_locator", (), "bounds=0,0,1080,2400",
     "Could not find parent for element: Login"),
    ("child", {"index": 2}, "get_child_locator", (2,), "bounds=0,10,5,20",
     "Could not find child at index 2 for element: Login"),
    ("sibling", {"index": -1}, "get_sibling_locator", (-1,), "bounds=1,2,3,4",
     "Could not find sibling at index -1 for element: Login"),
    ("children", {}, "get_children_locators", (), ["bounds=0,0,1,1", "bounds=0,1,1,2"], []),
    ("siblings", {}, "get_siblings_locators", (), ["bounds=5,5,6,6"], []),
]


def make_hit(hit, mobile):
    if isinstance(hit, list):
        return [ElementAPI(locator, mobile._context, mobile) for locator in hit]
    return ElementAPI(hit, mobile._context, mobile)


def describe(result):
    if isinstance(result, list):
        return [describe(handle) for handle in result]
    assert type(result) is ElementAPI
    return (result.target, result._context, result._mobile)


@pytest.mark.parametrize("method, kwargs, operation, extra, hit, miss", NAVIGATION)
def test_navigation_answering_at_the_third_lookup_invalidates_and_pauses_twice(
        fake_mobile, fake_clock, method, kwargs, operation, extra, hit, miss):
    answers = iter([None if isinstance(hit, str) else [], "" if isinstance(hit, str) else [], hit])
    fake_mobile._executor.adb.answers[operation] = lambda *args: next(answers)
    fake_mobile.tap("Open list")

    result = getattr(fake_mobile.element("Login"), method)(**kwargs)

    assert describe(result) == describe(make_hit(hit, fake_mobile))
    lookup = (operation, ("Login",) + extra, {})
    invalidate = ("invalidate_hierarchy_cache", (), {})
    assert fake_mobile._executor.calls == [
        ("execute", (c.TapCommand("Open list"),), {}), lookup, invalidate, lookup, invalidate, lookup]
    assert fake_clock.sleeps == [0.5, 0.5]


@pytest.mark.parametrize("method, kwargs, operation, extra, hit, miss", NAVIGATION)
def test_navigation_at_timeout_zero_makes_one_lookup(fake_mobile, fake_clock, method, kwargs, operation, extra,
                                                     hit, miss):
    if isinstance(miss, str):
        with pytest.raises(ValueError) as raised:
            getattr(fake_mobile.element("Login"), method)(timeout=0, **kwargs)
        assert str(raised.value) == miss
    else:
        assert getattr(fake_mobile.element("Login"), method)(timeout=0, **kwargs) == []
    assert fake_mobile._executor.calls == [FLUSH, (operation, ("Login",) + extra, {})]
    assert fake_clock.sleeps == []


@pytest.mark.parametrize("method, kwargs, operation, extra, hit, miss", NAVIGATION)
def test_navigation_gives_up_after_the_default_ten_seconds(fake_mobile, fake_clock, method, kwargs, operation,
                                                           extra, hit, miss):
    expected = pytest.raises(ValueError, match=f"^{miss}$") if isinstance(miss, str) else None
    if expected:
        with expected:
            getattr(fake_mobile.element("Login"), method)(**kwargs)
    else:
        assert getattr(fake_mobile.element("Login"), method)(**kwargs) == []
    lookups = [call for call in fake_mobile._executor.calls if call[0] == operation]
    assert len(lookups) == 21
    assert fake_clock.sleeps == [0.5] * 20


def test_a_hit_found_in_the_lookup_after_the_timeout_is_returned(fake_mobile, fake_clock):
    answers = iter([None, None, None, "bounds=1,1,2,2"])
    fake_mobile._executor.adb.answers["get_parent_locator"] = lambda target: next(answers)

    assert fake_mobile.element("x").parent(timeout=1.5).target == "bounds=1,1,2,2"


def test_navigation_message_shows_the_index_as_given(fake_mobile, fake_clock):
    with pytest.raises(ValueError, match=r"^Could not find child at index 3 for element: bounds=0,0,9,9$"):
        fake_mobile.element("bounds=0,0,9,9").child(3, 0)


def test_navigation_flush_error_ends_the_call_before_any_lookup(fake_mobile, fake_clock):
    error = RuntimeError("tap failed")
    fake_mobile._executor.fail_with = error

    with pytest.raises(RuntimeError) as raised:
        fake_mobile.element("Login").children()
    assert raised.value is error
    assert [name for name, *_ in fake_mobile._executor.calls] == ["execute"]


def test_navigated_handles_chain_on_the_same_queue(fake_mobile, fake_clock):
    engine = fake_mobile._executor.adb
    engine.answers["get_child_locator"] = lambda target, index: f"bounds={index},0,9,9"

    row = fake_mobile.element("list").child(1, timeout=0)
    assert row.child(0, timeout=0).tap() is fake_mobile
    assert fake_mobile._context.commands == [c.TapCommand("bounds=0,0,9,9")]
    assert [call[1] for call in engine.calls if call[0] == "get_child_locator"] == [("list", 1),
                                                                                       ("bounds=1,0,9,9", 0)]
