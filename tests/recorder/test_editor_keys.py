"""Editor keys through real key events: indentation, select all, the clipboard, undo and redo."""

import pytest

# Texts below mark the insertion cursor with "|" and the selection with "[" and "]".


def put(window, marked):
    log = window.record_log
    plain = marked.replace("|", "").replace("[", "").replace("]", "")
    log.delete("1.0", "end")
    log.insert("1.0", plain)
    log.edit_reset()

    def index(marker):
        at = marked.index(marker)
        before = marked[:at]
        for other in "|[]":
            before = before.replace(other, "")
        return f"1.0+{len(before)}c"

    log.mark_set("insert", index("|"))
    log.tag_remove("sel", "1.0", "end")
    if "[" in marked:
        log.tag_add("sel", index("["), index("]"))
    window.update_gutter()


def render(window):
    log = window.record_log
    marks = [(log.count("1.0", "insert")[0] if log.compare("insert", ">", "1.0") else 0, "|")]
    ranges = log.tag_ranges("sel")
    if ranges:
        for index, marker in zip(ranges, "[]"):
            marks.append((log.count("1.0", index)[0] if log.compare(index, ">", "1.0") else 0, marker))
    text = log.get("1.0", "end-1c")
    order = {"]": 0, "|": 1, "[": 2}
    for offset, marker in sorted(marks, key=lambda mark: (mark[0], order[mark[1]]), reverse=True):
        text = text[:offset] + marker + text[offset:]
    return text


KEYSYMS = {"<Tab>": "Tab", "<Shift-ISO_Left_Tab>": "ISO_Left_Tab", "<Control-Tab>": "Tab"}


def press(tk_root, window, sequence):
    """A key as X11 delivers it: the press through the editor's bindings, then the release."""
    log = window.record_log
    if log.focus_get() is not log:
        tk_root.key(log, sequence)
    else:
        log.event_generate(sequence, when="now")
    modifiers, _, key = sequence.strip("<>").rpartition("-")
    log.event_generate(f"<KeyRelease-{KEYSYMS.get(sequence, key)}>", when="now")
    tk_root.pump()


def set_clipboard(window, text):
    window.root.clipboard_clear()
    if text is not None:
        window.root.clipboard_append(text)


def clipboard(window):
    try:
        return window.root.clipboard_get()
    except Exception:
        return None


CASES = [
    # keys, before, typed first, clipboard before, after, clipboard after
    ("<Tab>", "ab|c", "", "", "ab    |c", ""),
    ("<Tab>", "a[bc]|d", "", "", "a[bc]    |d", ""),
    ("<Shift-ISO_Left_Tab>", "        x = 1|", "", "", "    x = 1|", ""),
    ("<Shift-ISO_Left_Tab>", "\tx|", "", "", "x|", ""),
    ("<Shift-ISO_Left_Tab>", "    \tx|", "", "", "\tx|", ""),
    ("<Shift-ISO_Left_Tab>", "  x|", "", "", "  x|", ""),
    ("<Shift-ISO_Left_Tab>", "[    a\n    b]|", "", "", "[    a\nb]|", ""),
    ("<Control-Tab>", "    a|", "", "", "a|", ""),
    ("<Control-a>", "ab\nc|d", "", "", "[ab\nc|d]", ""),
    ("<Control-A>", "a|b", "", "", "[a|b]", ""),
    ("<Control-c>", "a[b\nc]|d", "", "old", "a[b\nc]|d", "b\nc"),
    ("<Control-C>", "a[bc]|d", "", "old", "a[bc]|d", "bc"),
    ("<Control-c>", "ab|", "", "old", "ab|", "old"),
    ("<Control-v>", "a|b", "", "X\nY", "aX\nY|b", "X\nY"),
    ("<Control-V>", "a[bc]|d", "", "Z", "aZ|d", "Z"),
    ("<Control-v>", "a|b", "", None, "a|b", None),
    ("<Control-x>", "a[bc]|d", "", "old", "a|d", "bc"),
    ("<Control-X>", "a[b\nc]|d", "", "old", "a|d", "b\nc"),
    ("<Control-x>", "ab|", "", "old", "ab|", "old"),
    # undo and redo walk the history of what was typed with real keys (typed column)
    ("<Control-z>", "a|b", "xy", "", "a|b", ""),
    ("<Control-Z>", "a|b", "xy", "", "a|b", ""),  # Control with Shift and Z undoes too
    ("<Control-z> <Control-y>", "a|b", "xy", "", "axy|b", ""),
    ("<Control-z> <Control-Y>", "a|b", "xy", "", "axy|b", ""),
    ("<Control-z> <Control-z>", "a|b", "xy", "", "a|b", ""),  # nothing more to undo: nothing changes
    ("<Control-y>", "a|b", "xy", "", "axy|b", ""),  # nothing to redo
]


def type_text(tk_root, window, characters):
    for character in characters:
        press(tk_root, window, f"<KeyPress-{character}>")


@pytest.mark.parametrize("keys, before, typed, clip_before, after, clip_after", CASES)
def test_editor_keys(studio, tk_root, keys, before, typed, clip_before, after, clip_after):
    window = studio()
    put(window, before)
    set_clipboard(window, clip_before)
    type_text(tk_root, window, typed)
    for key in keys.split():
        press(tk_root, window, key)
    assert render(window) == after
    assert clipboard(window) == clip_after
    assert window.record_log.focus_get() is window.record_log  # Shift-Tab did not move the focus
    rows = window.gutter.get("1.0", "end-1c").split("\n")
    assert len(rows) - 1 == int(window.record_log.index("end-1c").split(".")[0])  # the gutter follows the lines


def test_undo_rebuilds_the_gutter_only_when_something_was_undone(studio, tk_root):
    window = studio()
    put(window, "a|")
    press(tk_root, window, "<Return>")
    rebuilds = []
    real = window.update_gutter
    window.update_gutter = lambda: (rebuilds.append(1), real())[1]
    window.on_undo(None)
    assert window.record_log.get("1.0", "end-1c") == "a" and rebuilds == [1]
    assert window.gutter.get("1.0", "end-1c").count("\n") == 1
    window.on_undo(None)
    assert rebuilds == [1]
    window.on_redo(None)
    window.on_redo(None)
    assert window.record_log.get("1.0", "end-1c") == "a\n" and rebuilds == [1, 1]


def test_outdent_errors_are_ignored_and_the_other_keys_report_theirs(studio):
    window = studio()
    window.update_gutter = None  # not callable
    assert window.on_outdent(None) == "break"
    with pytest.raises(TypeError):
        window.on_tab(None)
    window.root.clipboard_get = lambda: (_ for _ in ()).throw(MemoryError())
    with pytest.raises(MemoryError):  # only the toolkit's own refusals are silent
        window.on_paste(None)



def test_undo_of_a_recorded_step_keeps_what_was_typed_and_save_clears_the_modified_flag(studio, tk_root, tmp_path):
    window = studio()
    log = window.record_log
    header = log.get("1.0", "end-1c")
    assert not log.edit_modified()
    press(tk_root, window, "<Control-z>")
    assert log.get("1.0", "end-1c") == header  # the header cannot be undone away
    log.mark_set("insert", "end-1c")
    type_text(tk_root, window, "xy")
    window.append_recorded_step('mobile.tap("OK")')
    assert log.get("1.0", "end-1c") == header + 'xy\n    mobile.tap("OK")\n'
    press(tk_root, window, "<Control-z>")
    assert log.get("1.0", "end-1c") == header + "xy"
    window.append_recorded_step('mobile.tap("OK")')
    window.record_file = str(tmp_path / "test_flow.py")
    window.save_recorded_file()
    assert not log.edit_modified()
    window.append_recorded_step("mobile.press_back()")
    assert log.edit_modified()
