"""State and attribute queries against a scripted adb runner (the `engine` fixture)."""

import pytest

SCREEN = (
    "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?><hierarchy rotation=\"0\">"
    '<node text="" class="android.widget.FrameLayout" bounds="[0,0][1080,1920]">'
    '<node text="Agree to terms" resource-id="app:id/terms" class="android.widget.CheckBox" checked="false"'
    ' enabled="true" bounds="[0,100][1080,200]" />'
    '<node text="Agree" resource-id="app:id/agree" class="android.widget.CheckBox" checked="true"'
    ' enabled="true" bounds="[0,200][1080,300]" />'
    '<node text="  Save  " resource-id="app:id/save" class="android.widget.Button" enabled="false"'
    ' focused="true" bounds="[0,300][540,400]" />'
    '<node text="save" resource-id="app:id/save_copy" class="android.widget.Button" enabled="true"'
    ' bounds="[540,300][1080,400]" />'
    '<node content-desc="Menu" class="android.widget.ImageButton" enabled="true" />'
    '<node text="Done" resource-id="app:id/done" class="android.widget.Button" enabled="True"'
    ' checked="true" bounds="[0,500][1080,600]" />'
    "</node></hierarchy>"
)


@pytest.fixture
def screen(engine):
    engine.adb.xml = SCREEN
    return engine


@pytest.mark.parametrize(
    "target, enabled",
    [
        ("SAVE", False),  # the first node that matches decides
        (" save", False),  # the target is not trimmed
        ("app:id/save_copy", True),
        ("menu", True),  # nodes without bounds count here
        ("Done", False),  # only the text "true" is enabled
        ("Agree", True),
        ("agree to", False),  # equality, not containment
        ("", False),  # the root element matches first and has no "enabled"
    ],
)
def test_is_enabled(screen, target, enabled):
    assert screen.is_enabled(target) is enabled


@pytest.mark.parametrize("xml", ["", "<hierarchy><node text='Save'", "not xml at all"])
def test_is_enabled_is_false_without_a_readable_dump(engine, xml):
    engine.adb.xml = xml
    assert engine.is_enabled("Save") is False


@pytest.mark.parametrize(
    "target, present",
    [
        ("agree", True),
        ("ID/SAVE_C", True),  # part of a resource id, any case
        ("Menu", False),  # no bounds: not in the element list
        ("Cancel", False),
        ("", True),
    ],
)
def test_is_present(screen, target, present):
    assert screen.is_present(target) is present


def test_is_present_on_an_empty_screen(engine):
    engine.adb.xml = ""
    assert engine.is_present("") is False


@pytest.mark.parametrize(
    "target, checked",
    [
        ("agree", True),  # equal text beats the earlier partial match
        ("AGREE TO", False),
        ("app:id/done", True),
        ("", False),  # the first element with an empty text (the frame)
    ],
)
def test_is_checked(screen, logs, target, checked):
    assert screen.is_checked(target) is checked
    assert logs[-1] == ("DEBUG", f"State check for '{target}': checked={checked}")


def test_is_checked_without_a_match_is_false_and_silent(screen, logs):
    screen.get_screen_hierarchy()
    logs.clear()
    assert screen.is_checked("Cancel") is False
    assert logs == [("DEBUG", "Hierarchy cache hit (TTL 3.0s)")]


@pytest.mark.parametrize(
    "query, target, answer",
    [
        # A bounds= locator with four integers (what child(), sibling() and parent() hand out) names the
        # element with exactly those bounds.
        ("is_present", "bounds=0,200,1080,300", True),
        ("is_present", "bounds=0, 300,540 ,400", True),
        ("is_present", "bounds=0,200,1080,301", False),  # one pixel off: no tolerance
        ("is_present", "bounds=0,200,1080", False),  # three integers: a text like any other
        ("is_checked", "bounds=0,100,1080,200", False),
        ("is_checked", "bounds=0,200,1080,300", True),
        ("is_checked", "bounds=0,500,1080,600", True),
        ("is_enabled", "bounds=0,300,540,400", False),
        ("is_enabled", "bounds=540,300,1080,400", True),
        ("is_enabled", "bounds=0,300,540,401", False),
    ],
)
def test_state_queries_on_a_bounds_locator(screen, query, target, answer):
    assert getattr(screen, query)(target) is answer


@pytest.fixture
def visual(screen):
    """Records the element dictionaries handed to _add_visual_attributes and marks what it returns."""
    screen.measured = []

    def add_visual_attributes(el):
        screen.measured.append(dict(el))
        el["measured"] = True
        return el

    screen._add_visual_attributes = add_visual_attributes
    return screen


@pytest.mark.parametrize(
    "target, text",
    [
        ("bounds=0,200,1080,300", "Agree"),
        ("bounds=540, 300, 1080, 400", "save"),
        ("bounds=0,+300,540,400", "Save"),
        ("xpath=//android.widget.Button", "Save"),
        ("agree", "Agree"),
        ("ree to", "Agree to terms"),
    ],
)
def test_get_element_attributes_finds_the_element_and_measures_it(visual, target, text):
    result = visual.get_element_attributes(target)
    assert result["text"] == text and result["measured"] is True
    assert [el["text"] for el in visual.measured] == [text]
    assert list(result)[:10] == [
        "text", "content-desc", "resource-id", "class", "bounds", "center", "clickable", "checked", "focused",
        "enabled",
    ]


@pytest.mark.parametrize(
    "target",
    [
        "bounds=0,200,1080,301",  # one pixel off: no tolerance, then scored as text
        "bounds=a,b,c,d",
        "xpath=//android.widget.Spinner",
        "Cancel",
    ],
)
def test_get_element_attributes_without_a_match_warns(visual, logs, target):
    assert visual.get_element_attributes(target) == {}
    assert visual.measured == []
    assert logs[-1] == ("WARNING", f"No element found matching locator target: '{target}'")


def test_get_focused_element(visual):
    assert visual.get_focused_element()["resource-id"] == "app:id/save"
    visual.adb.xml = SCREEN.replace('focused="true"', "")
    visual.invalidate_hierarchy_cache()
    assert visual.get_focused_element() == {}
    assert len(visual.measured) == 1


def test_queries_read_the_held_dump(screen):
    screen.is_enabled("Save")
    screen.is_present("Save")
    screen.is_checked("Save")
    assert screen.adb.dumps == 1
    assert screen._screen_mutated is False
