import ctypes
import itertools
import logging
import os
import pwd
import time
import tkinter
from tkinter import ttk

import pytest

from orvanta.utils import privacy_shield
from orvanta.utils.privacy_shield import PrivacyShield

LOGGER = "Orvanta.PrivacyShield"


@pytest.fixture
def records(caplog):
    """(level, message) of the shield's log records, in order."""
    caplog.set_level(logging.INFO, logger=LOGGER)

    def read():
        return [(r.levelname, r.getMessage()) for r in caplog.records if r.name == LOGGER]

    read.clear = caplog.clear
    return read


def shield_on(root, system, records):
    shield = PrivacyShield(root)
    shield.system = system
    records.clear()
    return shield


def test_module_logger_and_constants():
    assert privacy_shield.logger is logging.getLogger(LOGGER)
    assert privacy_shield.logger.level == logging.INFO
    assert (privacy_shield.WDA_NONE, privacy_shield.WDA_EXCLUDEFROMCAPTURE) == (0, 17)


def test_construction_records_the_window_and_touches_nothing(tk_root, records):
    root = tk_root.root
    shield = PrivacyShield(root)
    assert vars(shield) == {
        "root": root, "system": "Linux", "_enabled": False, "_focus_bindings": [], "_watermark_canvas": None,
        "_overlay_label": None, "_registered_sensitive_widgets": [], "_saved_show_chars": {},
        "_disabled_for_screen_sharing": False,
    }
    assert records() == [("INFO", "Initializing PrivacyShield on platform: Linux")]
    assert root.winfo_children() == [] and root.bind() == ()
    assert not shield.is_supported() and not shield.is_enabled()


def test_linux_has_no_active_protection(tk_root, records):
    shield = shield_on(tk_root.root, "Linux", records)
    shield.disable()  # never enabled: nothing to do, nothing logged
    assert records() == []
    shield.enable()
    shield.enable()
    assert not shield.is_enabled()
    assert records() == [("WARNING", "Active screenshot protection is not supported on Linux.")] * 2
    assert tk_root.root.bind() == ()


class FakeUser32:
    """Stands in for ctypes.windll.user32: records calls, answers as told."""

    def __init__(self, parent=0, results=(1,)):
        self.parent = parent
        self.results = list(results)
        self.calls = []

    def GetParent(self, handle):
        self.calls.append(("GetParent", handle))
        return self.parent

    def SetWindowDisplayAffinity(self, handle, value):
        self.calls.append(("SetWindowDisplayAffinity", handle, value))
        result = self.results.pop(0)
        if isinstance(result, Exception):
            raise result
        return result


@pytest.fixture
def user32(monkeypatch):
    def install(**answers):
        fake = FakeUser32(**answers)
        monkeypatch.setattr(ctypes, "windll", type("WinDLL", (), {"user32": fake})(), raising=False)
        return fake

    return install


@pytest.mark.parametrize("parent", [0, 4242])
def test_windows_exclusion_accepted(tk_root, records, user32, parent):
    fake = user32(parent=parent, results=[1, 1])
    shield = shield_on(tk_root.root, "Windows", records)
    assert shield.is_supported()
    handle = parent or tk_root.root.winfo_id()
    shield.enable()
    shield.enable()  # already enabled: no second system call, no log
    assert shield.is_enabled()
    shield.disable()
    assert not shield.is_enabled()
    window_id = tk_root.root.winfo_id()
    assert fake.calls == [("GetParent", window_id), ("SetWindowDisplayAffinity", handle, 17),
                          ("GetParent", window_id), ("SetWindowDisplayAffinity", handle, 0)]
    assert records() == [
        ("INFO", "Successfully set window display affinity on Windows (WDA_EXCLUDEFROMCAPTURE)"),
        ("INFO", "Screen protection enabled."),
        ("INFO", "Successfully removed window display affinity (WDA_NONE)"),
        ("INFO", "Screen protection disabled."),
    ]


def test_windows_refusal_leaves_the_shield_disabled(tk_root, records, user32):
    fake = user32(results=[0, 1])
    shield = shield_on(tk_root.root, "Windows", records)
    shield.enable()
    assert not shield.is_enabled()
    assert records() == [("ERROR", "SetWindowDisplayAffinity failed on Windows.")]
    shield.enable()  # a later attempt that the system accepts enables it
    assert shield.is_enabled()
    assert [call[2] for call in fake.calls if call[0] == "SetWindowDisplayAffinity"] == [17, 17]


@pytest.mark.parametrize("answer, logged", [
    (0, [("ERROR", "Failed to remove window display affinity.")]),
    (OSError("access denied"), [("ERROR", "Failed to disable Windows screenshot protection: access denied")]),
])
def test_windows_disable_failures_are_logged_and_the_flag_cleared(tk_root, records, user32, answer, logged):
    user32(results=[1, answer])
    shield = shield_on(tk_root.root, "Windows", records)
    shield.enable()
    records.clear()
    shield.disable()
    assert not shield.is_enabled()
    assert records() == logged + [("INFO", "Screen protection disabled.")]


def test_windows_library_missing_is_logged(tk_root, records, monkeypatch):
    monkeypatch.delattr(ctypes, "windll", raising=False)  # as on every system but Windows
    shield = shield_on(tk_root.root, "Windows", records)
    shield.enable()
    assert not shield.is_enabled()
    [(level, message)] = records()
    assert level == "ERROR" and message.startswith("Failed to enable Windows screenshot protection: ")
    assert "windll" in message


def test_screen_sharing_switch_skips_every_enable(tk_root, records, user32):
    fake = user32()
    for system in ("Windows", "Darwin"):
        shield = shield_on(tk_root.root, system, records)
        shield._disabled_for_screen_sharing = True
        shield.enable()
        shield.enable()
        assert not shield.is_enabled()
        assert records() == [("INFO", "Screen protection enable skipped to allow screen sharing.")] * 2
    assert fake.calls == [] and tk_root.root.bind() == ()


@pytest.fixture
def mac(tk_root, records):
    """A shield with system "Darwin" on a root holding two entries, the first one focused."""
    root = tk_root.root
    root.geometry("300x200")
    first, second = tkinter.Entry(root), tkinter.Entry(root)
    first.pack()
    second.pack()
    first.focus_force()
    tk_root.pump()
    shield = shield_on(root, "Darwin", records)
    return shield, first, second


def lose_focus(tk_root, other):
    """Another application takes the focus. Without a window manager Tk does not report it, so the
    root's focus-out event is sent as the window manager would."""
    entry = tkinter.Entry(other)
    entry.pack()
    entry.focus_force()
    other.update()
    assert tk_root.root.focus_get() is None
    tk_root.root.event_generate("<FocusOut>", when="now")
    tk_root.pump()


def regain_focus(tk_root, widget):
    widget.focus_force()
    tk_root.pump()


def covers_root(label, root):
    info = label.place_info()
    return (label.winfo_ismapped() and info["relwidth"] == "1" and info["relheight"] == "1"
            and (info["x"], info["y"]) == ("0", "0") and root.winfo_children()[-1] is label)


def test_macos_overlay_follows_the_application_focus(tk_root, mac, records):
    shield, first, second = mac
    root = tk_root.root
    other = tkinter.Tk()
    shield.enable()
    shield.enable()
    assert shield.is_enabled() and len(shield._focus_bindings) == 2
    assert records() == [("INFO", "MacOS focus-loss hide/blur fallbacks registered."),
                         ("INFO", "Screen protection enabled.")]
    records.clear()

    regain_focus(tk_root, second)  # focus moves between the window's own entries
    assert shield._overlay_label is None

    lose_focus(tk_root, other)
    label = shield._overlay_label
    assert covers_root(label, root)
    assert label.cget("text") == "[Privacy Mode Activated]\nApp out of focus. Content hidden."
    assert (label.cget("bg"), label.cget("fg")) == ("#1a1a2e", "#e94560")
    assert root.tk.splitlist(label.cget("font")) == ("Helvetica", "14", "bold")

    regain_focus(tk_root, first)
    assert label.winfo_exists() and not label.winfo_ismapped()

    lose_focus(tk_root, other)
    assert shield._overlay_label is label and covers_root(label, root)
    # The root's bindings also see the entry's own focus events: a regain may be logged once per widget.
    assert [key for key, _ in itertools.groupby(records())] == [("INFO", "Focus lost: content hidden."), ("INFO", "Focus regained: content restored."),
                         ("INFO", "Focus lost: content hidden.")]


def test_macos_handlers_do_nothing_while_disabled(tk_root, mac, records):
    shield, first, _ = mac
    shield._on_focus_in(None)  # no overlay yet: nothing to restore, nothing logged
    tk_root.root.focus_set()
    shield._on_focus_out(None)
    assert shield._overlay_label is None and records() == []


def test_macos_disable_unbinds_and_destroys_the_overlay(tk_root, mac, records):
    shield, first, _ = mac
    root = tk_root.root
    other = tkinter.Tk()
    shield.enable()
    first_ids = list(shield._focus_bindings)
    lose_focus(tk_root, other)
    label = shield._overlay_label
    records.clear()

    shield.disable()
    assert not shield.is_enabled() and shield._focus_bindings == [] and shield._overlay_label is None
    assert not label.winfo_exists()
    assert root.bind("<FocusOut>") == "" and root.bind("<FocusIn>") == ""
    assert records() == [("INFO", "Screen protection disabled.")]

    shield.enable()  # bound anew; the next loss makes a new overlay
    assert len(shield._focus_bindings) == 2 and shield._focus_bindings != first_ids
    regain_focus(tk_root, first)
    lose_focus(tk_root, other)
    assert shield._overlay_label is not None and shield._overlay_label is not label
    assert covers_root(shield._overlay_label, root)


def test_macos_disable_goes_on_past_a_failing_removal(tk_root, mac):
    shield, _, _ = mac
    shield.enable()
    shield._focus_bindings.insert(0, "no-such-command")
    shield.disable()
    assert shield._focus_bindings == []
    assert tk_root.root.bind("<FocusOut>") == "" and tk_root.root.bind("<FocusIn>") == ""


def test_masking_saves_and_restores_each_entry_show_option(tk_root, records):
    root = tk_root.root
    plain, starred, themed, button = (tkinter.Entry(root), tkinter.Entry(root, show="#"), ttk.Entry(root),
                                      tkinter.Button(root, text="Go"))
    shield = shield_on(root, "Linux", records)

    shield.unmask_sensitive_widgets()  # nothing masked yet: no widget changes
    assert [plain.cget("show"), starred.cget("show")] == ["", "#"]

    for widget in (plain, starred, themed, button, plain):
        shield.register_sensitive_widget(widget)
    assert shield._registered_sensitive_widgets == [plain, starred, themed, button]

    shield.mask_sensitive_widgets()
    assert [w.cget("show") for w in (plain, starred, themed)] == ["*", "*", "*"]
    assert "show" not in button.keys()
    starred.configure(show="?")  # the host changes an option between two maskings
    shield.mask_sensitive_widgets()
    shield.unmask_sensitive_widgets()
    assert [str(w.cget("show")) for w in (plain, starred, themed)] == ["", "#", ""]
    assert shield._saved_show_chars == {plain: "", starred: "#", themed: ""}
    assert records() == [("INFO", "Sensitive fields unmasked."), ("INFO", "Sensitive fields masked."),
                         ("INFO", "Sensitive fields masked."), ("INFO", "Sensitive fields unmasked.")]


def test_masking_a_destroyed_entry_raises_and_keeps_earlier_work(tk_root, records):
    root = tk_root.root
    first, gone, last = tkinter.Entry(root), tkinter.Entry(root), tkinter.Entry(root)
    shield = shield_on(root, "Linux", records)
    for widget in (first, gone, last):
        shield.register_sensitive_widget(widget)
    gone.destroy()
    with pytest.raises(tkinter.TclError):
        shield.mask_sensitive_widgets()
    assert first.cget("show") == "*" and last.cget("show") == ""


def watermark_items(canvas):
    return [(tuple(canvas.coords(item)), canvas.itemcget(item, "text")) for item in canvas.find_withtag("watermark")]


@pytest.fixture
def stamp(fake_clock):
    user = pwd.getpwuid(os.getuid()).pw_name
    import socket

    now = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(fake_clock.now))
    return f"CONFIDENTIAL | User: {user} | Host: {socket.gethostname()} | {now}"


@pytest.mark.parametrize("size, offsets", [
    (None, [-400, -200, 0, 200, 400]),                 # never laid out: taken as 500 x 400
    ((1000, 300), [-300, -100, 100, 300, 500, 700, 900]),
])
def test_watermark_on_a_given_canvas(tk_root, records, stamp, size, offsets):
    root = tk_root.root
    canvas = tkinter.Canvas(root)
    if size:
        canvas.configure(width=size[0], height=size[1], highlightthickness=0, bd=0)
        canvas.pack()
        tk_root.pump()
    shield = shield_on(root, "Linux", records)
    shield.apply_watermark(canvas)
    assert watermark_items(canvas) == [((o + 100.0, o + 150.0), stamp) for o in offsets]
    item = canvas.find_withtag("watermark")[0]
    assert {key: canvas.itemcget(item, key) for key in ("fill", "angle", "tags", "state")} == {
        "fill": "#888888", "angle": "30.0", "tags": "watermark", "state": "disabled"}
    assert root.tk.splitlist(canvas.itemcget(item, "font")) == ("Helvetica", "10", "italic")
    assert shield._watermark_canvas is None
    assert records() == [("INFO", "Watermark applied to custom Canvas.")]


def test_watermark_again_replaces_only_its_own_items(tk_root, records, fake_clock):
    canvas = tkinter.Canvas(tk_root.root)
    own = canvas.create_rectangle(0, 0, 10, 10)
    shield = shield_on(tk_root.root, "Linux", records)
    shield.apply_watermark(canvas)
    fake_clock.advance(3600)
    shield.apply_watermark(canvas)
    texts = {text for _, text in watermark_items(canvas)}
    assert len(watermark_items(canvas)) == 5 and len(texts) == 1
    assert texts.pop().endswith(time.strftime("%H:%M:%S", time.localtime(fake_clock.now)))
    assert canvas.type(own) == "rectangle"


def test_watermark_background_canvas_of_its_own(tk_root, records, stamp):
    root = tk_root.root
    root.configure(bg="#123456")
    root.geometry("600x300")
    content = tkinter.Label(root, text="content")
    content.pack()
    shield = shield_on(root, "Linux", records)
    shield.apply_watermark()
    canvas = shield._watermark_canvas
    tk_root.pump()
    assert canvas.master is root and (canvas.cget("bg"), canvas.cget("highlightthickness")) == ("#123456", "0")
    info = canvas.place_info()
    assert (info["x"], info["y"], info["relwidth"], info["relheight"]) == ("0", "0", "1", "1")
    assert root.winfo_children()[0] is canvas  # lowest in the stacking order: behind the content
    assert (canvas.winfo_width(), canvas.winfo_height()) == (600, 300)
    assert [text for _, text in watermark_items(canvas)] and {t for _, t in watermark_items(canvas)} == {stamp}

    shield.apply_watermark()
    assert shield._watermark_canvas is canvas
    canvas.destroy()
    shield.apply_watermark()
    assert shield._watermark_canvas is not canvas and shield._watermark_canvas.winfo_exists()
    assert records() == [("INFO", "Watermark applied to background overlay Canvas.")] * 3


def test_watermark_user_name_without_a_user_database_entry(tk_root, records, monkeypatch):
    def unknown(uid):
        raise KeyError(uid)

    monkeypatch.setattr(pwd, "getpwuid", unknown)
    for name in ("LOGNAME", "USER", "LNAME", "USERNAME"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("USER", "tester")
    canvas = tkinter.Canvas(tk_root.root)
    shield_on(tk_root.root, "Linux", records).apply_watermark(canvas)
    assert "| User: tester |" in watermark_items(canvas)[0][1]


def test_watermark_on_a_destroyed_canvas_raises(tk_root, records):
    canvas = tkinter.Canvas(tk_root.root)
    canvas.destroy()
    with pytest.raises(tkinter.TclError):
        shield_on(tk_root.root, "Linux", records).apply_watermark(canvas)
