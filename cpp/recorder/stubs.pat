# For type checkers (added to the generated stub; see docs/contributing.md): the toolkit names the module holds
# when Tk loaded, the program's one window object, and the window object's fields in its instance __dict__.
recorder.__prefix__:
    import tkinter as tk
    from tkinter import messagebox as messagebox, simpledialog as simpledialog, ttk as ttk

recorder\.recorder$:
    recorder: VisualRecorder | None = None

VisualRecorder.__prefix__:
    \import typing
    \import tkinter
    \import tkinter.ttk
    \import orvanta.utils.privacy_shield
    mobile: Mobile
    recorded_steps: list[str]
    elements: list[dict[str, typing.Any]]
    clicked_matches: list[dict[str, typing.Any]]
    selected_element: dict[str, typing.Any] | None
    scale_x: float
    scale_y: float
    temp_dir: str
    screenshot_path: str
    ai_evidence_dir: str
    ai_screenshot_index: int
    record_file: str
    generated_ai_manifest: dict[str, typing.Any] | None
    last_ai_feedback: str
    ai_feedback_history: list[str]
    refresh_delay: float
    is_executing: bool
    execution_pointer_line: int
    execution_context: dict[str, typing.Any]
    is_screen_locked: bool
    locked_screen_activity: str
    locked_screen_class: str
    current_screen_variable: str
    defined_screen_classes: set[str]
    selected_anchor_element: dict[str, typing.Any] | None
    auto_screen_detect: bool
    root: tkinter.Tk
    protection: orvanta.utils.privacy_shield.PrivacyShield
    ui_theme: dict[str, str]
    RoundedButton: type[tkinter.Canvas]
    RemotePad: type[tkinter.Canvas]
    left_frame: tkinter.Frame
    canvas: tkinter.Canvas
    right_frame_outer: tkinter.Frame
    action_controls_frame: tkinter.Frame
    right_canvas: tkinter.Canvas
    right_frame: tkinter.Frame
    right_frame_window: int
    list_elements: tkinter.Listbox
    btn_select_parent: tkinter.Canvas
    btn_prev_sibling: tkinter.Canvas
    btn_next_sibling: tkinter.Canvas
    btn_select_child: tkinter.Canvas
    siblings_indices_frame: tkinter.Frame
    btn_copy_locator: tkinter.Canvas
    list_locators: tkinter.Listbox
    prop_text: tkinter.Text
    combo_assertion: tkinter.ttk.Combobox
    combo_fixture_maker: tkinter.ttk.Combobox
    action_canvas: tkinter.Canvas
    action_inner_frame: tkinter.Frame
    action_inner_window: int
    lbl_locked_screen: tkinter.Label
    _auto_detect_btn_var: tkinter.StringVar
    btn_auto_detect_screen: tkinter.Button
    remote_pad: tkinter.Canvas
    btn_unlock_screen: tkinter.Canvas
    btn_select_app: tkinter.Canvas
    btn_kill_app: tkinter.Canvas
    btn_tap: tkinter.Canvas
    btn_double_tap: tkinter.Canvas
    btn_fill: tkinter.Canvas
    btn_clear_text: tkinter.Canvas
    btn_get_text: tkinter.Canvas
    btn_get_element: tkinter.Canvas
    btn_draw_sign: tkinter.Canvas
    btn_set_checked: tkinter.Canvas
    btn_wait_present: tkinter.Canvas
    btn_get_all_text: tkinter.Canvas
    btn_location: tkinter.Canvas
    btn_back: tkinter.Canvas
    btn_enter: tkinter.Canvas
    btn_refresh: tkinter.Canvas
    btn_screenshot_path: tkinter.Canvas
    btn_open_notifications: tkinter.Canvas
    btn_find_click_image: tkinter.Canvas
    btn_review_steps: tkinter.Canvas
    btn_generate_som: tkinter.Canvas
    btn_regenerate_som: tkinter.Canvas
    btn_open_review: tkinter.Canvas
    btn_merge_som: tkinter.Canvas
    var_attribute: tkinter.StringVar
    cb_attributes: tkinter.ttk.Combobox
    btn_insert_attr: tkinter.Canvas
    var_dropdown_option: tkinter.StringVar
    cb_dropdown_options: tkinter.ttk.Combobox
    btn_insert_dropdown: tkinter.Canvas
    middle_scroll_spacer: tkinter.Frame
    idle_frame: tkinter.Frame
    lbl_status: tkinter.Label
    editor_scroll: tkinter.Scrollbar
    gutter: tkinter.Text
    record_log: tkinter.Text
    autocomplete_popup: tkinter.Toplevel | None
    autocomplete_list: tkinter.Listbox | None
    btn_run: tkinter.Canvas
    btn_next: tkinter.Canvas
    btn_stop: tkinter.Canvas
    output_console: tkinter.Text
    _refreshing: bool
    tk_image: tkinter.PhotoImage
