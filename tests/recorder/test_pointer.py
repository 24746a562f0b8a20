"""The execution pointer and the gutter: moves, rows, clicks in the editor and the gutter, scrolling."""

import pytest

ARROW = " \u2794 "


def set_script(window, text):
    window.record_log.delete("1.0", "end")
    window.record_log.insert("1.0", text)


def gutter_rows(window):
    return window.gutter.get("1.0", "end-1c").split("\n")


def pointer_text(window):
    ranges = window.record_log.tag_ranges("exec_pointer")
    return [str(index) for index in ranges]


@pytest.mark.parametrize("asked, line, running", [
    (0, 1, False), (-4, 1, False), (2, 2, False), (3, 3, True), (4, 4, False), (99, 4, False), (10**30, 4, True),
    (-10**30, 1, False), (True, 1, False),
])
def test_set_pointer_clamps_to_the_script(studio, asked, line, running):
    window = studio()  # header: three lines and the empty fourth
    window.is_executing = running
    window.set_pointer(asked)
    assert window.execution_pointer_line == line and window.get_current_pointer_line() == line
    assert pointer_text(window) == ([] if line == 4 else [f"{line}.0", window.record_log.index(f"{line}.end")])
    assert window.lbl_status.cget("text") == f"Execution Pointer: Line {line} ({'Running' if running else 'Idle'})"
    rows = gutter_rows(window)
    assert rows[line - 1] == ARROW and rows.count(ARROW) == 1 and len(rows) == 5 and rows[-1] == ""
    assert window.gutter.cget("state") == "disabled"


def test_set_pointer_takes_integers_only(studio):
    window = studio()
    with pytest.raises(TypeError):
        window.set_pointer(2.5)
    with pytest.raises(TypeError):
        window.set_pointer("2")


def test_rows_of_an_empty_editor_and_of_a_long_script(studio):
    window = studio()
    set_script(window, "")
    window.set_pointer(1)
    assert window.gutter.get("1.0", "end") == ARROW + "\n\n"
    assert window.lbl_status.cget("text") == "Execution Pointer: Line 1 (Idle)"
    set_script(window, "".join(f"x{number}\n" for number in range(1, 1001)))
    window.set_pointer(42)
    rows = gutter_rows(window)
    assert len(rows) == 1002 and rows[-2] == " 1001 "
    assert rows[:3] == ["  1 ", "  2 ", "  3 "] and rows[6] == "  7 " and rows[41] == ARROW
    assert rows[99] == " 100 " and rows[998] == " 999 " and {len(rows[n]) for n in range(99, 999)} == {5}


def test_empty_pointer_line_has_no_highlight_but_keeps_the_arrow(studio):
    window = studio()
    window.set_pointer(4)  # the empty last line
    assert pointer_text(window) == [] and window.get_current_pointer_line() == 4
    assert gutter_rows(window)[3] == ARROW


def test_pointer_tag_wins_over_the_stored_line(studio):
    window = studio()
    window.set_pointer(2)
    window.record_log.insert("1.0", "# one more line\n")  # the highlight moves down with its text
    window.update_gutter()
    assert window.execution_pointer_line == 2 and window.get_current_pointer_line() == 3
    assert gutter_rows(window)[2] == ARROW
    window.record_log.delete("3.0", "4.0")  # the pointer line's text goes: the stored line counts again
    window.update_gutter()
    assert window.get_current_pointer_line() == 2 and gutter_rows(window)[1] == ARROW
    set_script(window, "a")
    window.execution_pointer_line = 7  # beyond the script: no row carries the arrow
    window.update_gutter()
    assert gutter_rows(window) == ["  1 ", ""]


def line_box(window, widget, line):
    window.root.update()
    x, y, width, height = widget.bbox(f"{line}.0")
    return x + 2, y + height // 2


def test_click_in_the_editor_moves_the_pointer_unless_running(studio, tk_root):
    window = studio()
    tk_root.click(window.record_log, *line_box(window, window.record_log, 3))
    tk_root.run_until(lambda: window.execution_pointer_line == 3)
    assert window.record_log.index("insert").startswith("3.") and gutter_rows(window)[2] == ARROW
    window.is_executing = True
    tk_root.click(window.record_log, *line_box(window, window.record_log, 2))
    assert window.record_log.index("insert").startswith("2.")
    waited = []
    window.root.after(40, lambda: waited.append(True))
    tk_root.run_until(lambda: waited)  # well past the 10 ms follow-up
    assert window.execution_pointer_line == 3


def test_typing_moves_the_pointer_to_the_cursor_line_unless_running(studio, tk_root):
    window = studio()
    window.record_log.mark_set("insert", "2.3")
    tk_root.key(window.record_log, "<KeyPress-Up>")
    window.record_log.event_generate("<KeyRelease-Up>", when="now")
    tk_root.run_until(lambda: window.execution_pointer_line == 1)
    window.is_executing = True
    tk_root.key(window.record_log, "<KeyPress-Down>")
    window.record_log.event_generate("<KeyRelease-Down>", when="now")
    waited = []
    window.root.after(40, lambda: waited.append(True))
    tk_root.run_until(lambda: waited)
    assert window.record_log.index("insert").startswith("2.") and window.execution_pointer_line == 1


def console_text(window):
    return window.output_console.get("1.0", "end-1c")


def test_gutter_click_moves_the_pointer_also_while_running(studio, tk_root):
    window = studio()
    window.is_executing = True
    tk_root.click(window.gutter, *line_box(window, window.gutter, 3))
    assert window.execution_pointer_line == 3
    assert window.lbl_status.cget("text") == "Execution Pointer: Line 3 (Running)"
    assert console_text(window).endswith(">>> Execution pointer set to line 3.\n")
    window.is_executing = False
    height = window.gutter.winfo_height()
    tk_root.click(window.gutter, 10, height - 5)  # below the last number: the last line
    assert window.execution_pointer_line == 4
    assert console_text(window).endswith("Execution pointer set to line 4.\n")


def test_gutter_click_errors_are_silent(studio):
    window = studio()
    window.on_gutter_click(object())  # no x or y: ignored
    window.set_pointer = None
    window.on_gutter_click(type("Event", (), {"x": 1, "y": 1})())
    assert window.execution_pointer_line == 1 and console_text(window) == "Python IDLE console ready.\n>>> "


def top_lines(window):
    return window.record_log.index("@0,0").split(".")[0], window.gutter.index("@0,0").split(".")[0]


def test_gutter_follows_scrolling(studio, tk_root):
    window = studio()
    set_script(window, "".join(f"line {number}\n" for number in range(1, 301)))
    window.set_pointer(1)
    tk_root.pump()
    for _ in range(6):  # the wheel as X11 delivers it: the editor's own binding scrolls it
        window.record_log.event_generate("<Button-5>", x=20, y=20, when="now")
    tk_root.idle()
    editor_top, gutter_top = top_lines(window)
    assert int(editor_top) > 5 and gutter_top == editor_top
    window.set_pointer(250)  # the pointer line is shown, the gutter with it
    tk_root.idle()
    editor_top, gutter_top = top_lines(window)
    assert gutter_top == editor_top and window.record_log.bbox("250.0") is not None
    window.record_log.mark_set("insert", "250.0")
    for _ in range(40):
        window.record_log.event_generate("<KeyPress-Down>", when="now")
    window.record_log.event_generate("<KeyRelease-Down>", when="now")
    tk_root.idle()
    editor_top, gutter_top = top_lines(window)
    assert int(editor_top) > 250 - 14 and gutter_top == editor_top
    window.root.geometry("900x500")  # a resize re-aligns it too
    tk_root.idle()
    assert top_lines(window)[0] == top_lines(window)[1]


def test_follow_up_errors_reach_the_callback_report(studio, tk_root):
    window = studio()
    reported = []
    window.root.report_callback_exception = lambda kind, error, trace: reported.append(error)

    def fail():
        raise ValueError("follow-up failed")

    window._update_pointer_from_cursor = fail
    window.on_editor_click(None)
    tk_root.run_until(lambda: reported)
    assert [str(error) for error in reported] == ["follow-up failed"]


def test_follow_ups_pending_when_the_root_goes_stay_quiet(studio, tk_root, capfd):
    import tkinter

    window = studio()
    window.on_editor_click(None)
    window.on_editor_key(type("Event", (), {"keysym": "Shift_L"})())
    window.root.destroy()
    other = tkinter.Tk()  # Tk's timers and idle calls run in whichever root of the thread serves events next
    other.after(60, other.quit)
    other.mainloop()
    assert "invalid command name" not in capfd.readouterr().err


def test_gutter_stays_in_line_with_long_lines_and_the_scrollbar(studio, tk_root):
    window = studio()
    set_script(window, "".join(f"    mobile.tap({'x' * 120!r})  # line {number}\n" for number in range(1, 301)))
    window.set_pointer(1)
    tk_root.pump()
    for line in (1, 2, 3):  # long lines do not wrap: each gutter row stands beside its line
        assert window.gutter.dlineinfo(f"{line}.0")[1] == window.record_log.dlineinfo(f"{line}.0")[1]
    for fraction in (0.3, 0.7, 1.0):  # dragging the scrollbar
        window.root.tk.call(window.editor_scroll.cget("command"), "moveto", fraction)
        tk_root.idle()
        editor_top, gutter_top = top_lines(window)
        assert int(editor_top) > 1 and gutter_top == editor_top
        top = f"{editor_top}.0"
        assert window.gutter.dlineinfo(top)[1] == window.record_log.dlineinfo(top)[1]
