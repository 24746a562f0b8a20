"""The Studio window's layout: every widget the layout builds, its bindings, the wheel-scrolled panels, the
wrapping run bar and the compact editor mode, on a real Tk window under Xvfb."""

import subprocess
import tkinter
import types
import unicodedata

import pytest

from studio_fakes import widgets
from tk_harness import TkDriver

PANEL, BORDER = "#111827", "#334155"
SECTION, TITLE = "#222831", "#00adb5"
DEFAULT_COLOURS = {"_bg": "#1F2937", "_fg": "#E5E7EB", "_active_bg": "#38BDF8", "_active_fg": "#06121F",
                   "_disabled_fg": "#A8B3C7"}
BUTTON_FONT = ("Segoe UI", 9, "bold")  # style_btn gives every rounded button this font

# Every method of the window that the layout binds or calls; the fixture replaces each with a recorder.
HANDLERS = """
    on_canvas_click on_canvas_hover on_element_selected select_parent_element select_prev_sibling_element
    select_next_sibling_element select_child_element copy_locator_to_clipboard copy_properties_to_clipboard
    action_apply_assertion action_insert_fixture_maker _toggle_auto_screen_detect _on_remote_pad_action
    action_select_app action_kill_app action_tap action_double_tap action_fill action_clear_text action_get_text
    action_get_element action_draw_sign action_set_checked action_wait_present action_get_all_text action_location
    action_back action_enter refresh_screen action_take_screenshot_path action_open_notifications
    action_find_click_image copy_to_clipboard save_recorded_file review_recorded_steps generate_screen_object_model
    regenerate_screen_object_model_with_feedback open_ai_review_folder merge_generated_screen_object_model
    action_insert_attribute action_insert_dropdown on_gutter_click on_editor_key on_key_press on_editor_click
    hide_autocomplete_popup on_tab on_outdent on_select_all on_copy on_paste on_cut on_undo on_redo
    sync_gutter_yview _update_log_preview run_execution run_step stop_execution set_pointer
""".split()


class Studio(types.SimpleNamespace):
    """The window object, its root and driver, and the handler calls as (name, args)."""


def open_studio(make_window, monkeypatch, theme=True, returns=None):
    window = make_window()
    calls = []
    returns = returns or {}

    def recorder(name):
        def handler(*args):
            calls.append((name, args))
            return returns.get(name)
        handler.__name__ = name
        return handler

    for name in HANDLERS:
        setattr(window, name, recorder(name))
    real_theme_pass = type(window)._apply_modern_widget_theme
    window._apply_modern_widget_theme = lambda: (calls.append(("_apply_modern_widget_theme", ())),
                                                 real_theme_pass(window) if theme else None)
    with monkeypatch.context() as patch:  # the real window start, up to its main loop
        patch.setattr(tkinter.Tk, "mainloop", lambda self, n=0: None)
        window._start_gui()
    window.root.geometry("+0+0")
    return Studio(window=window, root=window.root, driver=TkDriver(window.root), calls=calls)


@pytest.fixture
def studio(tk_env, make_window, monkeypatch):
    """The Studio window as the layout leaves it, before its main loop ran (no theme pass)."""
    return open_studio(make_window, monkeypatch, theme=False)


@pytest.fixture
def themed_studio(tk_env, make_window, monkeypatch):
    """The Studio window with its theme pass, laid out and past its first idle moment."""
    opened = open_studio(make_window, monkeypatch)
    opened.driver.pump()
    opened.driver.idle()
    return opened


def address(window, widget):
    """Where a widget stands: the nearest ancestor kept on the window, then the unkept ones (label frames by
    their title, others by kind and place among their parent's children)."""
    kept = {id(value): name for name, value in vars(window).items() if isinstance(value, tkinter.Misc)}
    steps = []
    while id(widget) not in kept:
        if widget.master is None:
            return " > ".join(["root"] + steps[::-1]) if widget is window.root else None
        if isinstance(widget, tkinter.LabelFrame):
            steps.append(widget.cget("text").strip())
        else:
            steps.append(f"{widget.winfo_class()}[{widget.master.winfo_children().index(widget)}]")
        widget = widget.master
    return " > ".join([kept[id(widget)]] + steps[::-1])


def parent_of(window, widget):
    return address(window, widget.master)


def section(window, title):
    return next(child for child in window.right_frame.winfo_children()
                if isinstance(child, tkinter.LabelFrame) and child.cget("text").strip() == title)


# Widgets the layout does not keep on the window, reached from their parents.
LOCAL = {
    "elements_lf": lambda w: section(w, "🎯 Clicked Elements"),
    "locators_lf": lambda w: section(w, "🏷️ Locator Options"),
    "props_lf": lambda w: section(w, "🔍 Element Properties"),
    "tools_lf": lambda w: section(w, "🧪 Assertions & Data Tools"),
    "nav_frame": lambda w: w.btn_select_parent.master,
    "btn_copy_prop": lambda w: section(w, "🔍 Element Properties").winfo_children()[0].winfo_children()[0],
    "assert_caption": lambda w: w.combo_assertion.master.winfo_children()[0],
    "btn_apply_assert": lambda w: w.combo_assertion.master.winfo_children()[2],
    "data_caption": lambda w: w.combo_fixture_maker.master.winfo_children()[0],
    "btn_insert_data": lambda w: w.combo_fixture_maker.master.winfo_children()[2],
    "actions_lf": lambda w: w.action_inner_frame.winfo_children()[0],
    "action_body": lambda w: w.remote_pad.master.master,
    "remote_frame": lambda w: w.remote_pad.master,
    "action_button_column": lambda w: w.btn_tap.master,
    "ai_review_lf": lambda w: w.action_inner_frame.winfo_children()[1],
    "btn_copy": lambda w: w.action_inner_frame.winfo_children()[1].winfo_children()[0],
    "btn_save": lambda w: w.action_inner_frame.winfo_children()[1].winfo_children()[1],
    "lbl_tools": lambda w: w.right_frame.winfo_children()[4],
    "attr_caption": lambda w: w.cb_attributes.master.winfo_children()[0],
    "dropdown_caption": lambda w: w.cb_dropdown_options.master.winfo_children()[0],
    "editor_container": lambda w: w.record_log.master,
    "toolbar": lambda w: w.btn_run.master,
    "lbl_shell": lambda w: w.idle_frame.winfo_children()[3],
}


def packed(side="top", fill="none", expand=0, padx=0, pady=0, anchor="center"):
    return ("pack", dict(side=side, fill=fill, expand=expand, padx=padx, pady=pady, anchor=anchor))


def gridded(row, column, padx=0, pady=0, sticky=""):
    return ("grid", dict(row=row, column=column, padx=padx, pady=pady, sticky=sticky))


ITEM = ("window item", None)
UNPLACED = ("", None)


def section_frame(title):
    return {"text": title, "bg": SECTION, "fg": TITLE, "font": ("Helvetica", 10, "bold"), "padx": 5, "pady": 5}


def rounded(text, height, radius, colours=None, **more):
    return {"_text": text, "height": height, "_radius": radius, "_font": BUTTON_FONT,
            **DEFAULT_COLOURS, **(colours or {}), **more}


def colours(bg, fg, active_bg=DEFAULT_COLOURS["_active_bg"], active_fg=DEFAULT_COLOURS["_active_fg"],
            disabled_fg=DEFAULT_COLOURS["_disabled_fg"]):
    return {"_bg": bg, "_fg": fg, "_active_bg": active_bg, "_active_fg": active_fg, "_disabled_fg": disabled_fg}


TEAL = colours("#0F766E", "#FFFFFF", "#14B8A6", "#06121F")
STEEL = colours("#285A7A", "#FFFFFF", "#33749E", "#FFFFFF")
SLATE = colours("#455A64", "#FFFFFF", "#607D8B", "#FFFFFF")
PURPLE = colours("#5C2D91", "#FFFFFF", "#7443B8", "#FFFFFF")

FRAME = "Frame"
ELEMENTS = "right_frame > 🎯 Clicked Elements"
ACTIONS = "action_inner_frame > ⚡ Actions Control"
ACTION_GRID = ACTIONS + " > Frame[1] > Frame[1]"
AI = "action_inner_frame > 🧠 AI Review"

ACTION_BUTTONS = [  # attribute, text, state, command, colours
    ("btn_select_app", "Select App", "normal", "action_select_app", TEAL),
    ("btn_kill_app", "Kill App", "normal", "action_kill_app", colours("#7F1D1D", "#FFFFFF", "#DC2626", "#FFFFFF")),
    ("btn_tap", "Tap", "disabled", "action_tap", None),
    ("btn_double_tap", "Dbl Tap", "disabled", "action_double_tap", None),
    ("btn_fill", "Fill Text", "disabled", "action_fill", None),
    ("btn_clear_text", "Clear Text", "disabled", "action_clear_text", None),
    ("btn_get_text", "Get Text", "disabled", "action_get_text", None),
    ("btn_get_element", "Get El", "disabled", "action_get_element", None),
    ("btn_draw_sign", "Draw Sign", "normal", "action_draw_sign", None),
    ("btn_set_checked", "Checked", "disabled", "action_set_checked", None),
    ("btn_wait_present", "Wait Present", "disabled", "action_wait_present", None),
    ("btn_get_all_text", "Get All Text", "disabled", "action_get_all_text", None),
    ("btn_location", "Set Loc", "normal", "action_location", None),
    ("btn_back", "Back Key", "normal", "action_back", None),
    ("btn_enter", "Enter/Next", "normal", "action_enter", None),
    ("btn_refresh", "Refresh", "normal", "refresh_screen", None),
    ("btn_screenshot_path", "Screenshot", "normal", "action_take_screenshot_path", STEEL),
    ("btn_open_notifications", "Notify", "normal", "action_open_notifications", SLATE),
    ("btn_find_click_image", "Image Click", "normal", "action_find_click_image", PURPLE),
]

REVIEW_BUTTONS = [
    ("btn_copy", "Copy to Clipboard", "normal", "copy_to_clipboard", None),
    ("btn_save", "Save to File", "normal", "save_recorded_file", None),
    ("btn_review_steps", "Review Steps", "normal", "review_recorded_steps", STEEL),
    ("btn_generate_som", "Generate SOM + Testcase", "normal", "generate_screen_object_model",
     colours("#6B4EFF", "#FFFFFF", "#7C63FF", "#FFFFFF")),
    ("btn_regenerate_som", "Regenerate + Feedback", "disabled", "regenerate_screen_object_model_with_feedback",
     colours("#5C2D91", "#FFFFFF", "#7443B8", "#FFFFFF", "#D8CCF2")),
    ("btn_open_review", "Open Review", "disabled", "open_ai_review_folder",
     colours("#455A64", "#FFFFFF", "#607D8B", "#FFFFFF", "#CFD8DC")),
    ("btn_merge_som", "Merge Generated", "disabled", "merge_generated_screen_object_model",
     colours("#8A5A00", "#FFFFFF", "#B87500", "#FFFFFF", "#FFE0A3")),
]

NAV_BUTTONS = [("btn_select_parent", "↑ Parent", "select_parent_element"),
               ("btn_prev_sibling", "← Sibling", "select_prev_sibling_element"),
               ("btn_next_sibling", "→ Sibling", "select_next_sibling_element"),
               ("btn_select_child", "↓ Child", "select_child_element")]

# name, class, parent, options (cget keys, or fields for the "_" names), (manager, its info), state, command
LAYOUT = [
    ("left_frame", "Frame", "root", {"bg": PANEL, "width": 300, "height": 680, "highlightthickness": 1,
                                     "highlightbackground": BORDER, "pack_propagate": True},
     packed(side="left", fill="y", padx=10, pady=10), None, None),
    ("canvas", "Canvas", "left_frame", {"bg": "#020617", "highlightthickness": 0},
     packed(expand=1), None, None),
    ("right_frame_outer", "Frame", "root", {"bg": PANEL, "width": 330, "highlightthickness": 1,
                                            "highlightbackground": BORDER, "pack_propagate": False},
     packed(side="left", fill="both", padx=10, pady=10), None, None),
    ("action_controls_frame", "Frame", "root", {"bg": PANEL, "width": 190, "highlightthickness": 1,
                                                "highlightbackground": BORDER, "pack_propagate": False},
     packed(side="left", fill="y", padx=(0, 10), pady=10), None, None),
    ("right_canvas", "Canvas", "right_frame_outer", {"bg": PANEL, "highlightthickness": 0, "width": 308},
     packed(side="left", fill="both", expand=1), None, None),
    ("right_frame", "Frame", "right_canvas", {"bg": PANEL}, ITEM, None, None),
    *[(name, "LabelFrame", "right_frame", section_frame(f" {title} "), packed(fill="x", pady=5), None, None)
      for name, title in [("elements_lf", "🎯 Clicked Elements"), ("locators_lf", "🏷️ Locator Options"),
                          ("props_lf", "🔍 Element Properties"), ("tools_lf", "🧪 Assertions & Data Tools")]],
    ("list_elements", "Listbox", ELEMENTS, {"bg": "#393e46", "fg": "#eeeeee", "selectbackground": "#00adb5",
                                            "height": 4, "font": ("Helvetica", 9), "exportselection": 0,
                                            "relief": "flat", "size": 0},
     packed(fill="x", pady=2), None, None),
    ("nav_frame", "Frame", ELEMENTS, {"bg": SECTION}, packed(fill="x", pady=4), None, None),
    *[(name, "RoundedButton", ELEMENTS + " > Frame[1]", rounded(text, 30, 11), gridded(0, column, padx=2, sticky="ew"),
       "disabled", command) for column, (name, text, command) in enumerate(NAV_BUTTONS)],
    ("siblings_indices_frame", "Frame", ELEMENTS, {"bg": SECTION, "children": 0}, packed(fill="x", pady=2), None, None),
    ("btn_copy_locator", "RoundedButton", "right_frame > 🏷️ Locator Options > Frame[0]",
     rounded("📋 Copy Locator", 28, 10, TEAL), packed(fill="x"), "normal", "copy_locator_to_clipboard"),
    ("list_locators", "Listbox", "right_frame > 🏷️ Locator Options",
     {"bg": "#393e46", "fg": "#00adb5", "selectbackground": "#00adb5", "height": 3, "font": ("Helvetica", 9),
      "exportselection": 0, "relief": "flat", "size": 0}, packed(fill="x", pady=2), None, None),
    ("btn_copy_prop", "RoundedButton", "right_frame > 🔍 Element Properties > Frame[0]",
     rounded("Copy Properties", 32, 12), packed(fill="x"), "normal", "copy_properties_to_clipboard"),
    ("prop_text", "Text", "right_frame > 🔍 Element Properties",
     {"bg": "#393e46", "fg": "#eeeeee", "height": 6, "width": 45, "font": ("Consolas", 10), "relief": "flat",
      "content": "Click on the device screen on the left to inspect elements..."},
     packed(fill="x", pady=2), "disabled", None),
    ("assert_caption", "Label", "right_frame > 🧪 Assertions & Data Tools > Frame[0]",
     {"text": "Assert:", "bg": SECTION, "fg": "#eeeeee", "font": ("Segoe UI", 9, "bold")},
     packed(side="left", padx=(0, 2)), None, None),
    ("combo_assertion", "TCombobox", "right_frame > 🧪 Assertions & Data Tools > Frame[0]",
     {"values": ("Verify Contains Text", "Verify Exact Text", "Verify Present", "Verify Enabled", "Verify Checked"),
      "value": "Verify Contains Text", "font": ("Segoe UI", 8), "width": 18},
     packed(side="left", fill="x", expand=1, padx=2), "readonly", None),
    ("btn_apply_assert", "RoundedButton", "right_frame > 🧪 Assertions & Data Tools > Frame[0]",
     rounded("Apply", 22, 6, {"_bg": "#059669", "_fg": "#FFFFFF"}), packed(side="right", padx=2), "normal",
     "action_apply_assertion"),
    ("data_caption", "Label", "right_frame > 🧪 Assertions & Data Tools > Frame[1]",
     {"text": "Data:", "bg": SECTION, "fg": "#eeeeee", "font": ("Segoe UI", 9, "bold")},
     packed(side="left", padx=(0, 2)), None, None),
    ("combo_fixture_maker", "TCombobox", "right_frame > 🧪 Assertions & Data Tools > Frame[1]",
     {"values": ("Random Email", "Random Phone", "Person Name", "Timestamp", "UUID"), "value": "Random Email",
      "font": ("Segoe UI", 8), "width": 18},
     packed(side="left", fill="x", expand=1, padx=2), "readonly", None),
    ("btn_insert_data", "RoundedButton", "right_frame > 🧪 Assertions & Data Tools > Frame[1]",
     rounded("Insert", 22, 6, {"_bg": "#2563EB", "_fg": "#FFFFFF"}), packed(side="right", padx=2), "normal",
     "action_insert_fixture_maker"),
    # the action column
    ("action_canvas", "Canvas", "action_controls_frame", {"bg": PANEL, "highlightthickness": 0},
     packed(side="left", fill="both", expand=1), None, None),
    ("action_inner_frame", "Frame", "action_canvas", {"bg": PANEL}, ITEM, None, None),
    ("actions_lf", "LabelFrame", "action_inner_frame", section_frame(" ⚡ Actions Control "),
     packed(fill="both", expand=1), None, None),
    ("lbl_locked_screen", "Label", ACTIONS + " > Frame[0]",
     {"text": "🔓 Screen: Global mobile mode", "bg": SECTION, "fg": "#eeeeee", "font": ("Helvetica", 9, "italic"),
      "wraplength": 160, "justify": "left"}, packed(anchor="w"), None, None),
    ("btn_auto_detect_screen", "Button", ACTIONS + " > Frame[0]",
     {"text": "🤖 Auto-Detect: OFF", "bg": "#2D3748", "fg": "#94A3B8", "activebackground": "#1E293B",
      "activeforeground": "#FFFFFF", "font": ("Segoe UI", 8, "bold"), "relief": "flat", "bd": 0, "cursor": "hand2",
      "pady": 2}, packed(anchor="w", fill="x", pady=(2, 0)), "normal", "_toggle_auto_screen_detect"),
    ("action_body", "Frame", ACTIONS, {"bg": PANEL}, packed(fill="both", expand=1, pady=(6, 8)), None, None),
    ("remote_frame", "Frame", ACTIONS + " > Frame[1]", {"bg": PANEL}, packed(fill="x", pady=(0, 8)), None, None),
    ("remote_pad", "RemotePad", ACTIONS + " > Frame[1] > Frame[0]", {"width": 150, "height": 150, "text": "Get\nScreen"},
     packed(), "disabled", "_on_remote_pad_action"),
    ("action_button_column", "Frame", ACTIONS + " > Frame[1]", {"bg": PANEL}, packed(fill="x"), None, None),
    *[(name, "RoundedButton", ACTION_GRID, rounded(text, 26, 10, palette),
       gridded(index // 2, index % 2, padx=2, pady=2, sticky="ew"), state, command)
      for index, (name, text, state, command, palette) in enumerate(ACTION_BUTTONS)],
    ("ai_review_lf", "LabelFrame", "action_inner_frame", section_frame(" 🧠 AI Review "),
     packed(fill="x", pady=(8, 0)), None, None),
    *[(name, "RoundedButton", AI, rounded(text, 28, 10, palette), packed(fill="x", padx=2, pady=3), state, command)
      for name, text, state, command, palette in REVIEW_BUTTONS],
    # the helper rows at the bottom of the inspector panel
    ("lbl_tools", "Label", "right_frame", {"text": "🛠️ Helper Tools & Attributes", "bg": SECTION, "fg": TITLE,
                                           "font": ("Helvetica", 11, "bold")}, packed(anchor="w", pady=(15, 5)),
     None, None),
    ("attr_caption", "Label", "right_frame > Frame[5]", {"text": "Attr:", "bg": SECTION, "fg": "#eeeeee",
                                                         "font": ("Helvetica", 10)},
     ("grid", dict(row=0, column=0, columnspan=2, sticky="w")), None, None),
    ("cb_attributes", "TCombobox", "right_frame > Frame[5]",
     {"values": ("text", "content-desc", "resource-id", "class", "clickable", "checked", "enabled", "bounds",
                 "avg_color"), "value": "text", "width": 12, "textvariable": "var_attribute"},
     gridded(1, 0, padx=(0, 5), sticky="w"), "readonly", None),
    ("btn_insert_attr", "RoundedButton", "right_frame > Frame[5]", rounded("Insert Get Attr", 32, 12),
     gridded(1, 1, padx=5, sticky="ew"), "normal", "action_insert_attribute"),
    ("dropdown_caption", "Label", "right_frame > Frame[6]",
     {"text": "Dropdown Option/Index:", "bg": SECTION, "fg": "#eeeeee", "font": ("Helvetica", 10)},
     ("grid", dict(row=0, column=0, columnspan=2, sticky="w")), None, None),
    ("cb_dropdown_options", "TCombobox", "right_frame > Frame[6]",
     {"values": ("0", "1", "2", "Yes", "No", "Select"), "value": "", "width": 12,
      "textvariable": "var_dropdown_option"}, gridded(1, 0, padx=(0, 5), sticky="w"), "normal", None),
    ("btn_insert_dropdown", "RoundedButton", "right_frame > Frame[6]", rounded("Insert Select", 32, 12),
     gridded(1, 1, padx=5, sticky="ew"), "disabled", "action_insert_dropdown"),
    ("middle_scroll_spacer", "Frame", "right_frame", {"bg": PANEL, "height": 110, "pack_propagate": False},
     packed(fill="x", pady=(10, 24)), None, None),
    # the editor column
    ("idle_frame", "Frame", "root", {"bg": SECTION, "width": 370},
     packed(side="right", fill="both", expand=1, padx=10, pady=10), None, None),
    ("lbl_status", "Label", "idle_frame", {"text": "Execution Pointer: Line 1 (Idle)", "bg": SECTION,
                                           "fg": "#eeeeee", "font": ("Helvetica", 10, "italic")},
     packed(anchor="w", pady=(0, 5)), None, None),
    ("editor_container", "Frame", "idle_frame", {"bg": SECTION}, packed(fill="both", expand=1, pady=5), None, None),
    ("editor_scroll", "Scrollbar", "idle_frame > Frame[1]", {"orient": "vertical"}, packed(side="right", fill="y"),
     None, None),
    ("gutter", "Text", "idle_frame > Frame[1]",
     {"width": 5, "height": 14, "bg": SECTION, "fg": TITLE, "font": ("Consolas", 11), "bd": 0,
      "highlightthickness": 0}, packed(side="left", fill="y"), "normal", None),
    ("record_log", "Text", "idle_frame > Frame[1]",
     {"bg": "#393e46", "fg": "#eeeeee", "insertbackground": "#FFFFFF", "font": ("Consolas", 11), "bd": 0,
      "highlightthickness": 0, "undo": 1, "autoseparators": 1, "selectbackground": "#00adb5",
      "selectforeground": "#222831", "width": 48, "height": 14}, packed(side="left", fill="both", expand=1),
     "normal", None),
    ("toolbar", "Frame", "idle_frame", {"bg": SECTION}, packed(fill="x", pady=10), None, None),
    ("btn_run", "RoundedButton", "idle_frame > Frame[2]",
     rounded("Run/Continue", 34, 13, colours("#107C41", "#FFFFFF", "#149b52", "#FFFFFF"), width=128),
     UNPLACED, "normal", "run_execution"),
    ("btn_next", "RoundedButton", "idle_frame > Frame[2]",
     rounded("Next Step", 34, 13, colours("#0078D4", "#FFFFFF", "#1a91ec", "#FFFFFF"), width=128),
     UNPLACED, "normal", "run_step"),
    ("btn_stop", "RoundedButton", "idle_frame > Frame[2]",
     rounded("Stop", 34, 13, colours("#A80000", "#FFFFFF", "#cc0000", "#FFFFFF"), width=128),
     UNPLACED, "disabled", "stop_execution"),
    ("lbl_shell", "Label", "idle_frame", {"text": "💻 Orvanta Python IDLE Output", "bg": SECTION, "fg": TITLE,
                                          "font": ("Helvetica", 11, "bold")}, packed(anchor="w", pady=(10, 5)),
     None, None),
    ("output_console", "Text", "idle_frame",
     {"bg": SECTION, "fg": TITLE, "insertbackground": "#FFFFFF", "height": 12, "width": 48,
      "font": ("Consolas", 10), "selectbackground": "#00adb5", "selectforeground": "#222831", "relief": "flat",
      "content": "Python IDLE console ready.\n>>> "}, packed(fill="x", pady=5), "disabled", None),
]


def widget_named(window, name):
    return LOCAL[name](window) if name in LOCAL else getattr(window, name)


def option(window, widget, key):
    if key == "pack_propagate":
        return bool(widget.pack_propagate())
    if key == "children":
        return len(widget.winfo_children())
    if key == "content":
        return widget.get("1.0", "end-1c")
    if key == "value":
        return widget.get()
    if key == "size":
        return widget.size()
    if key == "textvariable":
        variable = str(widget.cget("textvariable"))
        return next(name for name, value in vars(window).items()
                    if isinstance(value, tkinter.Variable) and str(value) == variable)
    if key.startswith("_"):
        return getattr(widget, key)
    return widget.cget(key)


def same(root, actual, expected):
    if isinstance(expected, tuple):
        return tuple(map(str, root.tk.splitlist(actual))) == tuple(map(str, expected))
    if isinstance(expected, bool):
        return actual is expected
    return str(actual) == str(expected)


@pytest.mark.parametrize("name, kind, parent, options, placement, state, command", LAYOUT,
                         ids=[row[0] for row in LAYOUT])
def test_layout_widget(studio, name, kind, parent, options, placement, state, command):
    window, root = studio.window, studio.root
    widget = widget_named(window, name)
    assert type(widget).__name__ == kind or widget.winfo_class() == kind
    assert parent_of(window, widget) == parent
    wrong = {key: option(window, widget, key) for key, value in options.items()
             if not same(root, option(window, widget, key), value)}
    assert wrong == {}

    manager, info = placement
    if manager == "window item":
        canvas = widget.master
        items = [item for item in canvas.find_all() if canvas.type(item) == "window"]
        assert [canvas.itemcget(item, "window") for item in items] == [str(widget)]
    else:
        assert widget.winfo_manager() == manager
        if manager == "pack":
            assert {key: widget.pack_info()[key] for key in info} == info
        elif manager == "grid":
            assert {key: widget.grid_info()[key] for key in info} == info

    if state is not None:
        assert str(widget.cget("state")) == state
    if command is not None:  # each command is the window's method of that name, called without arguments
        del studio.calls[:]
        if kind == "Button":
            widget.invoke()
        elif kind == "RemotePad":
            widget._command("up")
        else:
            widget._command()
        assert studio.calls == [(command, ("up",) if kind == "RemotePad" else ())]


def test_window_items_and_panel_order(studio):
    window = studio.window
    assert window.right_canvas.coords(window.right_frame_window) == [0.0, 12.0]
    assert window.right_canvas.itemcget(window.right_frame_window, "anchor") == "nw"
    assert window.action_canvas.coords(window.action_inner_window) == [0.0, 0.0]
    assert window.action_canvas.itemcget(window.action_inner_window, "anchor") == "nw"
    # the four columns side by side, and the inspector panel's rows top to bottom
    assert window.root.pack_slaves() == [window.left_frame, window.right_frame_outer, window.action_controls_frame,
                                         window.idle_frame]
    assert [address(window, child) for child in window.right_frame.pack_slaves()] == [
        "right_frame > 🎯 Clicked Elements", "right_frame > 🏷️ Locator Options", "right_frame > 🔍 Element Properties",
        "right_frame > 🧪 Assertions & Data Tools", "right_frame > Label[4]", "right_frame > Frame[5]",
        "right_frame > Frame[6]", "middle_scroll_spacer"]
    assert window.btn_unlock_screen is window.remote_pad
    assert window.autocomplete_popup is None and window.autocomplete_list is None
    assert (window.var_attribute.get(), window.var_dropdown_option.get()) == ("text", "")
    assert window._auto_detect_btn_var.get() == "🤖 Auto-Detect: OFF"
    assert str(window.btn_auto_detect_screen.cget("textvariable")) == str(window._auto_detect_btn_var)
    # "Image Click" alone in the last row keeps one column's width: both columns share one uniform group
    grid = window.btn_tap.master
    assert [grid.grid_columnconfigure(column)["uniform"] for column in (0, 1)] == ["action_buttons"] * 2
    assert [grid.grid_columnconfigure(column)["weight"] for column in (0, 1)] == [1, 1]
    nav = window.btn_select_parent.master
    assert [(nav.grid_columnconfigure(c)["weight"], nav.grid_columnconfigure(c)["uniform"]) for c in range(4)] == [
        (1, "nav_buttons")] * 4


def test_build_order_and_closing_steps(studio):
    window = studio.window
    # the script header, the theme pass and the pointer, in this order; then the window start's first refresh
    layout_calls = [call for call in studio.calls if call[0] in
                    ("_update_log_preview", "_apply_modern_widget_theme", "set_pointer", "refresh_screen")]
    assert layout_calls == [("_update_log_preview", ()), ("_apply_modern_widget_theme", ()), ("set_pointer", (1,)),
                            ("refresh_screen", ())]
    # the run bar and the compact mode wait for the main loop: nothing is placed or resized before it runs
    assert [button.winfo_manager() for button in (window.btn_run, window.btn_next, window.btn_stop)] == [""] * 3
    studio.driver.pump()
    studio.driver.idle()
    assert all(button.winfo_manager() == "grid" for button in (window.btn_run, window.btn_next, window.btn_stop))


def test_theme_pass_keeps_what_the_layout_styled(themed_studio):
    window, root = themed_studio.window, themed_studio.root

    def font(widget):
        return tuple(root.tk.splitlist(widget.cget("font")))

    assert window.canvas.cget("bg") == "#020617"  # the screen canvas gets its own colour back
    assert window.left_frame.cget("bg") == PANEL and section(window, "🎯 Clicked Elements").cget("bg") == PANEL
    assert (window.btn_kill_app._bg, window.btn_copy_locator._bg, window.btn_run._bg) == ("#7F1D1D", "#0F766E",
                                                                                          "#107C41")
    assert window.btn_auto_detect_screen.cget("bg") == "#2D3748"
    assert font(window.combo_assertion) == ("Segoe UI", "8")
    assert font(window.record_log) == ("Cascadia Mono", "11")
    assert (window.gutter.cget("bg"), window.output_console.cget("bg")) == ("#0F172A", "#020617")
    assert (window.lbl_status.cget("fg"), window.lbl_locked_screen.cget("fg")) == ("#94A3B8", "#94A3B8")


TAKING_OVER = ("on_tab", "on_outdent", "on_select_all", "on_copy", "on_paste", "on_cut", "on_undo", "on_redo")
EDITOR_BINDINGS = [  # the key as generated, the handler it reaches, the editor's text afterwards
    ("<Tab>", "on_tab", ""),  # the handler's "break" ends the editor's own reaction: no tab character
    ("<Shift-Tab>", "on_outdent", ""),
    ("<KeyPress-ISO_Left_Tab>", "on_outdent", ""),  # what Shift+Tab sends on X11
    ("<Control-Tab>", "on_outdent", ""),
    *[(f"<Control-{key}>", method, "") for letters, method in
      [("aA", "on_select_all"), ("cC", "on_copy"), ("vV", "on_paste"), ("xX", "on_cut"), ("zZ", "on_undo"),
       ("yY", "on_redo")] for key in letters],
    ("<KeyPress-q>", "on_key_press", "q"),  # returns nothing: the key reaches the editor
    ("<KeyRelease-q>", "on_editor_key", ""),
]


@pytest.mark.parametrize("sequence, method, text", EDITOR_BINDINGS, ids=[row[0] for row in EDITOR_BINDINGS])
def test_editor_keys_reach_their_handlers(tk_env, make_window, monkeypatch, sequence, method, text):
    opened = open_studio(make_window, monkeypatch, returns=dict.fromkeys(TAKING_OVER, "break"))
    editor = opened.window.record_log
    del opened.calls[:]
    opened.driver.key(editor, sequence)
    handled = [args for name, args in opened.calls if name == method]
    assert len(handled) == 1 and isinstance(handled[0][0], tkinter.Event)
    assert editor.get("1.0", "end-1c") == text


def test_mouse_bindings(studio):
    window, driver = studio.window, studio.driver
    driver.pump()
    cases = [  # widget, event, handler, called with the event
        (window.canvas, "<ButtonPress-1>", "on_canvas_click", True),
        (window.canvas, "<Motion>", "on_canvas_hover", True),
        (window.gutter, "<ButtonRelease-1>", "on_gutter_click", True),
        (window.record_log, "<ButtonPress-1>", "hide_autocomplete_popup", False),
        (window.record_log, "<ButtonRelease-1>", "on_editor_click", True),
        (window.record_log, "<Configure>", "sync_gutter_yview", False),
        (window.record_log, "<MouseWheel>", "sync_gutter_yview", False),
        (window.record_log, "<Button-4>", "sync_gutter_yview", False),
        (window.record_log, "<Button-5>", "sync_gutter_yview", False),
        (window.list_elements, "<<ListboxSelect>>", "on_element_selected", True),
    ]
    for widget, event, method, takes_event in cases:
        del studio.calls[:]
        widget.focus_force()
        driver.pump()
        widget.event_generate(event, x=5, y=5, when="now") if event != "<<ListboxSelect>>" else \
            widget.event_generate(event, when="now")
        handled = [args for name, args in studio.calls if name == method]
        assert handled, (event, method)
        assert (len(handled[0]) == 1 and isinstance(handled[0][0], tkinter.Event)) if takes_event else \
            handled[0] == (), (event, method)


def test_scrollbar_moves_editor_and_gutter_together(studio):
    window, driver = studio.window, studio.driver
    driver.pump()
    lines = "".join(f"{number}\n" for number in range(1, 201))  # short enough not to wrap in the gutter
    window.record_log.insert("end", lines)
    window.gutter.insert("end", lines)
    driver.pump()
    window.root.tk.call(window.editor_scroll.cget("command"), "moveto", 0.5)
    driver.pump()
    assert window.record_log.yview()[0] == pytest.approx(0.5, abs=0.01)
    assert window.gutter.yview() == window.record_log.yview()
    assert window.editor_scroll.get() == pytest.approx(window.record_log.yview())


# Wheel routing: where the pointer is, the event and its delta, and how many units each panel moves.
WHEEL = [
    ("prop_text", "<MouseWheel>", -240, 2, 0),
    ("prop_text", "<MouseWheel>", 120, -1, 0),
    ("prop_text", "<MouseWheel>", 60, 0, 0),
    ("prop_text", "<MouseWheel>", -60, 0, 0),
    ("prop_text", "<MouseWheel>", 0, 0, 0),
    ("list_elements", "<MouseWheel>", -120, 1, 0),
    ("combo_fixture_maker", "<MouseWheel>", -360, 3, 0),
    ("btn_copy_prop", "<MouseWheel>", -120, 1, 0),
    ("right_canvas", "<MouseWheel>", -120, 1, 0),
    ("btn_tap", "<MouseWheel>", -240, 0, 2),
    ("remote_pad", "<MouseWheel>", 240, 0, -2),
    ("lbl_locked_screen", "<MouseWheel>", -120, 0, 1),
    ("action_canvas", "<MouseWheel>", 120, 0, -1),
    ("canvas", "<MouseWheel>", -240, 0, 0),
    ("record_log", "<MouseWheel>", -240, 0, 0),
    ("idle_frame", "<MouseWheel>", -240, 0, 0),
    ("right_frame_outer", "<MouseWheel>", -240, 0, 0),  # the column's one-pixel border
    # X11: buttons 4 and 5 are one notch away from and towards the user
    ("prop_text", "<Button-4>", None, -1, 0),
    ("prop_text", "<Button-5>", None, 1, 0),
    ("btn_back", "<Button-5>", None, 0, 1),
    ("remote_pad", "<Button-4>", None, 0, -1),
    ("canvas", "<Button-5>", None, 0, 0),
    ("record_log", "<Button-5>", None, 0, 0),
]


@pytest.mark.parametrize("target, event, delta, inspector_units, action_units", WHEEL,
                         ids=[f"{row[0]}{row[1]}{row[2] if row[2] is not None else ''}" for row in WHEEL])
def test_wheel_scrolls_the_panel_under_the_pointer(studio, target, event, delta, inspector_units, action_units):
    window, driver = studio.window, studio.driver
    driver.pump()
    driver.idle()
    panels = [(window.right_canvas, inspector_units), (window.action_canvas, action_units)]
    expected = []
    for canvas, units in panels:  # where each view should end, scrolled the canvas's own way from the same start
        assert canvas.yview()[1] < 1.0, "the panel's content must be taller than its view"
        canvas.yview_moveto(0.2)
        start = canvas.yview()
        canvas.yview_scroll(units, "units")
        expected.append(canvas.yview())
        canvas.yview_moveto(start[0])
    widget = widget_named(window, target)
    widget.focus_force()  # Tk 8.6 sends <MouseWheel> to the focused widget
    driver.pump()
    if delta is None:
        widget.event_generate(event, x=5, y=5, when="now")
    else:
        widget.event_generate(event, delta=delta, when="now")
    assert [canvas.yview() for canvas, _ in panels] == expected


@pytest.mark.parametrize("canvas, content", [("right_canvas", "right_frame"),
                                             ("action_canvas", "action_inner_frame")])
def test_scroll_range_follows_the_content(studio, canvas, content):
    window, driver = studio.window, studio.driver
    canvas, content = getattr(window, canvas), getattr(window, content)
    driver.pump()
    top = canvas.coords(canvas.find_all()[0])[1]
    assert [float(edge) for edge in canvas.cget("scrollregion").split()] == [
        0, top, canvas.winfo_width(), top + content.winfo_height()]
    before = float(canvas.cget("scrollregion").split()[3])
    tkinter.Frame(content, height=300).pack(fill="x")  # rows added later, a rebuilt sibling grid for instance
    driver.pump()
    assert float(canvas.cget("scrollregion").split()[3]) == before + 300


def test_wheel_over_a_widget_tkinter_does_not_know_scrolls_nothing(studio):
    """Tk names such a widget by its path only (a text, no parent link): the walk ends at once."""
    window, driver = studio.window, studio.driver
    driver.pump()
    window.root.tk.call("frame", ".bare", "-width", 20, "-height", 20)
    window.root.tk.call("place", ".bare", "-x", 0, "-y", 0)
    window.right_canvas.yview_moveto(0.2)
    window.action_canvas.yview_moveto(0.2)
    before = window.right_canvas.yview(), window.action_canvas.yview()
    window.root.tk.call("focus", "-force", ".bare")
    driver.pump()
    window.root.tk.call("event", "generate", ".bare", "<MouseWheel>", "-delta", -240, "-when", "now")
    window.root.tk.call("event", "generate", ".bare", "<Button-5>", "-when", "now")
    assert (window.right_canvas.yview(), window.action_canvas.yview()) == before


def resize(driver, root, width, height=680):
    root.geometry(f"{width}x{height}")
    driver.run_until(lambda: root.winfo_width() == width and root.winfo_height() == height)
    driver.idle()
    driver.pump()  # update() syncs with the X server until the children's size changes have all been handled


def run_bar(window):
    return [(info["row"], info["column"]) for info in (b.grid_info() for b in (window.btn_run, window.btn_next,
                                                                                window.btn_stop))]


def test_run_bar_wraps_and_columns_keep_their_widths(studio):
    window, root, driver = studio.window, studio.root, studio.driver
    driver.pump()
    driver.idle()
    toolbar = window.btn_run.master
    outside = root.winfo_width() - toolbar.winfo_width()  # everything but the run bar's width
    steps = [  # run bar width, buttons' (row, column), used columns
        (300, [(0, 0), (0, 1), (1, 0)], 2),
        (450, [(0, 0), (0, 1), (0, 2)], 3),
        (384, [(0, 0), (0, 1), (0, 2)], 3),
        (383, [(0, 0), (0, 1), (1, 0)], 2),
        (256, [(0, 0), (0, 1), (1, 0)], 2),
        (255, [(0, 0), (1, 0), (2, 0)], 1),
        (200, [(0, 0), (1, 0), (2, 0)], 1),
    ]
    for width, places, columns in steps:
        resize(driver, root, outside + width)
        assert toolbar.winfo_width() == width
        assert run_bar(window) == places, width
        weights = [toolbar.grid_columnconfigure(column)["weight"] for column in range(3)]
        assert weights == [1] * columns + [0] * (3 - columns), width  # unused columns give their share back
        uniform = {toolbar.grid_columnconfigure(column)["uniform"] for column in range(columns)}
        assert len(uniform) == 1 and uniform.pop().endswith("_buttons")
        # the fixed columns keep their widths; the panels' content is exactly as wide as their viewports
        assert (window.right_frame_outer.winfo_width(), window.action_controls_frame.winfo_width()) == (330, 190)
        assert window.right_frame.winfo_width() == window.right_canvas.winfo_width()
        assert window.action_inner_frame.winfo_width() == window.action_canvas.winfo_width()

    # a resize that keeps the column count re-places nothing
    resize(driver, root, outside + 300)
    moved = []
    for button in (window.btn_run, window.btn_next, window.btn_stop):
        button.grid_forget = lambda button=button: moved.append(button)
    resize(driver, root, outside + 380)
    resize(driver, root, outside + 260)
    assert moved == [] and run_bar(window) == [(0, 0), (0, 1), (1, 0)]


@pytest.mark.parametrize("idle_width, compact", [(429, True), (430, False), (300, True), (600, False)])
def test_compact_editor_mode(studio, idle_width, compact):
    window, root, driver = studio.window, studio.root, studio.driver
    driver.pump()
    driver.idle()
    outside = root.winfo_width() - window.idle_frame.winfo_width()
    for width in (idle_width + 50, idle_width - 50, idle_width):  # from either side of the threshold
        resize(driver, root, outside + width)
    assert window.idle_frame.winfo_width() == idle_width
    sizes = (window.record_log.cget("width"), window.record_log.cget("height"), window.gutter.cget("height"),
             window.output_console.cget("height"))
    assert sizes == ((36, 10, 10, 8) if compact else (48, 14, 14, 12))


@pytest.mark.parametrize("geometry", ["1280x800", "1280x680"])
def test_screenshot_of_the_whole_window(themed_studio, tk_artifacts, geometry):
    """Kept under build/test-artifacts/tk/ (not committed): what the whole window looks like."""
    root, driver = themed_studio.root, themed_studio.driver
    width, height = map(int, geometry.split("x"))
    resize(driver, root, width, height)
    root.event_generate("<Motion>", warp=True, x=5, y=5)  # the pointer rests on the screen column, hovering nothing
    driver.pump()
    path = driver.screenshot(tk_artifacts / f"studio-window-{geometry}.png")
    from PIL import Image

    with Image.open(path) as picture:
        assert picture.size == (width, height)


@pytest.mark.parametrize("size", ["1280x680", "1920x1080"])
@pytest.mark.parametrize("column", ["right_frame_outer", "action_controls_frame", "idle_frame"])
def test_the_buttons_of_a_column_show_one_font_size(themed_studio, size, column):
    window, root = themed_studio.window, themed_studio.root
    root.geometry(size)
    themed_studio.driver.pump()
    themed_studio.driver.idle()
    sizes = set()
    for button in widgets(getattr(window, column), window.RoundedButton):
        text_item = next(item for item in button.find_all() if button.type(item) == "text")
        sizes.add(abs(int(root.tk.splitlist(button.itemcget(text_item, "font"))[1])))
    assert len(sizes) == 1, sizes


def test_the_properties_hint_breaks_lines_between_words(themed_studio):
    text = themed_studio.window.prop_text
    themed_studio.driver.pump()
    lines = int(text.count("1.0", "end-1c", "displaylines")[0]) + 1
    assert lines > 1  # the hint is longer than the panel is wide
    starts = [text.index(f"1.0 + {n} display lines") for n in range(1, lines)]
    assert [text.get(f"{start} - 1 chars") for start in starts] == [" "] * len(starts)


def shown_texts(widget):
    """(text, font) of every label, title and canvas text under `widget`."""
    found = []
    options = widget.keys()
    if "text" in options:
        variable = str(widget.cget("textvariable")) if "textvariable" in options else ""
        found.append((widget.getvar(variable) if variable else widget.cget("text"), widget.cget("font")))
    if isinstance(widget, tkinter.Canvas):
        found += [(widget.itemcget(item, "text"), widget.itemcget(item, "font"))
                  for item in widget.find_all() if widget.type(item) == "text"]
    for child in widget.winfo_children():
        found += shown_texts(child)
    return found


def font_has(family, character):
    pattern = ":family=" + "".join("\\" + c if c in "-:,=\\" else c for c in family) + f":charset={ord(character):x}"
    return bool(subprocess.run(["fc-list", pattern, "family"], capture_output=True, text=True, check=True).stdout)


def test_every_symbol_of_the_window_is_drawn_by_a_font_that_has_it(themed_studio):
    """Tk draws a character no installed font has as an empty box (and no colour emoji at all): each symbol of
    the titles, labels and buttons must come from a font that has it (the set-up installs them)."""
    root = themed_studio.root
    pairs = {(character, font) for text, font in shown_texts(root) for character in str(text)
             if ord(character) > 127 and unicodedata.category(character) not in ("Mn", "Cf", "Zs")}
    assert any(character == "🧪" for character, _ in pairs)
    missing = [(character, font, family) for character, font in sorted(pairs)
               for family in [root.tk.call("font", "actual", font, "-family", "--", character)]
               if not font_has(family, character)]
    assert missing == []
