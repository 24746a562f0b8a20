"""Relational search: the nearest element below, above, left or right of an anchor."""

import pytest

ANCHOR = ("Email", "android.widget.TextView", "app:id/email_label", (100, 100, 300, 150))


def screen(*elements):
    """A dump of one node per (text, class, resource-id, bounds) tuple, the anchor first."""
    nodes = "".join(
        f'<node text="{text}" class="{cls}" resource-id="{rid}" bounds="[{b[0]},{b[1]}][{b[2]},{b[3]}]" />'
        for text, cls, rid, b in (ANCHOR, *elements)
    )
    return f"<hierarchy>{nodes}</hierarchy>"


def tv(text, bounds, cls="android.widget.TextView", rid=""):
    return (text, cls, rid, bounds)


@pytest.mark.parametrize(
    "elements, relation, filters, found, distance",
    [
        ([tv("Field", (120, 170, 280, 220))], "below", {}, "Field", "20.0"),
        # An element reaching up to 10 px over the anchor's edge qualifies with a negative gap.
        ([tv("Gap 2", (100, 152, 300, 200)), tv("Over 5", (100, 145, 300, 200))], "below", {}, "Over 5", "-5.0"),
        ([tv("Over 11", (100, 139, 300, 200))], "below", {}, None, None),
        # The cross-axis offset of the centres counts half.
        ([tv("Aside", (220, 170, 380, 220)), tv("Straight", (100, 210, 300, 260))], "below", {}, "Straight", "60.0"),
        ([tv("Aside", (220, 170, 380, 220))], "below", {}, "Aside", "70.0"),
        # Bounds beyond 64 bits are measured with Python's exact integers.
        ([tv("Far", (100, 200, 10**20, 300))], "below", {}, "Far", f"{50 + 0.5 * ((100 + 10**20) // 2 - 200):.1f}"),
        ([tv("First", (100, 200, 300, 240)), tv("Second", (100, 200, 300, 240))], "below", {}, "First", "50.0"),
        ([tv("Up", (100, 20, 300, 90)), tv("Down", (100, 160, 300, 200))], "above", {}, "Up", "10.0"),
        ([tv("Left", (0, 110, 80, 160)), tv("Right", (320, 100, 400, 150))], "left_of", {}, "Left", "25.0"),
        ([tv("Left", (0, 110, 80, 160)), tv("Right", (320, 100, 400, 150))], "right_of", {}, "Right", "20.0"),
        ([tv("Field", (120, 170, 280, 220))], "Below", {}, None, None),  # the relation word is exact
        ([tv("Field", (120, 170, 280, 220))], "near", {}, None, None),
        # Filters: text (in text or description, not resource id) and class, both by containment.
        (
            [tv("Hint", (100, 160, 300, 200)), tv("Your email", (100, 300, 300, 350))],
            "below", {"target_text": "EMAIL"}, "Your email", "150.0",
        ),
        ([tv("Hint", (100, 160, 300, 200), rid="app:id/email")], "below", {"target_text": "email"}, None, None),
        (
            [tv("Hint", (100, 160, 300, 200)), tv("", (100, 300, 300, 350), cls="android.widget.EditText")],
            "below", {"target_type": "edittext"}, "", "150.0",
        ),
        ([tv("Hint", (100, 160, 300, 200))], "below", {"target_type": "", "target_text": None}, "Hint", "10.0"),
        # An element identical to the anchor is not a candidate.
        ([ANCHOR, tv("Field", (120, 170, 280, 220))], "below", {}, "Field", "20.0"),
    ],
)
def test_relational_table(engine, logs, elements, relation, filters, found, distance):
    engine.adb.xml = screen(*elements)
    result = engine.find_relative_element_data("Email", relation, **filters)
    if found is None:
        assert result is None
        assert not [m for level, m in logs if level != "DEBUG"]
        return
    assert result["text"] == found
    assert logs[-1] == ("INFO", f"Relational match found: {relation} 'Email' -> '{found}' (dist={distance})")
    assert engine.find_relative_element("Email", relation, **filters) == result["center"]


@pytest.mark.parametrize(
    "anchor, found",
    [
        ("MAIL", "Field"),  # containment, any case: the label is the anchor
        ("email_label", "Field"),  # resource id
        ("", "Field"),  # the first element is the anchor
    ],
)
def test_anchor_is_the_first_element_containing_the_text(engine, anchor, found):
    engine.adb.xml = screen(tv("Field", (120, 170, 280, 220)))
    assert engine.find_relative_element_data(anchor, "below")["text"] == found


def test_missing_anchor_warns(engine, logs):
    engine.adb.xml = screen(tv("Field", (120, 170, 280, 220)))
    assert engine.find_relative_element("Password", "below") is None
    assert logs[-1] == ("WARNING", "Relational search failed: Anchor 'Password' not found.")


def test_empty_screen_is_silent(engine, logs):
    engine.adb.xml = ""
    assert engine.find_relative_element_data("Email", "below") is None
    assert not [m for level, m in logs if level != "DEBUG"]


def test_find_relative_element_passes_the_filters_by_name(engine):
    engine.calls = []

    def data(anchor_text, relation, target_type=None, target_text=None):
        engine.calls.append((anchor_text, relation, target_type, target_text))
        return {"center": (1, 2)}

    engine.find_relative_element_data = data
    assert engine.find_relative_element("Email", "below", target_text="x", target_type="Edit") == (1, 2)
    assert engine.calls == [("Email", "below", "Edit", "x")]


def test_element_whose_bounds_are_not_four_numbers_raises_as_unpacking_does(engine):
    engine.adb.xml = screen(tv("Field", (120, 170, 280, 220))).replace("[120,170][280,220]", "[120,170][280,220][5]")
    with pytest.raises(ValueError) as raised:
        engine.find_relative_element_data("Email", "below")
    assert str(raised.value) == "too many values to unpack (expected 4)"
