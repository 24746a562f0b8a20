"""Fakes for the Studio suites: a Mobile with no device."""

import types


class FakeExecutor:
    """Records session calls; `stop_error` makes the next stop_session raise (after closing, as the real one)."""

    def __init__(self, config):
        self.config = config
        self.calls = []
        self.session_active = False
        self.stop_error = None

    def start_session(self):
        self.calls.append("start_session")
        self.session_active = True

    def stop_session(self):
        self.calls.append("stop_session")
        self.session_active = False
        if self.stop_error is not None:
            error, self.stop_error = self.stop_error, None
            raise error


class FakeMobile:
    """A Mobile with no device: its executor records session calls; current_screen_name counts its reads."""

    config = types.SimpleNamespace()
    screen = "unknown"

    def __init__(self):
        self._executor = FakeExecutor(type(self).config)
        self.screen_reads = 0

    @property
    def current_screen_name(self):
        self.screen_reads += 1
        return self.screen


def build_editor_column(window):
    """The editor column as the window layout builds it (status line, gutter, editor, shared scrollbar, console)
    with the editor's bindings, then the header and the first pointer: for the editor suites while the full
    layout is not built here."""
    import tkinter as tk

    column = tk.Frame(window.root, bg="#222831", width=370)
    column.pack(side="right", fill="both", expand=True, padx=10, pady=10)
    window.idle_frame = column
    window.lbl_status = tk.Label(column, text="Execution Pointer: Line 1 (Idle)", font=("Helvetica", 10, "italic"))
    window.lbl_status.pack(anchor="w", pady=(0, 5))
    container = tk.Frame(column, bg="#222831")
    container.pack(fill="both", expand=True, pady=5)
    window.editor_scroll = tk.Scrollbar(container, orient="vertical")
    window.editor_scroll.pack(side="right", fill="y")
    window.gutter = tk.Text(container, width=5, height=14, font=("Consolas", 11), bd=0, highlightthickness=0,
                            yscrollcommand=window.editor_scroll.set, bg="#0F172A", fg="#38BDF8")
    window.gutter.pack(side="left", fill="y")
    window.gutter.bind("<ButtonRelease-1>", window.on_gutter_click)
    log = window.record_log = tk.Text(
        container, bg="#393e46", fg="#eeeeee", insertbackground="#FFFFFF", font=("Consolas", 11), bd=0,
        highlightthickness=0, yscrollcommand=window.editor_scroll.set, undo=True, autoseparators=True,
        selectbackground="#00adb5", selectforeground="#222831", width=48, height=14)
    log.pack(side="left", fill="both", expand=True)

    def sync_scroll(*args):
        log.yview(*args)
        window.gutter.yview(*args)

    window.editor_scroll.config(command=sync_scroll)
    log.tag_configure("exec_pointer", background="#1E4E2E", foreground="#FFFFFF")
    log.tag_configure("exec_error", background="#6E2E2E", foreground="#FFFFFF")
    log.tag_raise("sel")
    window.autocomplete_popup = window.autocomplete_list = None
    for sequence, handler in [
        ("<KeyRelease>", window.on_editor_key), ("<KeyPress>", window.on_key_press),
        ("<ButtonRelease-1>", window.on_editor_click), ("<Button-1>", lambda event: window.hide_autocomplete_popup()),
        ("<Tab>", window.on_tab), ("<Shift-Tab>", window.on_outdent), ("<ISO_Left_Tab>", window.on_outdent),
        ("<Control-Tab>", window.on_outdent),
        ("<Control-a>", window.on_select_all), ("<Control-A>", window.on_select_all),
        ("<Control-c>", window.on_copy), ("<Control-C>", window.on_copy),
        ("<Control-v>", window.on_paste), ("<Control-V>", window.on_paste),
        ("<Control-x>", window.on_cut), ("<Control-X>", window.on_cut),
        ("<Control-z>", window.on_undo), ("<Control-Z>", window.on_undo),
        ("<Control-y>", window.on_redo), ("<Control-Y>", window.on_redo),
        ("<Configure>", lambda event: window.sync_gutter_yview()),
        ("<MouseWheel>", lambda event: window.sync_gutter_yview()),
        ("<Button-4>", lambda event: window.sync_gutter_yview()),
        ("<Button-5>", lambda event: window.sync_gutter_yview()),
    ]:
        log.bind(sequence, handler)
    window._update_log_preview()
    window.output_console = tk.Text(column, height=12, width=48, font=("Consolas", 10), relief="flat",
                                    bg="#020617", fg="#22C55E")
    window.output_console.pack(fill="x", pady=5)
    window.output_console.insert("end", "Python IDLE console ready.\n>>> ")
    window.output_console.config(state="disabled")
    window.set_pointer(1)
