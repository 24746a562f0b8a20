"""The UI hierarchy dump, its two caches and the element list."""

import pytest

from engine_fakes import LOGIN, screen

DUMPED = ("DEBUG", "UI hierarchy dumped in 20ms")
HIT = ("DEBUG", "Hierarchy cache hit (TTL 3.0s)")


def test_two_readings_within_the_ttl_make_one_dump(engine, logs):
    assert engine.get_screen_hierarchy() == LOGIN
    engine.adb.clock.advance(2.9)
    assert engine.get_screen_hierarchy() == LOGIN
    assert engine.adb.dumps == 1 and len(engine.adb.calls) == 2
    assert logs == [DUMPED, HIT]
    assert engine._last_dump_time == pytest.approx(1_700_000_000.0)  # the moment of the request


@pytest.mark.parametrize("between, dumps", [
    (lambda e: e.adb.clock.advance(2.98), 2),  # the held dump is exactly cache_ttl old (after its 20 ms)
    (lambda e: e.get_screen_hierarchy(force_refresh=True), 2),
    (lambda e: e.invalidate_hierarchy_cache(), 2),
    (lambda e: setattr(e, "cache_ttl", 0.01), 2),
])
def test_a_spent_forced_or_invalidated_dump_is_made_again(engine, between, dumps):
    engine.get_screen_hierarchy()
    between(engine)
    engine.get_screen_hierarchy()
    assert engine.adb.dumps == dumps
    assert engine._screen_mutated is False


def test_invalidate_marks_the_screen_changed_and_keeps_the_coordinates(engine):
    engine.get_screen_hierarchy()
    coords = dict(engine._known_coords)
    engine.invalidate_hierarchy_cache()
    assert (engine._cached_xml, engine._last_dump_time, engine._screen_mutated) == (None, 0.0, True)
    assert engine._known_coords == coords


def test_an_empty_dump_is_cached_and_empties_the_coordinates(engine):
    engine.get_screen_hierarchy()
    engine.adb.xml = ""
    assert engine.get_screen_hierarchy(force_refresh=True) == ""
    assert engine.get_screen_hierarchy() == "" and engine._cached_xml == ""
    assert engine.adb.dumps == 2
    # The centres of the screen before would otherwise answer lookups on a screen that showed nothing.
    assert engine._known_coords == {}
    assert engine.find_coordinates("Login") is None


@pytest.mark.parametrize("result, message", [
    ((0, "ERROR: could not get idle state.\n", ""), "ERROR: could not get idle state."),
    ((1, "", "error: device offline\n"), "error: device offline"),
    ((137, "", ""), "exit status 137"),
])
def test_a_failed_dump_never_serves_the_file_of_an_earlier_screen(engine, logs, result, message):
    engine.get_screen_hierarchy()
    engine.adb.dump_result = result
    engine.adb.calls.clear()
    logs.clear()
    assert engine.get_screen_hierarchy(force_refresh=True) == ""
    assert engine.adb.calls == [["shell", "uiautomator", "dump", "/sdcard/view.xml"]]  # no cat
    assert ("WARNING", f"UI hierarchy dump failed: {message}") in logs
    # Neither the held dump nor the coordinates describe the old screen any longer.
    assert engine._cached_xml == "" and engine._known_coords == {}
    assert engine.find_coordinates("Login") is None
    assert engine.get_all_elements() == [] and engine.get_all_text() == []


@pytest.mark.parametrize("result, message", [
    ((1, "", "cat: /sdcard/view.xml: No such file or directory\n"), "cat: /sdcard/view.xml: No such file or directory"),
    ((1, "<?xml version='1.0' ?><hierarchy><node text='Old' bounds='[0,0][9,9]'", "cat: read error\n"),
     "<?xml version='1.0' ?><hierarchy><node text='Old' bounds='[0,0][9,9]' cat: read error"),
])
def test_a_dump_file_that_cannot_be_read_is_no_screen(engine, logs, result, message):
    engine.get_screen_hierarchy()
    engine.adb.cat_result = result
    logs.clear()
    assert engine.get_screen_hierarchy(force_refresh=True) == ""
    assert ("WARNING", f"UI hierarchy dump failed: {message}") in logs
    assert engine._known_coords == {} and engine.find_coordinates("Login") is None
    assert engine._screen_read_failure() == f"the dump failed: {message}"


def test_coordinates_are_refilled_from_every_fresh_dump(engine):
    engine._known_coords["stale"] = (1, 1)
    engine.get_screen_hierarchy()
    assert engine._known_coords == {
        "Welcome": (540, 150), "com.example.app:id/username": (540, 350), "Login": (540, 1200),
    }


@pytest.mark.parametrize("nodes, expected", [
    # The first element in document order keeps a key; one mapping for texts, descriptions and ids.
    ([{"text": "Go", "bounds": "[0,0][10,10]"}, {"resource-id": "Go", "text": "Next", "bounds": "[10,10][20,20]"}],
     {"Go": (5, 5), "Next": (15, 15)}),
    # Keys are trimmed of Unicode white space; empty keys are left out.
    ([{"text": "\u00a0 Send\u3000", "content-desc": " ", "bounds": "[0,0][5,5]"}], {"Send": (2, 2)}),
    # No bounds or fewer than four numbers: passed over. An empty rectangle counts.
    ([{"text": "a"}, {"text": "b", "bounds": "[1,2][3]"}, {"text": "c", "bounds": "[0,0][0,0]"}], {"c": (0, 0)}),
    # More than four numbers ends the fill; what came before stays.
    ([{"text": "a", "bounds": "[0,0][2,2]"}, {"text": "b", "bounds": "[0,0][2,2][4]"},
      {"text": "c", "bounds": "[0,0][2,2]"}], {"a": (1, 1)}),
])
def test_batch_cache_all_coords(engine, nodes, expected):
    engine._known_coords["old"] = (0, 0)
    engine._batch_cache_all_coords(screen(*nodes))
    assert engine._known_coords == expected


def test_batch_cache_all_coords_empties_the_mapping_for_text_that_is_not_xml(engine):
    known = engine._known_coords
    known["old"] = (0, 0)
    engine._batch_cache_all_coords("ERROR: null root node returned by UiTestAutomationBridge.")
    assert engine._known_coords is known and known == {}


@pytest.mark.parametrize("bounds, expected", [
    (None, None), ("", None), ("[]", None), ("[5,6]", [5, 6]), ("[0,210][1080,384]", [0, 210, 1080, 384]),
    ("[-5,6][7,8][9,10]", [5, 6, 7, 8, 9, 10]), ("[0,0][123456789012345678901234,1]", [0, 0, 123456789012345678901234, 1]),
])
def test_parse_bounds(engine, bounds, expected):
    assert engine._parse_bounds(bounds) == expected


def test_element_dictionary(engine):
    engine.adb.xml = screen(
        {"text": "\u2003 Name \n", "content-desc": "\u00a0d", "resource-id": " id ", "class": " android.widget.EditText ",
         "bounds": "[1,2][4,7]", "clickable": "true", "checked": "True", "focused": "TRUE", "enabled": "true"},
        {"bounds": "[0,0][1080,1920][5]"},
    )
    first, second = engine.get_all_elements()
    assert list(first.items()) == [
        ("text", "Name"), ("content-desc", "d"), ("resource-id", "id"), ("class", " android.widget.EditText "),
        ("bounds", [1, 2, 4, 7]), ("center", (2, 4)), ("clickable", True), ("checked", False),
        ("focused", False), ("enabled", True),
    ]
    assert second == {
        "text": "", "content-desc": "", "resource-id": "", "class": "", "bounds": [0, 0, 1080, 1920, 5],
        "center": (540, 960), "clickable": False, "checked": False, "focused": False, "enabled": False,
    }


def test_element_list_skips_elements_without_numbers_and_stops_at_short_bounds(engine, logs):
    engine.adb.xml = screen(
        {"text": "root-like"}, {"text": "none", "bounds": "[]"}, {"text": "a", "bounds": "[0,0][2,2]"},
        {"text": "short", "bounds": "[0,0][2]"}, {"text": "b", "bounds": "[0,0][2,2]"},
    )
    assert [e["text"] for e in engine.get_all_elements()] == ["a"]
    assert ("ERROR", "Failed to parse hierarchy for elements: list index out of range") in logs


def test_get_all_text_sorts_by_code_point_without_duplicates(engine):
    engine.adb.xml = screen(
        {"text": "b", "bounds": "[0,0][1,1]"}, {"text": " B ", "content-desc": "a"}, {"text": "a"},
        {"content-desc": "\u00e9"}, {"text": "  "},
    )
    assert engine.get_all_text() == ["B", "a", "b", "\u00e9"]


@pytest.mark.parametrize("reading, empty", [("get_all_text", []), ("get_all_elements", [])])
def test_readings_of_a_dump_that_is_not_xml_log_and_return_empty(engine, logs, reading, empty):
    engine.adb.xml = "<hierarchy><node text='x' bounds='[0,0][1,1]'>"
    assert getattr(engine, reading)() == empty
    errors = [m for level, m in logs if level == "ERROR"]
    assert len(errors) == 1
    prefix = "Failed to parse text from hierarchy: " if reading == "get_all_text" else \
        "Failed to parse hierarchy for elements: "
    assert errors[0].startswith(prefix) and "line 1" in errors[0]
    assert engine._known_coords == {}
