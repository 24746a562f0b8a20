"""The Studio's palette, themed-widget styles, style_btn and the theme pass."""

import tkinter
from tkinter import ttk

import pytest

import orvanta.recorder as recorder_module

PALETTE = {
    "bg": "#0F172A", "panel": "#111827", "surface": "#1F2937", "surface_alt": "#273449", "border": "#334155",
    "text": "#E5E7EB", "muted": "#94A3B8", "accent": "#38BDF8", "accent_dark": "#0284C7", "accent_text": "#06121F",
    "success": "#22C55E", "success_hover": "#16A34A", "danger": "#EF4444", "danger_hover": "#DC2626",
    "warning": "#F59E0B", "warning_hover": "#D97706", "purple": "#7C3AED", "purple_hover": "#8B5CF6",
    "blue": "#2563EB", "blue_hover": "#3B82F6",
}


@pytest.fixture
def laid_out(tk_root, make_window):
    window = make_window()
    window.root = tk_root.root
    window._setup_layout()
    return window


def test_layout_opens_with_the_palette_and_styles(tk_root, laid_out, make_window):
    window = laid_out
    assert window.ui_theme == PALETTE and list(window.ui_theme) == list(PALETTE)
    other = make_window()
    other.root = tk_root.root
    other._setup_layout()
    assert other.ui_theme is not window.ui_theme and other.RoundedButton is not window.RoundedButton
    assert tk_root.root.cget("bg") == "#0F172A"
    style = ttk.Style(tk_root.root)
    assert style.theme_use() == "clam"
    lookups = {(name, option): str(style.lookup(name, option)) for name, option in [
        ("TLabel", "background"), ("TLabel", "foreground"), ("Header.TLabel", "foreground"),
        ("TButton", "background"), ("TCombobox", "fieldbackground"), ("TCombobox", "arrowcolor"),
        ("TCombobox", "bordercolor")]}
    assert lookups == {("TLabel", "background"): "#111827", ("TLabel", "foreground"): "#E5E7EB",
                       ("Header.TLabel", "foreground"): "#38BDF8", ("TButton", "background"): "#1F2937",
                       ("TCombobox", "fieldbackground"): "#1F2937", ("TCombobox", "arrowcolor"): "#38BDF8",
                       ("TCombobox", "bordercolor"): "#334155"}
    assert tk_root.root.tk.splitlist(style.lookup("Header.TLabel", "font")) == ("Segoe UI", "14", "bold")
    assert str(style.lookup("TButton", "background", ["active"])) == "#38BDF8"
    assert str(style.lookup("TCombobox", "fieldbackground", ["readonly"])) == "#1F2937"


def rounded_colours(button):
    return (button._bg, button._fg, button._active_bg, button._active_fg, button._disabled_fg, button._font)


@pytest.mark.parametrize("colours, expected", [
    ({}, ("#1F2937", "#E5E7EB", "#38BDF8", "#06121F", "#A8B3C7")),
    ({"bg": "", "fg": None}, ("#1F2937", "#E5E7EB", "#38BDF8", "#06121F", "#A8B3C7")),
    ({"bg": "#107C41", "fg": "#FFFFFF", "active_bg": "#149b52", "active_fg": "#FFFFFF", "disabled_fg": "#FFE0A3"},
     ("#107C41", "#FFFFFF", "#149b52", "#FFFFFF", "#FFE0A3")),
])
def test_style_btn_on_a_rounded_button(tk_root, laid_out, colours, expected):
    style_btn = recorder_module._make_style_btn(laid_out.ui_theme, laid_out.RoundedButton)
    button = laid_out.RoundedButton(tk_root.root, text="Run", font=("Consolas", 12))
    style_btn(button, **colours)
    assert rounded_colours(button) == expected + (("Segoe UI", 9, "bold"),)
    assert set(button.bind()) == {"<Button-1>", "<Leave>", "<Enter>", "<Configure>"}  # its own, nothing added


def test_style_btn_on_a_plain_button_and_its_hover(tk_root, laid_out):
    style_btn = recorder_module._make_style_btn(laid_out.ui_theme, laid_out.RoundedButton)
    button = tkinter.Button(tk_root.root, text="Auto", state="disabled")
    button.pack()
    style_btn(button, bg="#2D3748", fg="#94A3B8")
    options = {key: str(button.cget(key)) for key in ("bg", "fg", "activebackground", "activeforeground",
               "disabledforeground", "relief", "bd", "padx", "pady", "cursor", "highlightthickness",
               "highlightbackground", "highlightcolor")}
    assert options == {"bg": "#2D3748", "fg": "#94A3B8", "activebackground": "#38BDF8",
                       "activeforeground": "#06121F", "disabledforeground": "#A8B3C7", "relief": "flat", "bd": "0",
                       "padx": "10", "pady": "6", "cursor": "hand2", "highlightthickness": "1",
                       "highlightbackground": "#334155", "highlightcolor": "#38BDF8"}
    assert tk_root.root.tk.splitlist(button.cget("font")) == ("Segoe UI", "9", "bold")

    def look():
        return button.cget("bg"), button.cget("fg"), button.cget("highlightbackground")

    tk_root.pump()
    button.event_generate("<Enter>")
    assert look() == ("#2D3748", "#94A3B8", "#334155")  # disabled: no hover look
    button.configure(state="normal")
    button.event_generate("<Enter>")
    assert look() == ("#38BDF8", "#06121F", "#38BDF8")
    button.event_generate("<Leave>")
    assert look() == ("#2D3748", "#94A3B8", "#334155")


def test_theme_pass_restyles_by_kind(tk_root, laid_out):
    window, root = laid_out, tk_root.root
    frame = tkinter.Frame(root, bg="#222831")
    group = tkinter.LabelFrame(frame, text=" Tools ", bg="#222831", fg="#00adb5")
    label = tkinter.Label(group, text="Assert:", bg="#222831")
    text = tkinter.Text(frame, bg="#393e46")
    listbox = tkinter.Listbox(frame, bg="#393e46")
    canvas = tkinter.Canvas(frame, bg="#ffffff", highlightthickness=3)
    scrollbar = tkinter.Scrollbar(frame)
    entry = tkinter.Entry(frame, bg="#ffffff")
    plain = tkinter.Button(frame, bg="#ffffff")
    button = window.RoundedButton(frame, text="Copy", bg="#0F766E")
    pad = window.RemotePad(frame, size=150)
    combo = ttk.Combobox(frame)
    window._apply_modern_widget_theme()

    def look(widget, *keys):
        return tuple(str(widget.cget(k)) for k in keys)

    assert look(frame, "bg") == ("#111827",)
    assert look(group, "bg", "fg", "padx", "pady", "highlightbackground") == ("#111827", "#38BDF8", "8", "8", "#334155")
    assert look(label, "bg", "fg") == ("#111827", "#E5E7EB")
    assert root.tk.splitlist(label.cget("font")) == ("Segoe UI", "10")
    assert look(text, "bg", "fg", "insertbackground", "selectbackground", "selectforeground", "relief",
                "highlightthickness") == ("#1F2937", "#E5E7EB", "#E5E7EB", "#38BDF8", "#06121F", "flat", "1")
    assert root.tk.splitlist(text.cget("font")) == ("Cascadia Mono", "10")
    assert look(listbox, "bg", "selectbackground", "highlightbackground") == ("#1F2937", "#38BDF8", "#334155")
    assert look(canvas, "bg", "highlightthickness") == ("#111827", "0")
    assert look(scrollbar, "bg", "troughcolor", "activebackground") == ("#1F2937", "#111827", "#38BDF8")
    assert look(entry, "bg") == ("#ffffff",) and look(plain, "bg") == ("#ffffff",)
    assert button._bg == "#0F766E" and tkinter.Canvas.cget(button, "bg") == "#222831"  # kept as it was made
    assert tkinter.Canvas.cget(pad, "bg") == "#111827" and len(pad.find_all()) == 11
    assert str(combo.cget("style")) == ""


def test_theme_pass_fix_ups_and_their_guard(tk_root, laid_out):
    window, root = laid_out, tk_root.root
    window.canvas = tkinter.Canvas(root)
    window.record_log, window.gutter, window.output_console = tkinter.Text(root), tkinter.Text(root), tkinter.Text(root)
    window.lbl_status = tkinter.Label(root)  # lbl_locked_screen is missing: the last fix-up is skipped silently
    window._apply_modern_widget_theme()
    fonts = {name: root.tk.splitlist(getattr(window, name).cget("font"))
             for name in ("record_log", "gutter", "output_console", "lbl_status")}
    assert window.canvas.cget("bg") == "#020617"
    assert (window.gutter.cget("bg"), window.gutter.cget("fg")) == ("#0F172A", "#38BDF8")
    assert (window.output_console.cget("bg"), window.output_console.cget("fg")) == ("#020617", "#22C55E")
    assert window.lbl_status.cget("fg") == "#94A3B8"
    assert fonts == {"record_log": ("Cascadia Mono", "11"), "gutter": ("Cascadia Mono", "11"),
                     "output_console": ("Cascadia Mono", "10"), "lbl_status": ("Segoe UI", "10", "italic")}


def test_theme_pass_descends_past_a_failing_widget(tk_root, laid_out):
    class Fragile(tkinter.Frame):
        def configure(self, **options):
            raise tkinter.TclError("cannot restyle")

    outer = Fragile(tk_root.root, bg="#222831")
    inner = tkinter.Label(outer, bg="#222831")
    laid_out._apply_modern_widget_theme()
    assert outer.cget("bg") == "#222831" and inner.cget("bg") == "#111827"


@pytest.mark.parametrize("palette", [None, {}])
def test_theme_pass_without_a_palette_changes_nothing(tk_root, make_window, palette):
    window = make_window()
    window.root = tk_root.root
    if palette is not None:
        window.ui_theme = palette
    frame = tkinter.Frame(tk_root.root, bg="#222831")
    window._apply_modern_widget_theme()
    assert frame.cget("bg") == "#222831"
