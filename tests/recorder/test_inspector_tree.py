"""The inspector's element tree (bounds containment and list order) and its hit test, without a window."""

import pytest

from inspector_screens import Screen, element


@pytest.fixture
def window(make_window):
    return make_window()


def names(screen, found):
    """Elements as their attribute names on the screen object, told apart by identity."""
    by_id = {id(value): name for name, value in vars(screen).items() if isinstance(value, dict)}
    return [by_id[id(item)] for item in found]


@pytest.mark.parametrize("name, parent, children", [
    ("root", None, ["menu", "form"]),
    ("menu", "root", ["ok", "cancel", "help", "more"]),
    ("ok", "menu", []),
    ("more", "menu", []),
    ("form", "root", ["login", "note"]),
    ("note", "form", []),
])
def test_parent_and_children_on_one_screen(window, name, parent, children):
    screen = Screen()
    window.elements = screen.elements
    el = getattr(screen, name)
    found = window.get_parent_element(el)
    assert (None if found is None else names(screen, [found])[0]) == parent
    assert names(screen, window.get_children_elements(el)) == children


class Twins:
    """A (earlier) and B (later) share their bounds; C lies strictly inside both; D has zero area on C's
    border; E is a copy of A that is not in the list."""

    def __init__(self):
        self.top = element("android.widget.FrameLayout", (0, 0, 1000, 1000))
        self.a = element("android.widget.LinearLayout", (0, 0, 500, 500))
        self.b = element("android.widget.LinearLayout", (0, 0, 500, 500))
        self.c = element("android.widget.Button", (100, 100, 200, 200), text="C")
        self.d = element("android.view.View", (200, 150, 200, 150))
        self.elements = [self.top, self.a, self.b, self.c, self.d]
        self.e = dict(self.a)


def test_equal_bounds_the_earlier_is_the_outer(window):
    s = Twins()
    window.elements = s.elements
    assert s.a == s.b  # equal dictionaries, two elements
    assert window.get_parent_element(s.b) is s.a
    assert window.get_parent_element(s.a) is s.top
    assert names(s, window.get_children_elements(s.a)) == ["b"]
    assert names(s, window.get_children_elements(s.b)) == ["c"]
    # C's parent is the first of the two equal smallest containers, which does not list it as a child.
    assert window.get_parent_element(s.c) is s.a
    # A zero-area element on C's border is inside C (edges count) and is its child.
    assert window.get_parent_element(s.d) is s.c
    assert names(s, window.get_children_elements(s.c)) == ["d"]


def test_an_element_from_a_replaced_list(window):
    s = Twins()
    window.elements = s.elements
    # The copy of A is not in the list: the equal boxes in the list do not count as its parent but as its
    # descendants, and the earlier of them hides everything inside.
    assert window.get_parent_element(s.e) is s.top
    assert names(s, window.get_children_elements(s.e)) == ["a"]


def test_equal_dictionaries_are_different_elements(window):
    first = element("android.widget.TextView", (0, 0, 100, 100), text="Same")
    second = dict(first)
    outer = element("android.widget.FrameLayout", (0, 0, 400, 400))
    window.elements = [outer, first, second]
    assert first == second
    assert window.get_parent_element(second) is first and window.get_parent_element(first) is outer
    assert window.get_children_elements(outer) == [first] and window.get_children_elements(outer)[0] is first
    assert window.get_children_elements(first)[0] is second


def test_empty_list(window):
    lone = element("android.widget.FrameLayout", (0, 0, 10, 10))
    assert window.get_parent_element(lone) is None and window.get_children_elements(lone) == []


@pytest.mark.parametrize("scale, point, hits", [
    ((1.0, 1.0), (50, 300), ["ok", "menu", "root"]),
    ((4.0, 4.0), (12, 75), ["ok", "menu", "root"]),                 # device (48, 300)
    ((1.0, 1.0), (270, 400), ["ok", "cancel", "menu", "root"]),     # right and bottom edges count; equal areas in list order
    ((1.0, 1.0), (1080, 2000), ["root"]),                           # the root's corner
    ((1.0, 1.0), (500, 2001), []),                                  # below the root
    ((2.5, 2.5), (41, 241), ["login", "form", "root"]),             # int(102.5), int(602.5): truncated
    ((1.0, 1.0), (-1, 300), []),
])
def test_hit_test_smallest_first(window, scale, point, hits):
    screen = Screen()
    window.elements = screen.elements
    window.scale_x, window.scale_y = scale
    assert names(screen, window.find_elements_at(*point)) == hits


def test_a_zero_area_element_comes_first(window):
    dot = element("android.view.View", (50, 50, 50, 50))
    box = element("android.widget.FrameLayout", (0, 0, 100, 100))
    window.elements = [box, dot]
    assert window.find_elements_at(50, 50) == [dot, box]
    assert window.find_elements_at(50, 50)[0] is dot


def test_bounds_that_are_not_four_numbers_raise_as_python_unpacking_does(window):
    window.elements = [element("android.widget.FrameLayout", (0, 0, 100, 100)) | {"bounds": [1, 2, 3]}]
    with pytest.raises(ValueError, match="not enough values to unpack"):
        window.find_elements_at(1, 1)
