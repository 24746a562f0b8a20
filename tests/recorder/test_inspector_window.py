"""The live inspector on a real Studio window under Xvfb: display and scale, picking on the canvas, tree
navigation, locator proposals, the sibling row, the properties panel and the clipboard copies."""

import ast

import numpy as np
import pytest
from PIL import Image

from inspector_screens import Screen, element, write_picture
from tk_harness import TkDriver

ACTION_BUTTONS = ["btn_tap", "btn_double_tap", "btn_fill", "btn_clear_text", "btn_get_text", "btn_get_element",
                  "btn_set_checked", "btn_insert_dropdown", "btn_wait_present", "btn_get_all_text"]
NAV_BUTTONS = ["btn_select_parent", "btn_prev_sibling", "btn_next_sibling", "btn_select_child"]
HINT = "Click on the device screen on the left to inspect elements..."


def show(window, elements, size=(1080, 2400), mode="RGB"):
    """A capture as the render step receives it: the picture at screenshot_path, then the element list."""
    write_picture(window.screenshot_path, size, mode=mode)
    window._on_refresh_success(elements)


@pytest.fixture
def screen(studio_window):
    screen = Screen()
    show(studio_window, screen.elements)
    return screen


@pytest.fixture
def driver(studio_window):
    return TkDriver(studio_window.root)


def looks(window, names):
    return [(window.__dict__[n].cget("state"), window.__dict__[n]._bg, window.__dict__[n]._fg) for n in names]


def enabled(window, names):
    return [window.__dict__[n].cget("state") == "normal" for n in names]


def boxes(window, tag):
    return [[round(v, 2) for v in window.canvas.coords(item)] for item in window.canvas.find_withtag(tag)]


def rows(listbox):
    return list(listbox.get(0, "end"))


# ---- display ----------------------------------------------------------------------------------------------

@pytest.mark.parametrize("size, shown, scale", [
    ((1080, 2400), (270, 600), (4.0, 4.0)),
    ((1080, 1920), (360, 640), (3.0, 3.0)),
    ((720, 1280), (360, 640), (2.0, 2.0)),
    ((600, 945), (300, 473), (2.0, 945 / 473)),      # 945 / 630 = 1.5: the exact half goes to the even factor
    ((1000, 1575), (500, 788), (2.0, 1575 / 788)),   # 2.5 -> 2
    ((1400, 2205), (350, 552), (4.0, 2205 / 552)),   # 3.5 -> 4
    ((480, 300), (480, 300), (1.0, 1.0)),
])
def test_render_reduces_to_about_630_rows(studio_window, size, shown, scale):
    window = studio_window
    show(window, [])
    show(window, [], size=size)
    assert (window.tk_image.width(), window.tk_image.height()) == shown
    assert (int(window.canvas.cget("width")), int(window.canvas.cget("height"))) == shown
    assert (window.scale_x, window.scale_y) == scale
    items = window.canvas.find_all()
    assert len(items) == 1 and window.canvas.type(items[0]) == "image"
    assert window.canvas.coords(items[0]) == [0.0, 0.0] and window.canvas.itemcget(items[0], "anchor") == "nw"
    # Every f-th pixel from the first, no resampling.
    factor = round(size[1] / 630) or 1
    picture = np.asarray(Image.open(window.screenshot_path))
    for x, y in [(0, 0), (shown[0] - 1, shown[1] - 1), (7, 151)]:
        assert tuple(window.tk_image.get(x, y)) == tuple(picture[y * factor, x * factor])


def test_render_redraws_the_selection_on_the_new_picture(studio_window, screen, driver):
    window = studio_window
    driver.click(window.canvas, 20, 75)
    assert window.selected_element is screen.ok
    window.canvas.create_rectangle(1, 1, 5, 5, tags="hover_box")
    show(window, Screen().elements, size=(1080, 1920))
    assert boxes(window, "hover_box") == [] and boxes(window, "selection_box") == [[0.0, 66.67, 90.0, 133.33]]
    assert window.canvas.itemcget(window.canvas.find_withtag("selection_box")[0], "outline") == "#00FFFF"


# ---- picking ----------------------------------------------------------------------------------------------

def test_hover_outlines_the_smallest_element(studio_window, screen, driver):
    window = studio_window
    driver.move(window.canvas, 20, 75)                 # device (80, 300): OK, menu, root
    assert boxes(window, "hover_box") == [[0.0, 50.0, 67.5, 100.0]]
    hover = window.canvas.find_withtag("hover_box")[0]
    assert (window.canvas.itemcget(hover, "outline"), window.canvas.itemcget(hover, "width")) == ("#FF4444", "2.0")
    driver.move(window.canvas, 100, 560)               # device (400, 2240): below the root
    assert boxes(window, "hover_box") == []
    assert window.selected_element is None and rows(window.list_elements) == []


def test_click_lists_candidates_and_selects_the_smallest(studio_window, screen, driver):
    window = studio_window
    driver.click(window.canvas, 67, 100)               # device (268, 400): OK's bottom edge
    assert window.clicked_matches == [screen.ok, screen.menu, screen.root]
    assert rows(window.list_elements) == ["Button [text: 'OK']", "LinearLayout [desc: 'Menu']", "FrameLayout"]
    assert window.list_elements.curselection() == (0,)
    assert window.selected_element is screen.ok and window.selected_anchor_element is screen.ok
    assert boxes(window, "selection_box") == [[0.0, 50.0, 67.5, 100.0]]
    assert looks(window, ACTION_BUTTONS) == [("normal", "#00adb5", "#222831")] * 10
    assert enabled(window, NAV_BUTTONS) == [True, True, True, False]
    assert window.prop_text.get("1.0", "1.end") == "Class: android.widget.Button"
    assert rows(window.list_locators)[0] == 'Sibling Code: mobile.element("Menu").child(0)'


def test_choosing_another_candidate_moves_everything(studio_window, screen, driver):
    window = studio_window
    driver.click(window.canvas, 20, 75)
    window.list_elements.selection_clear(0, "end")
    window.list_elements.selection_set(2)
    window.list_elements.event_generate("<<ListboxSelect>>")
    driver.pump()
    assert window.selected_element is screen.root and window.selected_anchor_element is screen.root
    assert boxes(window, "selection_box") == [[0.0, 0.0, 270.0, 500.0]]
    assert window.prop_text.get("1.0", "1.end") == "Class: android.widget.FrameLayout"
    assert rows(window.list_locators) == ['XPath: "//*android.widget.FrameLayout"']
    assert enabled(window, NAV_BUTTONS) == [False, False, False, True]


def test_click_where_no_element_is(studio_window, screen, driver):
    window = studio_window
    driver.click(window.canvas, 20, 75)
    driver.click(window.canvas, 100, 560)
    assert window.clicked_matches == [] and rows(window.list_elements) == [] and rows(window.list_locators) == []
    assert window.selected_element is None and window.selected_anchor_element is screen.ok
    assert looks(window, ACTION_BUTTONS) == [("disabled", "#393e46", "#888888")] * 10
    assert enabled(window, NAV_BUTTONS) == [False] * 4
    assert window.siblings_indices_frame.winfo_children() == []
    assert window.prop_text.get("1.0", "end-1c") == HINT and window.prop_text.cget("state") == "disabled"
    assert boxes(window, "selection_box") == []


@pytest.mark.parametrize("values, label", [
    (dict(cls="android.widget.Button", rid="pkg:id/login_btn", text="Sign in to your account now"),
     "Button [id: login_btn] [text: 'Sign in to your account n']"),
    (dict(cls="android.view.View", text="x" * 25, desc="é" * 26), f"View [text: '{'x' * 25}'] [desc: '{'é' * 25}']"),
    (dict(cls="android.view.View", rid="no_slash"), "View [id: no_slash]"),
    (dict(cls="Plain"), "Plain"),
    (dict(cls="android.view.View", desc="it's"), "View [desc: 'it's']"),
])
def test_candidate_labels(studio_window, driver, values, label):
    window = studio_window
    cls = values.pop("cls")
    show(window, [element(cls, (0, 0, 1080, 2400), **values)])
    driver.click(window.canvas, 10, 10)
    assert rows(window.list_elements) == [label]


# ---- tree navigation --------------------------------------------------------------------------------------

def pick(window, driver, x, y):
    driver.click(window.canvas, x, y)


@pytest.mark.parametrize("start, moves, end", [
    ("help", ["select_next_sibling_element"], "more"),
    ("more", ["select_next_sibling_element"], "ok"),             # wraps from the last to the first
    ("ok", ["select_prev_sibling_element"], "more"),             # and back
    ("cancel", ["select_parent_element"], "menu"),
    ("cancel", ["select_parent_element", "select_child_element"], "ok"),   # the first child, not the start
    ("login", ["select_next_sibling_element", "select_next_sibling_element"], "login"),  # two siblings
    ("root", ["select_parent_element", "select_prev_sibling_element"], "root"),  # nothing to move to
])
def test_navigation_moves(studio_window, screen, driver, start, moves, end):
    window = studio_window
    target = getattr(screen, start)
    x1, y1, x2, y2 = target["bounds"]
    pick(window, driver, (x1 + x2) // 8, (y1 + y2) // 8)
    assert window.selected_element is target
    for move in moves:
        getattr(window, move)()
    assert window.selected_element is getattr(screen, end)
    assert window.selected_anchor_element is target


def test_programmatic_selection_shows_the_element(studio_window, screen, driver):
    window = studio_window
    pick(window, driver, 20, 75)                          # OK
    window.btn_next_sibling._on_click(None)              # through the button's own click handler
    assert window.selected_element is screen.cancel and window.selected_anchor_element is screen.ok
    assert rows(window.list_elements) == ["Button [text: 'Cancel']"] and window.list_elements.curselection() == (0,)
    assert boxes(window, "selection_box") == [[67.5, 50.0, 135.0, 100.0]]
    assert window.prop_text.get("1.0", "2.end") == 'Class: android.widget.Button\nText: "Cancel"'
    assert rows(window.list_locators)[0] == 'Sibling Code: mobile.button("OK").sibling(1)'
    assert looks(window, ACTION_BUTTONS) == [("normal", "#00adb5", "#222831")] * 10
    assert enabled(window, NAV_BUTTONS) == [True, True, True, False]
    # Choosing the one row that navigation left selects what it shows, not the click's first candidate.
    window.list_elements.event_generate("<<ListboxSelect>>")
    driver.pump()
    assert window.selected_element is screen.cancel and window.selected_anchor_element is screen.cancel


def test_navigation_without_a_selection_does_nothing(studio_window, screen):
    window = studio_window
    for move in ["select_parent_element", "select_prev_sibling_element", "select_next_sibling_element",
                 "select_child_element"]:
        getattr(window, move)()
    assert window.selected_element is None and rows(window.list_elements) == []


def test_nav_buttons_for_twins_and_empty_lists(studio_window, driver):
    window = studio_window
    top = element("android.widget.FrameLayout", (0, 0, 1080, 2400))
    a = element("android.widget.LinearLayout", (0, 0, 540, 1200))
    b = element("android.widget.LinearLayout", (0, 0, 540, 1200))
    c = element("android.widget.Button", (100, 100, 200, 200), text="C")
    c2 = element("android.widget.Button", (300, 100, 400, 200), text="C2")
    side = element("android.widget.View", (600, 0, 1080, 1200))
    show(window, [top, a, b, c, c2, side])
    window.select_element_programmatically(c)
    # C's parent is A, whose only child is B: C is not among them, so the sibling steps stay put.
    assert enabled(window, NAV_BUTTONS) == [True, False, False, False]
    window.select_element_programmatically(a)
    assert enabled(window, NAV_BUTTONS) == [True, True, True, True]
    window.select_next_sibling_element()
    assert window.selected_element is side
    window.elements = []
    window.select_element_programmatically(c)
    assert enabled(window, NAV_BUTTONS) == [False] * 4 and window.siblings_indices_frame.winfo_children() == []
    for name in NAV_BUTTONS:
        assert (window.__dict__[name]._bg, window.__dict__[name]._fg) == ("#393e46", "#888888")


# ---- locator proposals ------------------------------------------------------------------------------------

def test_proposals_of_a_plain_element(studio_window, screen):
    window = studio_window
    window.selected_anchor_element = screen.root
    window.select_element_programmatically(screen.root)
    assert rows(window.list_locators) == ['XPath: "//*android.widget.FrameLayout"']
    assert window.list_locators.curselection() == (0,)
    # the XPath row gives the engine's path locator, so a line recorded from it searches by path
    assert window._get_selected_locator() == "xpath=//*android.widget.FrameLayout"
    assert window._get_best_locator(screen.root) == "xpath=//*android.widget.FrameLayout"


@pytest.mark.parametrize("anchor, chosen, first_row", [
    ("help", "help", 'Sibling Code: mobile.element("Menu").child(2)'),
    ("ok", "more", 'Sibling Code: mobile.button("OK").sibling(3)'),
    ("login", "note", 'Sibling Code: mobile.input("com.example:id/login").sibling(1)'),
    ("menu", "ok", 'Sibling Code: mobile.element("Menu").child(0)'),
    ("note", "note", 'Sibling Code: mobile.element("xpath=//*android.widget.LinearLayout").child(1)'),
    ("ok", "login", 'Sibling Code: mobile.element("xpath=//*android.widget.LinearLayout").child(0)'),
    ("menu", "form", 'Sibling Code: mobile.element("Menu").sibling(1)'),
])
def test_relational_row(studio_window, screen, anchor, chosen, first_row):
    window = studio_window
    window.selected_anchor_element = getattr(screen, anchor)
    window.select_element_programmatically(getattr(screen, chosen))
    assert rows(window.list_locators)[0] == first_row
    assert window.list_locators.curselection() == (0,)
    assert window._get_selected_locator() == first_row[len("Sibling Code: "):]


def test_best_locator_through_the_anchor(studio_window, screen):
    window = studio_window
    window.selected_anchor_element = screen.ok
    assert window._get_best_locator(screen.more) == 'mobile.button("OK").sibling(3)'
    assert window._get_best_locator(screen.more, ignore_anchor=True) == "More"
    window.selected_anchor_element = screen.menu
    assert window._get_best_locator(screen.help) == 'mobile.element("Menu").child(2)'
    assert window._get_best_locator(screen.login) == "com.example:id/login"   # neither sibling nor child
    window.selected_anchor_element = screen.help
    assert window._get_best_locator(screen.help) == "Help"
    window.list_locators.delete(0, "end")
    window.selected_element = screen.cancel
    assert window._get_selected_locator() == 'mobile.element("Help").sibling(1)'


def test_rows_in_order(studio_window, screen):
    window = studio_window
    button = element("android.widget.Button", (0, 2100, 1080, 2300), text="OK", desc="Confirm",
                     rid="com.example:id/login")
    show(window, screen.elements + [button])
    window.select_element_programmatically(button)
    assert rows(window.list_locators) == [
        'Content Desc: "Confirm"', 'Text: "OK"', 'Resource ID: "com.example:id/login"', 'Short ID: "login"',
        "XPath: \"//Button[@text='OK']\""]
    assert window._get_selected_locator() == "Confirm"
    for row, locator in [(1, "OK"), (2, "com.example:id/login"), (3, "login"), (4, "xpath=//Button[@text='OK']")]:
        window.list_locators.selection_clear(0, "end")
        window.list_locators.selection_set(row)
        assert window._get_selected_locator() == locator


@pytest.mark.parametrize("values, xpath_row", [
    (dict(rid="noslash"), "XPath: \"//View[@resource-id='noslash']\""),
    (dict(rid="pkg:id/"), "XPath: \"//View[@resource-id='pkg:id/']\""),
])
def test_short_id_row_only_when_it_differs(studio_window, values, xpath_row):
    window = studio_window
    el = element("android.view.View", (0, 0, 10, 10), **values)
    show(window, [el])
    window.select_element_programmatically(el)
    assert [r for r in rows(window.list_locators) if r.startswith("Short ID")] == []
    assert rows(window.list_locators)[-1] == xpath_row


def test_screen_values_are_written_as_python_literals(studio_window, screen):
    window = studio_window
    raw = screen.note["text"]
    window.selected_anchor_element = screen.note
    window.select_element_programmatically(screen.note)
    assert rows(window.list_locators)[1] == 'Text: "say \\"hi\\"\\nnow"'
    window.list_locators.selection_set(1)
    window.list_locators.selection_clear(0)
    assert window._get_selected_locator() == raw                   # the live action gets the screen value
    window.select_element_programmatically(screen.login)           # a sibling of the anchor
    code = rows(window.list_locators)[0][len("Sibling Code: "):]
    assert code == 'mobile.element("say \\"hi\\"\\nnow").sibling(0)'
    call = ast.parse(code).body[0].value.func.value                 # mobile.element(...)
    assert ast.literal_eval(call.args[0]) == raw


@pytest.mark.parametrize("value", ['a:"b', "back\\slash", "tab\there", "bell\x07", "nel\x85", "ls\u2028", "ok ✓"])
def test_literal_rows_read_back_as_the_value(studio_window, value):
    window = studio_window
    el = element("android.view.View", (0, 0, 10, 10), desc=value)
    show(window, [el])
    window.select_element_programmatically(el)
    row = rows(window.list_locators)[0]
    assert row.startswith('Content Desc: "') and "\n" not in row
    assert ast.literal_eval(row[len("Content Desc: "):]) == value
    assert window._get_selected_locator() == value


def test_rows_of_other_forms(studio_window, screen):
    window = studio_window
    window.selected_element = screen.ok
    for row, locator in [('Text:"a"b"', 'a"b'), ('Label: "x', ""), ("no separator", "no separator")]:
        window.list_locators.delete(0, "end")
        window.list_locators.insert("end", row)
        window.list_locators.selection_set(0)
        assert window._get_selected_locator() == locator


# ---- sibling index row ------------------------------------------------------------------------------------

def sibling_buttons(window):
    frame = window.siblings_indices_frame
    label, container = frame.winfo_children()
    return label, [(b._text, b._bg, b._fg, b._font, int(b.grid_info()["row"]), int(b.grid_info()["column"]))
                   for b in container.winfo_children()]


def test_sibling_row_for_two_siblings(studio_window, screen, driver):
    window = studio_window
    window.select_element_programmatically(screen.login)
    label, buttons = sibling_buttons(window)
    assert (label.cget("text"), label.cget("bg"), label.cget("fg")) == ("Siblings:", "#1E1E1E", "#CCCCCC")
    assert buttons == [("Sib 0", "#00CC88", "#000000", ("Segoe UI", 8, "bold"), 0, 0),
                       ("Sib 1", "#333333", "#FFFFFF", ("Segoe UI", 8, "normal"), 0, 1)]
    window.siblings_indices_frame.winfo_children()[1].winfo_children()[1]._on_click(None)
    assert window.selected_element is screen.note
    assert sibling_buttons(window)[1][1][1] == "#00CC88"


def test_sibling_row_wraps_four_to_a_line(studio_window, driver):
    window = studio_window
    parent = element("android.widget.LinearLayout", (0, 0, 900, 100))
    children = [element("android.widget.Button", (i * 100, 0, i * 100 + 100, 100), text=f"B{i}") for i in range(9)]
    show(window, [parent] + children)
    window.select_element_programmatically(children[5])
    _, buttons = sibling_buttons(window)
    assert [(text, row, column) for text, _, _, _, row, column in buttons] == [
        (f"Sib {i}", i // 4, i % 4) for i in range(9)]
    assert [bg for _, bg, *_ in buttons].index("#00CC88") == 5


def test_sibling_row_with_plain_buttons(studio_window, screen):
    window = studio_window
    del window.RoundedButton
    window.select_element_programmatically(screen.login)
    container = window.siblings_indices_frame.winfo_children()[1]
    first = container.winfo_children()[0]
    assert first.winfo_class() == "Button" and (first.cget("text"), first.cget("bg")) == ("Sib 0", "#00CC88")
    first.invoke()
    assert window.selected_element is screen.login


# ---- properties -------------------------------------------------------------------------------------------

def numpy_attributes(path, bounds):
    image = Image.open(path)
    w, h = image.size
    x1, y1, x2, y2 = bounds
    x1, y1 = max(0, min(x1, w - 1)), max(0, min(y1, h - 1))
    x2, y2 = max(0, min(x2, w)), max(0, min(y2, h))
    region = np.array(image.crop((x1, y1, x2, y2)))
    r, g, b = (int(v) for v in region.mean(axis=(0, 1))[:3])
    return {"avg_rgb": (r, g, b), "hex_color": f"#{r:02x}{g:02x}{b:02x}", "variance": float(np.var(region)),
            "is_complex": float(np.var(region)) > 500.0, "rel_cx": (x1 + x2) / 2 / w, "rel_cy": (y1 + y2) / 2 / h,
            "screen_w": w, "screen_h": h}


@pytest.mark.parametrize("mode", ["RGB", "RGBA"])
@pytest.mark.parametrize("bounds", [
    [0, 0, 1080, 2400], [100, 50, 300, 180], [1079, 100, 1200, 200], [2000, 3000, 2100, 3100], [0, 90, 1080, 110]])
def test_image_attributes_equal_numpys(studio_window, mode, bounds):
    window = studio_window
    write_picture(window.screenshot_path, mode=mode)
    found = window.get_element_image_attributes(window.screenshot_path, bounds)
    expected = numpy_attributes(window.screenshot_path, bounds)
    assert found.pop("variance") == pytest.approx(expected.pop("variance"), rel=1e-12)
    assert found == expected


@pytest.mark.parametrize("bounds", [[-50, 0, 0, 100], [0, -10, 100, 0], [10, 10, 10, 500], [10, 10, 500, 10]])
def test_image_attributes_of_empty_regions(studio_window, bounds):
    write_picture(studio_window.screenshot_path)
    assert studio_window.get_element_image_attributes(studio_window.screenshot_path, bounds) == {}


@pytest.mark.parametrize("mode", ["L", "LA", "P"])
def test_image_attributes_need_three_channels(studio_window, tmp_path, mode):
    path = tmp_path / "grey.png"
    Image.new(mode, (20, 20)).save(path)
    assert studio_window.get_element_image_attributes(str(path), [0, 0, 10, 10]) == {}


def test_image_attributes_without_a_readable_file(studio_window, tmp_path):
    (tmp_path / "broken.png").write_bytes(b"not a picture")
    assert studio_window.get_element_image_attributes(str(tmp_path / "missing.png"), [0, 0, 5, 5]) == {}
    assert studio_window.get_element_image_attributes(str(tmp_path / "broken.png"), [0, 0, 5, 5]) == {}


def flat_picture(path, colour, size=(1080, 2400)):
    Image.new("RGB", size, colour).save(path)


def panel(window):
    return window.prop_text.get("1.0", "end-1c")


def test_properties_panel(studio_window):
    window = studio_window
    flat_picture(window.screenshot_path, (255, 0, 16))
    button = element("android.widget.Button", (0, 0, 1080, 2400), text="OK", desc="Confirm", rid="pkg:id/ok",
                     clickable=True, checked=False)
    window.update_properties_panel(button)
    assert panel(window) == (
        'Class: android.widget.Button\nText: "OK"\nContent Description: "Confirm"\nResource ID: "pkg:id/ok"\n'
        "Bounds: [0, 0], [1080, 2400]\nClickable: True | Checked: False | Enabled: True\n"
        "Avg/Tile Color: #ff0010 | RGB: (255, 0, 16)\nRel Center: X=50.0%, Y=50.0%\n"
        "Icon/Image detected: Yes (Variance: 13600.2)\n")  # three different channels
    assert window.prop_text.cget("state") == "disabled"


def test_properties_panel_variants(studio_window, tmp_path):
    window = studio_window
    flat_picture(window.screenshot_path, (12, 34, 56))
    image = element("android.widget.ImageView", (0, 0, 540, 600))
    window.update_properties_panel(image)
    assert panel(window).splitlines() == [
        "Class: android.widget.ImageView", "Bounds: [0, 0], [540, 600]",
        "Clickable: False | Checked: False | Enabled: True", "Avg/Tile Color: #0c2238 | RGB: (12, 34, 56)",
        "Rel Center: X=25.0%, Y=12.5%", "Icon/Image detected: Yes (Variance: 322.7)"]
    flat_picture(window.screenshot_path, (77, 77, 77))
    window.update_properties_panel(element("android.view.View", (0, 0, 10, 10)))
    assert panel(window).splitlines()[-1] == "Icon/Image detected: No (Variance: 0.0)"
    window.update_properties_panel(element("android.view.View", (-10, -10, 0, 0)))
    assert panel(window).splitlines()[-1] == "Clickable: False | Checked: False | Enabled: True"
    window.update_properties_panel(None)
    assert panel(window) == HINT and window.prop_text.cget("state") == "disabled"


@pytest.mark.parametrize("greys, variance, guess", [
    ((70, 130, 90, 110), "500.0", "No"),  # exactly 500 is not an icon
    ((69, 131, 90, 110), "530.5", "Yes"),
])
def test_icon_guess_needs_a_variance_strictly_above_500(studio_window, greys, variance, guess):
    window = studio_window
    Image.fromarray(np.array([[(g, g, g) for g in greys]], dtype=np.uint8), "RGB").save(window.screenshot_path)
    window.update_properties_panel(element("android.view.View", (0, 0, 4, 1)))
    assert panel(window).splitlines()[-1] == f"Icon/Image detected: {guess} (Variance: {variance})"
    attributes = window.get_element_image_attributes(window.screenshot_path, [0, 0, 4, 1])
    assert (attributes["variance"], attributes["is_complex"]) == (float(variance), guess == "Yes")


def test_properties_panel_before_the_first_capture(studio_window):
    window = studio_window
    window.update_properties_panel(element("android.view.View", (0, 0, 10, 10), text="x"))
    assert panel(window).splitlines()[-1] == "Clickable: False | Checked: False | Enabled: True"


# ---- clipboard copies -------------------------------------------------------------------------------------

def clipboard(window):
    return window.root.clipboard_get()


def run_timers(driver, window):
    """Runs the main loop until the copy button's flash has ended."""
    driver.run_until(lambda: window.btn_copy_locator._bg == "#0F766E", timeout=10)


def test_copy_the_chosen_locator(studio_window, screen, driver):
    window = studio_window
    window.selected_anchor_element = screen.help
    window.select_element_programmatically(screen.help)
    cases = [(0, 'mobile.element("Menu").child(2)'), (1, "Help"), (2, "//TextView[@text='Help']")]
    for row, copied in cases:
        window.list_locators.selection_clear(0, "end")
        window.list_locators.selection_set(row)
        window.btn_copy_locator._on_click(None)
        assert clipboard(window) == copied
        assert (window.btn_copy_locator._text, window.btn_copy_locator._bg) == ("✓ Copied!", "#166534")
        run_timers(driver, window)
        assert window.btn_copy_locator._text == "📋 Copy Locator"


def test_copy_strips_quotes_at_both_ends(studio_window, driver):
    window = studio_window
    for row, copied in [('Text: "\\"quoted\\""', "quoted"), ('Content Desc: "say \\"hi\\" now"', 'say "hi" now'),
                        ("plain row", "plain row"), ('Old: ""x""', "x")]:
        window.list_locators.delete(0, "end")
        window.list_locators.insert("end", row)
        window.list_locators.selection_set(0)
        window.copy_locator_to_clipboard()
        assert clipboard(window) == copied


def test_copy_with_nothing_chosen(studio_window, driver):
    window = studio_window
    window.root.clipboard_clear()
    window.root.clipboard_append("before")
    window.copy_locator_to_clipboard()
    assert (window.btn_copy_locator._text, window.btn_copy_locator._bg) == ("⚠ Nothing selected", "#7F1D1D")
    assert clipboard(window) == "before"
    run_timers(driver, window)
    assert window.btn_copy_locator._text == "📋 Copy Locator"


def test_a_second_copy_during_the_flash_comes_back_to_the_normal_label(studio_window, screen, driver):
    window = studio_window
    window.select_element_programmatically(screen.ok)
    window.copy_locator_to_clipboard()
    window.copy_locator_to_clipboard()
    driver.run_until(lambda: window.btn_copy_locator._text == "📋 Copy Locator", timeout=10)
    done = []
    window.root.after(1500, lambda: done.append(True))
    driver.run_until(lambda: done, timeout=10)
    assert window.btn_copy_locator._text == "📋 Copy Locator"


def test_copy_properties(studio_window, screen, tk_env):
    window = studio_window
    window.copy_properties_to_clipboard()
    assert clipboard(window) == HINT
    flat_picture(window.screenshot_path, (0, 0, 0))
    window.update_properties_panel(screen.ok)
    window.copy_properties_to_clipboard()
    assert clipboard(window) == panel(window).rstrip("\n") and clipboard(window).startswith("Class: ")
    assert [(kind, title, text) for kind, title, text, _ in tk_env.dialogs.shown()] == [
        ("showinfo", "Success", "Element properties copied to clipboard!")] * 2
