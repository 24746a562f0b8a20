"""RoundedButton and RemotePad: the window's canvas-drawn widgets, on a real Tk root."""

import tkinter
import tkinter.font

import pytest

import orvanta.recorder as recorder_module

PALETTE = {"surface": "#1F2937", "text": "#E5E7EB", "accent": "#38BDF8", "accent_text": "#06121F",
           "border": "#334155", "panel": "#111827", "surface_alt": "#273449", "accent_dark": "#0284C7"}


@pytest.fixture
def kit(tk_root, make_window):
    """A window object whose layout made the widget classes on tk_root, and a frame to put widgets in."""
    window = make_window()
    window.root = tk_root.root
    window._setup_layout()
    frame = tkinter.Frame(tk_root.root, bg="#222831")
    frame.pack()
    return window, frame


def items(canvas):
    """(type, options that matter) of every item, in drawing order."""
    keys = {"polygon": ("fill", "outline"), "text": ("text", "fill", "width"), "arc": ("start", "fill"),
            "oval": ("fill", "outline")}
    return [(canvas.type(i),) + tuple(canvas.itemcget(i, k) for k in keys[canvas.type(i)]) for i in canvas.find_all()]


@pytest.mark.parametrize("text, width", [("", 76), ("Tap", 76), ("Fill 6", 76), ("Ten chars!", 108),
                                         ("Fourteen chars", 140), ("x" * 30, 140)])
def test_button_size_follows_its_label(tk_root, kit, text, width):
    window, frame = kit
    button = window.RoundedButton(frame, text=text)
    button.pack()
    tk_root.pump()
    assert (button.winfo_width(), button.winfo_height()) == (width, 34)
    assert items(button)[1][-1] == str(width - 12)  # painted at its own width; the label wraps inside


def test_button_takes_its_parent_background_and_defaults(tk_root, kit):
    window, frame = kit
    button = window.RoundedButton(frame, text="Go")
    assert button.cget("background") == "#222831" and button.cget("cursor") == "hand2"
    fields = {k: v for k, v in vars(button).items() if k.startswith("_") and k not in ("_w", "_name", "_tclCommands")}
    assert fields == {"_text": "Go", "_command": None, "_state": "normal", "_bg": "#1F2937", "_fg": "#E5E7EB",
                      "_active_bg": "#38BDF8", "_active_fg": "#06121F", "_disabled_fg": "#A8B3C7",
                      "_font": ("Segoe UI", 9, "bold"), "_radius": 12, "_hover": False}
    themed = window.RoundedButton(tkinter.ttk.Frame(tk_root.root))  # a parent that has no bg option
    assert themed.cget("background") == "#111827"
    with pytest.raises(TypeError, match="multiple values for keyword argument 'cursor'"):
        window.RoundedButton(frame, cursor="arrow")


@pytest.mark.parametrize("state, hover, fill, outline, label", [
    ("normal", False, "#1F2937", "#334155", "#E5E7EB"),
    ("normal", True, "#38BDF8", "#38BDF8", "#06121F"),
    ("disabled", False, "#1F2937", "#334155", "#A8B3C7"),
    ("disabled", True, "#1F2937", "#38BDF8", "#A8B3C7"),  # disabled while the pointer was over it
])
def test_button_look_by_state_and_hover(tk_root, kit, state, hover, fill, outline, label):
    window, frame = kit
    button = window.RoundedButton(frame, text="Tap")
    button.pack()
    tk_root.pump()
    button.event_generate("<Enter>")
    if not hover:
        button.event_generate("<Leave>")
    button.config(state=state)
    assert items(button) == [("polygon", fill, outline), ("text", "Tap", label, "64")]


def test_hovering_a_disabled_button_changes_nothing(tk_root, kit):
    window, frame = kit
    button = window.RoundedButton(frame, text="Tap", state="disabled")
    button.pack()
    tk_root.pump()
    button.event_generate("<Enter>")
    assert button._hover is False and items(button)[0] == ("polygon", "#1F2937", "#334155")
    button.config(state="normal")  # enabled under the pointer: rest look until it leaves and enters again
    assert items(button)[0] == ("polygon", "#1F2937", "#334155")


@pytest.mark.parametrize("state, command_set, runs", [("normal", True, 1), ("disabled", True, 0), ("normal", False, 0)])
def test_button_click(tk_root, kit, state, command_set, runs):
    window, frame = kit
    pressed = []
    button = window.RoundedButton(frame, text="Tap", state=state, command=(lambda: pressed.append(1)) if command_set else None)
    button.pack()
    tk_root.pump()
    button.event_generate("<Button-1>", x=5, y=5)  # the press runs the command, not the release
    tk_root.pump()
    assert len(pressed) == runs


def test_button_configuration(tk_root, kit):
    window, frame = kit
    button = window.RoundedButton(frame, text="Tap")
    button.config(state="disabled", text="A much longer label", bg="#7F1D1D", cursor="arrow", height=40)
    assert (button.cget("state"), button.cget("text"), button.cget("bg")) == ("disabled", "A much longer label", "#7F1D1D")
    assert button.cget("cursor") == "arrow" and button.cget("width") == "76"  # width kept from construction
    # configured before its layout: painted as 80 x 30
    assert [tuple(round(c) for c in button.coords(i)[:2]) for i in button.find_all()] == [(13, 1), (40, 15)]
    button.pack()
    tk_root.pump()
    # laid out, it is painted at its own size, 76 x 40
    assert button.winfo_height() == 40 and button.coords(button.find_all()[1]) == [38.0, 20.0]
    button.configure()  # repaints only
    assert items(button)[1][1] == "A much longer label"
    with pytest.raises(tkinter.TclError):
        button.config(radius=3)
    with pytest.raises(tkinter.TclError):
        button.cget("no_such_option")


def test_direct_field_changes_show_after_draw(tk_root, kit):
    window, frame = kit
    button = window.RoundedButton(frame, text="Copy")
    button.pack()
    tk_root.pump()
    button._bg = "#7F1D1D"
    button._draw()
    assert items(button)[0][1] == "#7F1D1D"
    button.event_generate("<Enter>")
    assert items(button)[0][1] == "#38BDF8"


def test_rounded_rect_points(tk_root, kit):
    window, frame = kit
    button = window.RoundedButton(frame)
    item = button._rounded_rect(0, 0, 100, 50, 10, fill="#000000")
    assert button.coords(item) == [10.0, 0.0, 90.0, 0.0, 100.0, 0.0, 100.0, 10.0, 100.0, 40.0, 100.0, 50.0,
                                   90.0, 50.0, 10.0, 50.0, 0.0, 50.0, 0.0, 40.0, 0.0, 10.0, 0.0, 0.0]
    assert button.itemcget(item, "smooth") == "true"


@pytest.fixture
def pad(tk_root, kit):
    window, frame = kit
    zones = []
    pad = window.RemotePad(frame, command=zones.append, size=150)
    pad.pack()
    tk_root.pump()
    return pad, zones


@pytest.mark.parametrize("point, zone", [
    ((75, 75), "get_screen"), ((75, 39), "get_screen"), ((95, 95), "get_screen"),   # centre: up to 36 px
    ((75, 38), "up"), ((147, 75), "right"), ((148, 75), None),                       # segments: up to 72 px
    ((115, 35), "up"), ((115, 115), "down"), ((25, 75), "left"), ((2, 2), None),
])
def test_pad_hit_table(tk_root, pad, point, zone):
    widget, zones = pad
    assert widget._target_for_point(*point) == zone
    widget.event_generate("<Button-1>", x=point[0], y=point[1])
    tk_root.pump()
    assert zones == ([zone] if zone else [])


def test_pad_state_switches_the_centre(tk_root, pad):
    widget, zones = pad
    assert (widget.cget("state"), widget.cget("text")) == ("disabled", "Get\nScreen")
    widget.config(state="normal")
    assert (widget.cget("state"), widget.cget("text"), widget._target_for_point(75, 75)) == ("normal", "Unlock", "unlock")
    widget.event_generate("<Button-1>", x=75, y=75)
    widget.configure(state="normal", text="Scan")
    assert widget.cget("text") == "Scan" and widget._center_mode == "unlock"
    widget.config(state="disabled", bg="#FF0000")
    assert widget.cget("bg") == "#111827" and widget.cget("text") == "Get\nScreen"
    assert zones == ["unlock"]


def test_pad_drawing_and_hover(tk_root, pad):
    widget, _ = pad
    drawn = items(widget)
    assert [d[0] for d in drawn] == ["arc"] * 4 + ["oval", "oval", "text"] + ["text"] * 4
    assert [d[1] for d in drawn[:4]] == ["46.0", "316.0", "226.0", "136.0"]  # Tk keeps -44 as 316
    assert drawn[5][1] == "#020617" and drawn[6][1:] == ("Get\nScreen", "#E5E7EB", "0")
    assert [d[1] for d in drawn[7:]] == ["↑", "→", "↓", "←"]
    assert widget.coords(widget.find_all()[4]) == [11.0, 11.0, 139.0, 139.0]

    draws = []
    original = widget._draw
    widget._draw = lambda: (draws.append(1), original())
    for x in (75, 76, 77):  # moving inside the upper segment repaints once, on entering it
        widget.event_generate("<Motion>", x=x, y=20)
    assert len(draws) == 1 and [d[2] for d in items(widget)[:4]] == ["#0284C7", "#273449", "#273449", "#273449"]
    widget.event_generate("<Motion>", x=75, y=75)
    assert items(widget)[5][1] == "#38BDF8" and items(widget)[6][2] == "#06121F"
    widget.event_generate("<Leave>")
    assert widget._hover_target is None and items(widget)[5][1] == "#020617"


def test_pad_defaults(tk_root, kit):
    window, frame = kit
    default = window.RemotePad(frame)
    small = window.RemotePad(frame, size=100)
    default.pack()
    small.pack()
    tk_root.pump()
    assert (default.winfo_width(), default.winfo_height()) == (172, 172)
    assert small.coords(small.find_all()[4]) == [11.0, 11.0, 109.0, 109.0]  # painted as 120 and clipped
    default.event_generate("<Button-1>", x=86, y=86)  # no command: nothing happens
    with pytest.raises(TypeError, match="multiple values for keyword argument 'bg'"):
        window.RemotePad(frame, bg="#000000")


def label_font(button):
    text = next(i for i in button.find_all() if button.type(i) == "text")
    return button.itemcget(text, "font")


@pytest.mark.parametrize("text, height, shrinks", [
    ("Wait Present", 26, True),     # two lines would not fit 26 pixels: drawn smaller, on one line
    ("Tap", 26, False),             # fits as it is
    ("Wait Present", 60, False),    # room for two lines: wraps in its own font
])
def test_a_label_that_would_be_cut_is_drawn_smaller(tk_root, kit, text, height, shrinks):
    window, frame = kit
    button = window.RoundedButton(frame, text=text, width=80, height=height)
    button.pack()
    tk_root.pump()
    wrap = int(items(button)[1][-1])
    font = label_font(button)
    assert button._font == ("Segoe UI", 9, "bold")  # the field keeps what was asked for
    if shrinks:
        assert tkinter.font.Font(root=tk_root.root, font=font).measure(text) <= wrap
        assert tkinter.font.Font(root=tk_root.root, font=font).metrics("linespace") <= height
    else:
        assert tk_root.root.tk.splitlist(font) == ("Segoe UI", "9", "bold")


def label_points(root, button):
    return abs(int(root.tk.splitlist(label_font(button))[1]))


def test_a_font_group_shows_its_labels_in_one_size(tk_root, kit):
    window, frame = kit
    group = []
    buttons = [window.RoundedButton(frame, text=text, width=80, height=26, font_group=group)
               for text in ("Tap", "Wait Present", "Get All Text")]
    alone = window.RoundedButton(frame, text="Tap", width=80, height=26)
    for button in buttons + [alone]:
        button.pack()
    tk_root.pump()
    root = tk_root.root
    sizes = [label_points(root, button) for button in buttons]
    assert group == buttons and sizes[0] < 9 and sizes == [sizes[0]] * 3  # the size the longest label fits at
    for button in buttons:
        wrap = int(items(button)[1][-1])
        assert tkinter.font.Font(root=root, font=label_font(button)).measure(button._text) <= wrap
    assert label_points(root, alone) == 9  # a button of no group keeps its own size
    # the long labels go: the group comes back to the full size, the button that did not change included
    buttons[2].destroy()
    buttons[1].config(text="Wait")
    tk_root.pump()
    assert [label_points(root, button) for button in buttons[:2]] == [9, 9] and group == buttons[:2]
