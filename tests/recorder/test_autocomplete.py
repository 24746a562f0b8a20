"""Editor autocomplete: triggers, candidates from the pools and the current screen, navigation, insertion."""

import pytest

MOBILE = ["double_tap(", "element(", "fill(", "get_text(", "long_press(", "press_back()", "tap(", "visible("]
ELEMENT = ["child(", "children()", "fill(", "get_attributes()", "get_text()", "parent()", "sibling(", "siblings()",
           "tap()"]
TEXT = ["endswith(", "find(", "lower()", "replace(", "split(", "startswith(", "strip()", "upper()"]
KEYSYMS = {".": "period", "(": "parenleft", ")": "parenright", '"': "quotedbl", "'": "apostrophe", " ": "space",
           "=": "equal", "_": "underscore"}


def keysym(character):
    return KEYSYMS.get(character, character)


def type_line(tk_root, window, text):
    """Puts all but the last character on a fresh last line, then types the last one with real key events."""
    log = window.record_log
    log.insert("end-1c", text[:-1])
    log.mark_set("insert", "end-1c")
    log.focus_force()
    tk_root.pump()
    log.event_generate(f"<KeyPress-{keysym(text[-1])}>", when="now")
    log.event_generate(f"<KeyRelease-{keysym(text[-1])}>", when="now")
    tk_root.pump()


def key(tk_root, window, name):
    window.record_log.event_generate(f"<KeyPress-{name}>", when="now")
    window.record_log.event_generate(f"<KeyRelease-{name}>", when="now")
    tk_root.pump()


def shown(window):
    popup = window.autocomplete_popup
    return popup is not None and bool(popup.winfo_exists()) and bool(popup.winfo_viewable())


def offered(window):
    if not shown(window):
        return None
    return list(window.autocomplete_list.get(0, "end"))


def selected(window):
    return [window.autocomplete_list.get(row) for row in window.autocomplete_list.curselection()]


def last_line(window):
    return window.record_log.get("end-1c linestart", "end-1c")


SCREEN = [
    {"text": "OK", "content-desc": "", "resource-id": "app:id/ok_button"},
    {"text": "OK", "content-desc": "Confirm", "resource-id": "plain_id"},
    {"text": "Login", "resource-id": None},
    {"text": "x" * 49, "content-desc": "y" * 50, "resource-id": "app:id/" + "z" * 60},
    {"text": 'Say "hi"\\now', "content-desc": "Tab\there", "resource-id": "app:id/"},
    {"text": "Zoë 😀"},
]


@pytest.mark.parametrize("typed, expected", [
    ("mobile.", MOBILE),
    ("mobile.t", ["tap("]),
    ("mobile.get_t", ["get_text("]),
    ('mobile.element("Row").', ELEMENT),
    ("element = mobile.", MOBILE),  # the receiver test comes first
    ("my_child_row.", ELEMENT),  # "child" anywhere on the line
    ("sibling_row.s", ["sibling(", "siblings()"]),
    ("row.s", ["split(", "startswith(", "strip()"]),
    ("name.", TEXT),
    ("name.st", ["startswith(", "strip()"]),
    ("mobile.T", None),  # case-sensitive: nothing, the popup hides
    ("mobile.tap(", None),  # an empty word prefix hides it
    ("i", ["if", "import", "in", "int("]),
    ("    in", ["int("]),
    ("if", None),
    ("mob", ["mobile.double_tap(", "mobile.fill(", "mobile.get_text(", "mobile.long_press(",
             "mobile.press_back()", "mobile.tap(", "mobile.visible("]),
    ("mobile.tap('", None),  # no value is offered in single quotes
])
def test_triggers_and_candidates(studio, tk_root, typed, expected):
    window = studio()
    type_line(tk_root, window, typed)
    assert offered(window) == expected
    if expected:
        assert selected(window) == [expected[0]]


def test_screen_values_as_string_literals(studio, tk_root):
    window = studio()
    window.elements = SCREEN
    type_line(tk_root, window, 'mobile.tap("')
    values = offered(window)
    assert values == sorted(set(values)) and values == [
        '"Confirm"', '"Login"', '"OK"', r'"Say \"hi\"\\now"', r'"Tab\there"', '"Zoë 😀"',
        '"app:id/"', '"app:id/ok_button"', '"app:id/' + "z" * 60 + '"', '"ok_button"', '"plain_id"',
        '"' + "x" * 49 + '"', '"' + "z" * 60 + '"']
    for value in values:  # each one is a valid Python literal of the screen's text
        assert isinstance(eval(value), str)
    assert eval(r'"Say \"hi\"\\now"') == 'Say "hi"\\now' and eval(r'"Tab\there"') == "Tab\there"


def test_accepting_replaces_the_typed_prefix(studio, tk_root):
    window = studio()
    window.elements = SCREEN
    type_line(tk_root, window, 'mobile.tap("Lo')
    assert offered(window) == ['"Login"']
    key(tk_root, window, "Return")
    assert last_line(window) == 'mobile.tap("Login"' and not shown(window)
    assert window.record_log.index("insert") == window.record_log.index("end-1c")
    assert window.record_log.get("1.0", "end").count("\n") == 4  # Return added no line
    type_line(tk_root, window, ")\n    mobile.get_t")
    key(tk_root, window, "Return")
    assert last_line(window) == "    mobile.get_text(" and window.record_log.focus_get() is window.record_log


def test_navigation_wraps_and_keeps_the_row_in_view(studio, tk_root):
    window = studio()
    type_line(tk_root, window, "mobile.")
    rows = window.autocomplete_list
    key(tk_root, window, "Up")
    assert selected(window) == ["visible("] and rows.bbox(7) is not None  # the first row wraps to the last
    key(tk_root, window, "Down")
    assert selected(window) == ["double_tap("] and rows.bbox(0) is not None
    for _ in range(6):
        key(tk_root, window, "Down")
    assert selected(window) == ["tap("] and rows.bbox(6) is not None
    assert last_line(window) == "mobile."  # the editor's cursor did not move
    key(tk_root, window, "Tab")  # Tab takes the entry, as Return does
    assert last_line(window) == "mobile.tap(" and not shown(window)


def test_no_selected_row_inserts_nothing_and_keeps_the_popup(studio, tk_root):
    window = studio()
    type_line(tk_root, window, "mobile.")
    window.autocomplete_list.selection_clear(0, "end")
    key(tk_root, window, "Down")
    assert selected(window) == []
    key(tk_root, window, "Return")
    assert last_line(window) == "mobile." and shown(window)


@pytest.mark.parametrize("keys", [["Escape"], ["Shift_L", "Escape"]])
def test_escape_hides_and_ignored_keys_keep_the_popup(studio, tk_root, keys):
    window = studio()
    type_line(tk_root, window, "mobile.")
    for name in ["Shift_L", "Control_R", "Down", "Up"]:
        window.record_log.event_generate(f"<KeyRelease-{name}>", when="now")
    tk_root.pump()
    assert shown(window) and selected(window) == ["double_tap("]
    for name in keys:
        key(tk_root, window, name)
    assert not shown(window) and last_line(window) == "mobile."
    key(tk_root, window, "Escape")  # hidden: Escape reaches the editor, the popup stays hidden
    assert not shown(window)
    key(tk_root, window, "f")  # the next letter evaluates again
    assert offered(window) == ["fill("]


def test_double_click_inserts_and_click_in_editor_hides(studio, tk_root):
    window = studio()
    type_line(tk_root, window, "mobile.")
    rows = window.autocomplete_list
    x, y, _, height = rows.bbox(2)
    for _ in range(2):  # two clicks in a row make the double click
        rows.event_generate("<ButtonPress-1>", x=x + 3, y=y + 2)
        rows.event_generate("<ButtonRelease-1>", x=x + 3, y=y + 2)
    tk_root.pump()
    assert last_line(window) == "mobile.fill(" and not shown(window)
    type_line(tk_root, window, "\nmobile.")
    assert shown(window)
    tk_root.click(window.record_log, 5, 5)
    assert not shown(window)


def test_popup_sits_under_the_cursor_and_is_reused(studio, tk_root):
    window = studio()
    type_line(tk_root, window, "mobile.")
    popup, log = window.autocomplete_popup, window.record_log
    x, y, width, height = log.bbox("insert")
    assert (popup.winfo_rootx(), popup.winfo_rooty()) == (log.winfo_rootx() + x, log.winfo_rooty() + y + height + 2)
    assert popup.overrideredirect() and popup.cget("bg") == "#FFFFFF" and popup.cget("relief") == "solid"
    assert window.autocomplete_list.cget("height") == 6 and window.autocomplete_list.cget("width") == 45
    assert window.root.focus_get() is log  # the popup never takes the focus
    key(tk_root, window, "t")
    assert window.autocomplete_popup is popup and offered(window) == ["tap("]
    popup.destroy()  # a destroyed popup is made again on the next show
    key(tk_root, window, "a")
    assert window.autocomplete_popup is not popup and offered(window) == ["tap("]


def under_the_cursor(log):
    """Where the popup goes: under the cursor's box, in screen coordinates."""
    x, y, _, height = log.bbox("insert")
    return (log.winfo_rootx() + x, log.winfo_rooty() + y + height + 2)


def test_cursor_out_of_view(studio, tk_root):
    window = studio()
    log = window.record_log
    type_line(tk_root, window, "mobile.")
    # Shown and under the cursor: both positions come from the X server, which a loaded machine may answer
    # late, so the test waits until they agree instead of reading them once.
    popup = window.autocomplete_popup
    tk_root.run_until(lambda: shown(window) and (popup.winfo_rootx(), popup.winfo_rooty()) == under_the_cursor(log))
    place = (popup.winfo_rootx(), popup.winfo_rooty())
    log.insert("1.0", "# filler\n" * 60)
    log.yview_moveto(0)
    tk_root.pump()
    assert log.bbox("insert") is None
    window.on_key_release(type("Event", (), {"keysym": "period"})())
    assert shown(window) and (window.autocomplete_popup.winfo_rootx(), window.autocomplete_popup.winfo_rooty()) \
        == place  # a shown popup keeps its place
    window.hide_autocomplete_popup()
    window.on_key_release(type("Event", (), {"keysym": "period"})())
    tk_root.pump()
    assert not shown(window)  # a hidden one stays hidden


def test_first_popup_without_a_cursor_box_stays_hidden(studio, tk_root):
    window = studio()
    log = window.record_log
    log.insert("end", "# filler\n" * 60)
    log.mark_set("insert", "end-1c")
    log.yview_moveto(0)
    tk_root.pump()
    window.show_autocomplete_popup(["a", "b"], "")
    tk_root.pump()
    assert window.autocomplete_popup is not None and not shown(window)  # made, but never placed
    log.see("insert")
    tk_root.pump()
    window.show_autocomplete_popup(["a", "b"], "")
    tk_root.pump()
    assert offered(window) == ["a", "b"]


def test_showing_the_popup_keeps_the_editors_selection(studio, tk_root):
    window = studio()
    log = window.record_log
    log.tag_add("sel", "1.0", "1.5")
    type_line(tk_root, window, "mobile.")
    assert shown(window) and log.get("sel.first", "sel.last") == "# Orv"


def test_key_release_runs_autocomplete_then_pointer_then_gutter(studio, tk_root):
    window = studio()
    calls = []
    window.on_key_release = lambda event: calls.append("complete")
    window._update_pointer_from_cursor_if_idle = lambda: calls.append("pointer")
    window.sync_gutter_yview = lambda event=None: calls.append("gutter")
    window.on_editor_key(None)
    tk_root.run_until(lambda: "pointer" in calls)
    assert calls == ["complete", "gutter", "pointer"]

    def fail(event):
        raise ValueError("autocomplete failed")

    calls.clear()
    window.on_key_release = fail
    with pytest.raises(ValueError):
        window.on_editor_key(None)
    tk_root.idle()
    assert calls == []


def test_elements_with_values_that_are_not_text(studio, tk_root):
    window = studio()
    window.elements = [{"text": 42}]
    window.record_log.mark_set("insert", "1.9")  # after "# Orvanta"
    with pytest.raises(TypeError):
        window.on_key_release(type("Event", (), {"keysym": "a"})())
