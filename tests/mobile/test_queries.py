"""Direct queries on a Mobile whose executor and device engine are recording fakes."""

import pytest

from orvanta.commands import core as c

FLUSH = ("execute", (), {})


def engine_calls(mobile):
    return [call for call in mobile._executor.calls if call[0] != "execute"]


@pytest.mark.parametrize(
    "query, args, operation",
    [
        ("get_device_info", (), "get_device_info"),
        ("get_page_source", (), "get_screen_hierarchy"),
        ("enabled", ("Login",), "is_enabled"),
        ("get_all_texts_displayed", (), "get_all_text"),
        ("get_all_elements_displayed", (), "get_all_elements"),
        ("get_text", ("Login",), "get_element_text"),
        ("get_all_text", ("list",), "get_element_text_recursive"),
        ("get_all_active_screens", (), "get_all_active_screens"),
        ("get_element_attributes", ("bounds=0,0,10,10",), "get_element_attributes"),
        ("get_focused_element", (), "get_focused_element"),
        ("get_logs", (["okhttp"],), "get_logs"),
        ("get_api_calls", (), "get_api_calls"),
        ("get_crash_logs", (), "get_crash_logs"),
        ("get_current_app", (), "get_current_app_info"),
    ],
)
def test_query_flushes_then_asks_the_engine_once_and_returns_its_answer(fake_mobile, query, args, operation):
    answer = object()
    fake_mobile._executor.adb.answers[operation] = answer

    assert getattr(fake_mobile, query)(*args) is answer
    assert fake_mobile._executor.calls == [FLUSH, (operation, args, {})]


def test_queued_actions_run_before_the_engine_is_read(fake_mobile):
    fake_mobile.tap("Menu").fill("Search", "shoes")
    fake_mobile.get_text("Result")

    assert fake_mobile._executor.calls == [
        ("execute", (c.TapCommand("Menu"), c.FillCommand("Search", "shoes")), {}),
        ("get_element_text", ("Result",), {}),
    ]
    assert fake_mobile._context.commands == []


@pytest.mark.parametrize("query, args", [("get_text", ("A",)), ("find_text", ("A",)), ("get_performance", ())])
def test_a_failing_flush_propagates_unchanged_and_the_engine_is_not_asked(fake_mobile, query, args):
    error = RuntimeError("device gone")
    fake_mobile._executor.fail_with = error
    fake_mobile.tap("Menu")

    with pytest.raises(RuntimeError) as raised:
        getattr(fake_mobile, query)(*args)

    assert raised.value is error
    assert engine_calls(fake_mobile) == []
    assert fake_mobile._context.commands == [c.TapCommand("Menu")]


@pytest.mark.parametrize("query", ["get_screen_text", "get_all_texts_displayed", "list_elements"])
def test_text_lists_all_come_from_one_flush_and_one_text_read(fake_mobile, query):
    fake_mobile._executor.adb.answers["get_all_text"] = ["Home", "Login"]

    assert getattr(fake_mobile, query)() == ["Home", "Login"]
    assert fake_mobile._executor.calls == [FLUSH, ("get_all_text", (), {})]


def test_list_elements_ignores_its_type(fake_mobile):
    fake_mobile._executor.adb.answers["get_all_text"] = ["OK"]

    assert fake_mobile.list_elements(type="checkbox") == fake_mobile.find_elements() == ["OK"]


@pytest.mark.parametrize("query", ["get_active_element", "get_selected_element"])
def test_focus_aliases_answer_the_focused_element(fake_mobile, query):
    focused = {"text": "user", "focused": True}
    fake_mobile._executor.adb.answers["get_focused_element"] = focused

    assert getattr(fake_mobile, query)() is focused
    assert fake_mobile._executor.calls == [FLUSH, ("get_focused_element", (), {})]


@pytest.mark.parametrize(
    "texts, needle, expected",
    [
        (["Welcome back, Ada"], "welcome", True),
        (["Welcome back, Ada"], "BACK, ada", True),
        (["Welcome back, Ada"], "Bob", False),
        (["Login", "Ünïcode Straße"], "STRASSE", False),
        (["Login", "Ünïcode Straße"], "ÜNÏCODE", True),
        (["Login"], "", True),
        ([], "", False),
        ([], "Login", False),
        ([], None, False),  # an empty screen answers False whatever the needle
    ],
)
def test_find_text_matches_part_of_a_text_ignoring_case(fake_mobile, texts, needle, expected):
    fake_mobile._executor.adb.answers["get_all_text"] = texts

    assert fake_mobile.find_text(needle) is expected
    assert fake_mobile._executor.calls == [FLUSH, ("get_all_text", (), {})]


def test_find_text_goes_through_an_overridden_screen_text(fake_executor_class):
    from orvanta.api.mobile import Mobile

    class Screen(Mobile):
        def get_screen_text(self):
            return ["From the subclass"]

    assert Screen().find_text("subclass") is True


@pytest.mark.parametrize(
    "info, expected",
    [
        ({"package": "org.sample", "activity": "org.sample.HomeActivity"}, "org.sample.HomeActivity"),
        ({"package": "unknown", "activity": "unknown"}, "unknown"),
        ({"package": "org.sample"}, "unknown"),
    ],
)
def test_current_screen_name_is_a_property_reading_the_foreground_activity(fake_mobile, info, expected):
    fake_mobile._executor.adb.answers["get_current_app_info"] = info

    assert fake_mobile.current_screen_name == expected
    assert fake_mobile._executor.calls == [FLUSH, ("get_current_app_info", (), {})]


@pytest.mark.parametrize("package", [None, ""])
def test_get_performance_without_a_package_measures_the_foreground_app(fake_mobile, package):
    engine = fake_mobile._executor.adb
    engine.answers["get_current_app_info"] = {"package": "org.sample", "activity": ".Main"}
    engine.answers["get_performance_stats"] = {"memory_mb": 12.5, "cpu_percent": "3%"}

    assert fake_mobile.get_performance(package) == {"memory_mb": 12.5, "cpu_percent": "3%"}
    assert fake_mobile._executor.calls == [
        FLUSH, FLUSH, ("get_current_app_info", (), {}), ("get_performance_stats", ("org.sample",), {})]


def test_get_performance_of_a_named_package_skips_the_foreground_lookup(fake_mobile):
    fake_mobile.get_performance(package="org.other")

    assert fake_mobile._executor.calls == [FLUSH, ("get_performance_stats", ("org.other",), {})]


def test_get_logs_passes_no_filters_by_default(fake_mobile):
    fake_mobile.get_logs()

    assert engine_calls(fake_mobile) == [("get_logs", (None,), {})]
