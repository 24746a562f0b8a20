"""The locator engine: node scoring for text, bounds and path locators, and find_coordinates."""

import xml.etree.ElementTree as ET

import pytest

from engine_fakes import screen


def node(name, i, **attributes):
    """A node named `name` whose bounds put its centre at (i * 10 + 5, 5): unique per position."""
    attributes.setdefault("bounds", f"[{i * 10},0][{i * 10 + 10},10]")
    return {"name": name, **{k.replace("_", "-"): v for k, v in attributes.items()}}


# (nodes, locator, class hint, name of the node expected or None)
SCORING = [
    # Equality with text, description or id beats containment; case does not matter, the target is not trimmed.
    ([node("a", 0, text="Login now"), node("b", 1, text="LOGIN")], "login", None, "b"),
    ([node("a", 0, text="Submit form"), node("b", 1, resource_id="SUBMIT")], "Submit", None, "b"),
    ([node("a", 0, text=" OK\u00a0")], "ok", None, "a"),
    ([node("a", 0, text="OK")], " ok", None, None),
    ([node("a", 0, content_desc="\u00c9CRAN principal"), node("b", 1, text="\u00e9cran")], "\u00c9cran", None, "b"),
    # The class hint adds 50 anywhere in the class name, any case, only to nodes that match the text.
    ([node("a", 0, text="Name", **{"class": "android.widget.TextView"}),
      node("b", 1, text="Name", **{"class": "android.widget.EditText"})], "Name", "edittext", "b"),
    ([node("a", 0, text="Name", **{"class": "android.widget.TextView"}),
      node("b", 1, text="Name", **{"class": "android.widget.EditText"})], "Name", None, "a"),
    ([node("a", 0, text="Email", **{"class": "android.widget.TextView"}),
      node("b", 1, text="", **{"class": "android.widget.EditText"})], "Email", "EditText", "a"),
    ([node("a", 0, text="Name field", **{"class": "android.widget.EditText"}),
      node("b", 1, text="Name")], "Name", "EditText", "a"),
    # Clickable "true" adds 10; "True" does not.
    ([node("a", 0, text="OK"), node("b", 1, text="OK", clickable="true")], "ok", None, "b"),
    ([node("a", 0, text="OK"), node("b", 1, text="OK", clickable="True")], "ok", None, "a"),
    ([node("a", 0, text="OK button", clickable="true"), node("b", 1, text="OK")], "ok", None, "b"),
    # The search rule.
    ([node("a", 0, text="Search Labs"), node("b", 1, text="Search history"), node("c", 2, text="Search")],
     "Search", None, "c"),
    ([node("a", 0, text="Search Labs"), node("b", 1, text="Search history")], "SEARCH", None, "b"),
    ([node("a", 0, text="Searching", content_desc="labs"), node("b", 1, text="Search now")], "search", None, "b"),
    ([node("a", 0, text="Search Labs history")], "Search", None, "a"),
    ([node("a", 0, text="Search things", content_desc="history"), node("b", 1, text="Search history")],
     "Search", None, "a"),
    # Ties go to document order; a node without bounds is never chosen.
    ([node("a", 0, text="Item"), node("b", 1, text="Item")], "item", None, "a"),
    ([node("a", 0, text="ok", bounds=""), node("b", 1, text="ok button")], "ok", None, "b"),
    # An empty text locator scores every node: the first with bounds among the best.
    ([node("a", 0, text="x"), node("b", 1)], "", None, "a"),
    # Bounds locators: exact match first, else the nearest within 20 pixels, earlier on a tie.
    ([node("a", 0, bounds="[0,0][10,11]"), node("b", 1, bounds="[0,0][10,10]")], "bounds=0,0,10,10", None, "b"),
    ([node("a", 0, bounds="[0,0][10,12]"), node("b", 1, bounds="[0,0][10,8]")], "bounds=0,0,10,10", None, "a"),
    ([node("a", 0, bounds="[0,0][10,30]")], "bounds=0,0,10,10", None, "a"),
    ([node("a", 0, bounds="[0,0][10,31]")], "bounds=0,0,10,10", None, None),
    ([node("a", 0, bounds="[10,20][30,40]")], "bounds=10,20,30", None, "a"),
    ([node("a", 0, bounds="[10,20][30,40]")], "bounds= 10, +20 ,30,40", None, "a"),
    ([node("a", 0, bounds="[0,0][10,10]")], "bounds=[0,0][10,10]", None, None),
    ([node("a", 0, bounds="[0,0][10,10]")], "bounds=", None, None),
    ([node("a", 0, text="bounds=0,0,10,10", bounds="[500,500][600,600]")], "bounds=0,0,10,10", "x", None),
    # Path locators use one class name: the first piece with a dot or ending in Layout, View or Button.
    ([node("a", 0, **{"class": "android.widget.TextView"}), node("b", 1, **{"class": "android.widget.Button"}),
      node("c", 2, **{"class": "android.widget.Button"})], "xpath=//android.widget.Button[2]", None, "b"),
    ([node("a", 0, **{"class": "android.widget.ImageButton"}), node("b", 1, **{"class": "Button"}),
      node("c", 2, **{"class": "android.widget.Button"})], "xpath=//Button", None, "b"),
    ([node("a", 0, **{"class": "android.widget.TextView"})], "xpath=//*[text()='OK']", None, None),
    ([node("a", 0, **{"class": "android.widget.TextView"}), node("b", 1, **{"class": "android.widget.FrameLayout"})],
     "xpath=//android.widget.FrameLayout/android.widget.TextView", None, "b"),
    ([node("a", 0, **{"class": "android.widget.TextView"}), node("b", 1, **{"class": "android.widget.EditText"})],
     "xpath=//*[@class='android.widget.EditText']", None, "b"),
    ([node("a", 0, **{"class": "android.widget.TextView"}), node("b", 1, **{"class": "Foo"})],
     "xpath=//Foo[@x]", None, "b"),
    ([node("a", 0, **{"class": "android.widget.TextView"})], "xpath=  //**TextView\u3000", None, "a"),
]


@pytest.mark.parametrize("nodes, locator, hint, expected", SCORING)
def test_find_node_on_an_element_tree(engine, nodes, locator, hint, expected):
    root = ET.fromstring(screen(*nodes))
    found = engine._find_node(root, locator, hint)
    assert (found.get("name") if found is not None else None) == expected
    if found is not None:
        assert any(found is element for element in root.iter())


def needs_a_dump(locator):
    """find_coordinates refuses an empty target and answers four-number bounds locators without a dump."""
    four_numbers = locator.startswith("bounds=") and len(locator.split(",")) == 4 and "[" not in locator
    return locator != "" and not four_numbers


@pytest.mark.parametrize("nodes, locator, hint, expected", [case for case in SCORING if needs_a_dump(case[1])])
def test_find_coordinates_on_a_dump_chooses_the_same_node(engine, nodes, locator, hint, expected):
    engine.adb.xml = screen(*nodes)
    numbers = {n["name"]: engine._parse_bounds(n.get("bounds")) for n in nodes}
    centres = {name: ((b[0] + b[2]) // 2, (b[1] + b[3]) // 2) for name, b in numbers.items() if b}
    assert engine.find_coordinates(locator, hint, force_refresh=True) == (centres[expected] if expected else None)


def test_find_node_searches_below_the_given_element(engine):
    root = ET.fromstring("<a><b text='x' bounds='[0,0][1,1]'/><c><d text='x' bounds='[2,2][3,3]'/></c></a>")
    assert engine._find_node(root.find("c"), "x").tag == "d"


@pytest.mark.parametrize("locator, expected", [
    ("bounds=100,200,300,400", (200, 300)),
    ("bounds=101,201,300,400", (200, 300)),
    ("bounds= 1, 2 ,3,4 ", (2, 3)),
    ("bounds=-3,-3,0,0", (-2, -2)),
    ("bounds=-5,0,2,1", (-2, 0)),
])
def test_bounds_locator_with_four_numbers_needs_no_dump(engine, logs, locator, expected):
    assert engine.find_coordinates(locator) == expected
    assert engine.adb.calls == [] and logs == [] and engine._known_coords == {}


def test_empty_target_is_refused_without_any_run(engine):
    assert engine.find_coordinates("") is None and engine.find_coordinates(None) is None
    assert engine.adb.calls == []


def test_found_point_is_cached_under_the_locator_and_logged(engine, logs):
    assert engine.find_coordinates("login") == (540, 1200)
    assert engine._known_coords["login"] == (540, 1200)
    assert ("DEBUG", "Smart Match 'login': class=android.widget.Button, text='Login' -> (540, 1200)") in logs
    logs.clear()
    assert engine.find_coordinates("login", "EditText") == (540, 1200)
    assert logs == [("DEBUG", "Locator coordinate cache hit for 'login': (540, 1200)")]
    assert engine.adb.dumps == 1


def test_smart_match_writes_missing_attributes_as_none(engine, logs):
    engine.adb.xml = screen({"content-desc": " Menu ", "bounds": "[0,0][10,10]"})
    engine.find_coordinates("menu")
    assert ("DEBUG", "Smart Match 'menu': class=None, text='None' -> (5, 5)") in logs


def test_a_changed_screen_is_dumped_again_instead_of_using_the_coordinate_cache(engine):
    engine.find_coordinates("Login")
    engine.invalidate_hierarchy_cache()
    engine.adb.xml = screen({"text": "Login", "bounds": "[0,0][100,100]"})
    assert engine.find_coordinates("Login") == (50, 50)
    assert engine.adb.dumps == 2 and engine._screen_mutated is False


def test_force_refresh_skips_the_coordinate_cache(engine):
    engine.get_screen_hierarchy()
    engine._known_coords["Login"] = (1, 1)
    assert engine.find_coordinates("Login") == (1, 1)
    assert engine.find_coordinates("Login", force_refresh=True) == (540, 1200)
    assert engine.adb.dumps == 2


@pytest.mark.parametrize("bounds, message", [
    ("[0,0][10,10][20]", "too many values to unpack (expected 4)"),
    ("[0,0][10]", "not enough values to unpack (expected 4, got 3)"),
    (None, "expected string or bytes-like object, got 'NoneType'"),
])
def test_a_found_node_with_unusable_bounds_logs_an_error(engine, logs, bounds, message):
    attributes = {"class": "android.widget.Button"} if bounds is None else {"text": "Go", "bounds": bounds}
    engine.adb.xml = screen(attributes)
    locator = "xpath=//Button" if bounds is None else "Go"
    assert engine.find_coordinates(locator) is None
    assert ("ERROR", f"Failed to parse UI hierarchy: {message}") in logs
    assert locator not in engine._known_coords


@pytest.mark.parametrize("xml", ["", screen({"text": "Other", "bounds": "[0,0][1,1]"}),
                                 screen({"text": "Go", "bounds": "[]"})])
def test_nothing_found_gives_none_without_an_error(engine, logs, xml):
    engine.adb.xml = xml
    assert engine.find_coordinates("Go") is None
    assert not [m for level, m in logs if level == "ERROR"]


def test_a_dump_that_is_not_xml_logs_an_error(engine, logs):
    engine.adb.xml = "<hierarchy><node"
    assert engine.find_coordinates("Go") is None
    assert [m.startswith("Failed to parse UI hierarchy: ") for level, m in logs if level == "ERROR"] == [True]


def test_fuzzy_bounds_locator_is_cached_under_its_text(engine):
    engine.adb.xml = screen({"text": "x", "bounds": "[10,20][30,40]"})
    assert engine.find_coordinates("bounds=10,20,30") == (20, 30)
    assert engine._known_coords["bounds=10,20,30"] == (20, 30)


def every_character():
    """Every character an XML attribute can hold beyond ASCII, in groups of 5,000, each closed by a letter so
    that no group ends in a blank that the text's stripping would drop."""
    found = [chr(c) for c in range(0x80, 0x110000) if not 0xD800 <= c <= 0xDFFF and c not in (0xFFFE, 0xFFFF)]
    return ["".join(found[i:i + 5000]) + "x" for i in range(0, len(found), 5000)]


def test_text_locators_lower_case_every_character_as_python_does(engine):
    # Capital sigma, which Python lowers by its neighbours (final after a cased letter, also across
    # case-ignorable ones), the dotted capital I (two code points), then every character.
    texts = ["ΟΔΟΣ", "ΣΑΣ ΚΑΙ Σ", "Σ", "Α.Σ", "ΑΣ\u0308", "ΑΣΑ", "İSTANBUL", "\u0130", *every_character()]
    engine.adb.xml = screen(*({"text": f"n{k} {text}", "bounds": f"[0,0][{2 * k},{2 * k}]"}
                              for k, text in enumerate(texts)))
    found = [engine.find_coordinates(f"n{k} {text}".lower()) for k, text in enumerate(texts)]
    assert found == [(k, k) for k in range(len(texts))]
