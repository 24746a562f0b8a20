"""Element text and tree navigation on one fixture tree."""

import pytest

TREE = """<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>
<hierarchy rotation="0">
  <node class="android.widget.FrameLayout" resource-id="app:id/frame" bounds="[0,0][1080,1920]">
    <node text="OK" class="android.widget.Button" bounds="[0,100][540,200]">
      <node text="Cancel" class="android.widget.TextView" bounds="[0,100][270,200]" />
    </node>
    <node class="android.widget.LinearLayout" resource-id="app:id/row" bounds="[0,210][1080,384]">
      <node class="android.view.View" resource-id="app:id/no_bounds" />
      <node text=" A " class="android.widget.TextView" bounds="[0,210][300,384]" />
      <node text="B" content-desc="B" class="android.widget.TextView" bounds="[300,210][600,384]" />
      <node text="A" class="android.widget.TextView" bounds="[600,210][1080,384]" />
    </node>
    <node content-desc="Save" class="android.widget.ImageButton" resource-id="app:id/save" bounds="[0,400][540,500]">
      <node text="save" class="android.widget.TextView" bounds="[0,400][540,500]" />
    </node>
    <node class="android.view.View" resource-id="app:id/empty" bounds="[0,500][1080,600]">
      <node class="android.view.View" bounds="[0,500][540,600]" />
    </node>
    <node class="android.view.View" resource-id="app:id/holder" bounds="[0,600][1080,700]">
      <node text="Lonely" class="android.widget.TextView" bounds="[007,600][1080,700][5,5]" />
    </node>
    <node class="android.view.View" resource-id="app:id/broken" bounds="[0,700][1080,800]">
      <node text="first" class="android.widget.TextView" bounds="[0,700][100,800]" />
      <node text="second" class="android.widget.TextView" bounds="[100,700][200]" />
      <node text="third" class="android.widget.TextView" bounds="[200,700][300,800]" />
    </node>
  </node>
</hierarchy>
"""

FRAME = "bounds=0,0,1080,1920"
ROW = ["bounds=0,210,300,384", "bounds=300,210,600,384", "bounds=600,210,1080,384"]


@pytest.fixture
def tree(engine):
    engine.adb.xml = TREE
    return engine


@pytest.mark.parametrize(
    "target, text, recursive",
    [
        ("OK", "OK", "OK Cancel"),
        ("app:id/row", "A B", "A B"),  # descendants only, each text once, text before description
        ("app:id/save", "Save", "Save save"),  # the comparison is case-sensitive
        ("app:id/empty", None, ""),
        ("Nothing here", None, ""),
    ],
)
def test_element_texts(tree, target, text, recursive):
    assert tree.get_element_text(target) == text
    assert tree.get_element_text_recursive(target) == recursive


@pytest.mark.parametrize(
    "operation, args, expected",
    [
        ("get_parent_locator", ("Cancel",), "bounds=0,100,540,200"),
        ("get_parent_locator", ("app:id/frame",), None),  # the dump's root carries no bounds
        ("get_parent_locator", ("Nothing here",), None),
        ("get_child_locator", ("app:id/row", 0), None),  # the first child has no bounds
        ("get_child_locator", ("app:id/row", 1), ROW[0]),
        ("get_child_locator", ("app:id/row", 3), ROW[2]),
        ("get_child_locator", ("app:id/row", 4), None),
        ("get_child_locator", ("app:id/row", -1), None),
        ("get_child_locator", ("app:id/row", "1"), None),
        ("get_child_locator", ("app:id/row", 1.0), None),
        ("get_child_locator", ("app:id/row", None), None),
        ("get_child_locator", ("Nothing here", 0), None),
        ("get_children_locators", ("app:id/row",), ROW),
        ("get_children_locators", ("app:id/broken",), ["bounds=0,700,100,800"]),  # stops at three numbers
        ("get_children_locators", ("Cancel",), []),
        ("get_children_locators", ("Nothing here",), []),
        ("get_siblings_locators", ("B",), ROW),
        ("get_siblings_locators", ("Lonely",), ["bounds=7,600,1080,700"]),  # first four numbers, as integers
        ("get_siblings_locators", ("app:id/frame",), [FRAME]),  # the only child of the root
        ("get_sibling_locator", ("B", 2), ROW[2]),
        ("get_sibling_locator", ("Lonely", 0), "bounds=7,600,1080,700"),
        ("get_sibling_locator", ("B", 3), None),
        ("get_sibling_locator", ("B", -1), None),
        ("get_sibling_locator", ("Nothing here", 0), None),
    ],
)
def test_tree_navigation(tree, operation, args, expected):
    assert getattr(tree, operation)(*args) == expected


def test_navigation_reads_the_held_dump_and_marks_nothing(tree):
    tree.get_parent_locator("Cancel")
    tree.get_children_locators("app:id/row")
    tree.get_element_text("OK")
    assert tree.adb.dumps == 1 and tree.adb.commands == []
    assert tree._screen_mutated is False


@pytest.mark.parametrize(
    "index, message",
    [
        ("0", "'<=' not supported between instances of 'int' and 'str'"),
        (None, "'<=' not supported between instances of 'int' and 'NoneType'"),
    ],
)
def test_sibling_index_that_is_not_comparable_reaches_the_caller(tree, index, message):
    with pytest.raises(TypeError) as raised:
        tree.get_sibling_locator("B", index)
    assert str(raised.value) == message


@pytest.mark.parametrize(
    "xml",
    ["", "<hierarchy><node text='OK' bounds='[0,0][1,1]'>"],
)
def test_unreadable_dump_gives_the_empty_results(engine, xml):
    engine.adb.xml = xml
    assert engine.get_element_text("OK") is None
    assert engine.get_element_text_recursive("OK") == ""
    assert engine.get_parent_locator("OK") is None
    assert engine.get_child_locator("OK", 0) is None
    assert engine.get_children_locators("OK") == []
    assert engine.get_siblings_locators("OK") == []
    assert engine.get_sibling_locator("OK", 0) is None
    assert engine.find_focused_coordinates() is None


FOCUS = """<hierarchy>
<node text="a" focused="{a}" bounds="{a_bounds}" />
<node text="b" focused="true" bounds="[100,200][301,401]" />
<node text="c" focused="true" bounds="[0,0][10,10]" />
</hierarchy>"""


@pytest.mark.parametrize(
    "a_focused, a_bounds, expected",
    [
        ("false", "[0,0][50,50]", (200, 300)),  # the first focused node, centre rounded down
        ("true", "[0,0][50,50]", (25, 25)),
        ("true", "", (200, 300)),  # empty bounds: passed over
        ("true", "[0,0][50]", None),  # three numbers end the search
        ("true", "[0,0][50,50][1,1]", None),
    ],
)
def test_find_focused_coordinates(engine, a_focused, a_bounds, expected):
    engine.adb.xml = FOCUS.format(a=a_focused, a_bounds=a_bounds)
    assert engine.find_focused_coordinates() == expected


def test_find_focused_coordinates_without_focus(engine):
    engine.adb.xml = FOCUS.format(a="false", a_bounds="[0,0][1,1]").replace('focused="true"', 'focused="True"')
    assert engine.find_focused_coordinates() is None
