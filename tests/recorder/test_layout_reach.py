"""Every control of the Studio can be reached at the window's default size and at a larger one: each button of
the action and inspector columns is mapped, shows its whole label and can be scrolled into view; the panels that
hold more than they show have a visible scrollbar; the wheel over a combo box scrolls its panel and leaves its
value alone. On the simulated phone, with the window's pictures kept as test artefacts."""

import tkinter
import tkinter.font

import pytest

from tk_harness import TkDriver


def buttons_under(widget):
    """Every push button in the tree under `widget`: the rounded ones and plain Tk buttons."""
    found = []
    for child in widget.winfo_children():
        if isinstance(child, tkinter.Button) or hasattr(child, "_text"):
            found.append(child)
        found += buttons_under(child)
    return found


def label_of(button):
    return button.cget("text") if isinstance(button, tkinter.Button) else button._text


def scroll_into_view(driver, canvas, inner, widget):
    """Moves the panel's view as its scrollbar does, so the widget's top is near the view's top."""
    top = widget.winfo_rooty() - inner.winfo_rooty() + canvas.coords(canvas.find_all()[0])[1]
    region = [float(edge) for edge in canvas.cget("scrollregion").split()]
    canvas.yview_moveto(max(0.0, (top - 8 - region[1]) / (region[3] - region[1])))
    driver.pump()


def inside(inner_box, outer_box):
    return (outer_box[0] <= inner_box[0] and outer_box[1] <= inner_box[1] and inner_box[2] <= outer_box[2]
            and inner_box[3] <= outer_box[3])


def screen_box(widget):
    x, y = widget.winfo_rootx(), widget.winfo_rooty()
    return (x, y, x + widget.winfo_width(), y + widget.winfo_height())


def label_box(button):
    """Where the label is drawn, in screen coordinates."""
    if isinstance(button, tkinter.Button):
        font = tkinter.font.Font(root=button, font=button.cget("font"))
        width, height = font.measure(label_of(button)), font.metrics("linespace")
        x = button.winfo_rootx() + (button.winfo_width() - width) // 2
        y = button.winfo_rooty() + (button.winfo_height() - height) // 2
        return (x, y, x + width, y + height)
    text = next(item for item in button.find_all() if button.type(item) == "text")
    x1, y1, x2, y2 = button.bbox(text)
    return (button.winfo_rootx() + x1, button.winfo_rooty() + y1, button.winfo_rootx() + x2,
            button.winfo_rooty() + y2)


@pytest.mark.parametrize("size", ["1280x680", "1600x1000"])
def test_every_button_is_reachable_and_shows_its_label(sim_window, tk_artifacts, size):
    window = sim_window
    driver = TkDriver(window.root)
    window.root.geometry(f"{size}+0+0")
    window.refresh_screen()
    driver.run_until(lambda: not window._refreshing, timeout=60)
    driver.idle()
    driver.pump()
    driver.screenshot(tk_artifacts / f"studio-{size}.png")
    root_box = screen_box(window.root)
    panels = [(window.right_canvas, window.right_frame, window.right_scrollbar),
              (window.action_canvas, window.action_inner_frame, window.action_scrollbar)]
    checked = []
    for canvas, inner, scrollbar in panels:
        top = canvas.coords(canvas.find_all()[0])[1]
        needs_scrolling = inner.winfo_reqheight() + top > canvas.winfo_height()
        assert bool(scrollbar.winfo_ismapped()) == needs_scrolling
        if needs_scrolling:  # the bar sits in the column, beside the view, and has room to show its slider
            assert scrollbar.winfo_height() == canvas.winfo_height() and scrollbar.winfo_width() >= 8
        for button in buttons_under(inner):
            scroll_into_view(driver, canvas, inner, button)
            name = f"{label_of(button)!r} at {size}"
            assert button.winfo_ismapped(), name
            view = screen_box(canvas)
            assert inside(screen_box(button), view) and inside(screen_box(button), root_box), name
            assert inside(label_box(button), screen_box(button)), name  # the whole label, wide and high
            checked.append(label_of(button))
        canvas.yview_moveto(0)
    driver.pump()
    for label in ("Save to File", "Apply", "Insert", "Insert Select", "Insert Get Attr", "Merge Generated",
                  "↑ Parent", "Image Click"):
        assert label in checked


def test_the_wheel_over_a_combo_box_scrolls_the_panel_and_keeps_the_value(sim_window):
    window = sim_window
    driver = TkDriver(window.root)
    window.root.geometry("1280x680+0+0")
    driver.idle()
    driver.pump()
    for combo in (window.combo_assertion, window.combo_fixture_maker, window.cb_attributes):
        value = combo.get()
        for sequence, options in (("<Button-5>", {}), ("<Button-4>", {}), ("<MouseWheel>", {"delta": -120}),
                                  ("<MouseWheel>", {"delta": 120})):
            window.right_canvas.yview_moveto(0.1)
            driver.pump()
            before = window.right_canvas.yview()
            combo.focus_force()
            driver.pump()
            combo.event_generate(sequence, x=5, y=5, when="now", **options)
            driver.pump()
            assert combo.get() == value
            assert window.right_canvas.yview() != before, (combo, sequence)
