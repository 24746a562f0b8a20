"""Constructors for the Android widget nodes that the simulated apps use."""

from __future__ import annotations

from .ui import Node

STATUS_BAR = 84
TOOLBAR = 168


def view(b, cls="android.view.View", **kw) -> Node:
    return Node(cls=cls, bounds=b, **kw)


def frame(b, **kw) -> Node:
    return Node(cls="android.widget.FrameLayout", bounds=b, **kw)


def linear(b, **kw) -> Node:
    return Node(cls="android.widget.LinearLayout", bounds=b, **kw)


def group(b, **kw) -> Node:
    return Node(cls="android.view.ViewGroup", bounds=b, **kw)


def text(b, txt, rid="", size=44, color=None, bold=False, clickable=False, on_tap=None, **kw) -> Node:
    style = {"size": size, "bold": bold}
    if color:
        style["color"] = color
    return Node(cls="android.widget.TextView", bounds=b, text=txt, rid=rid, kind="text",
                style=style, clickable=clickable or on_tap is not None, on_tap=on_tap,
                focusable=clickable or on_tap is not None, **kw)


def button(b, txt, rid="", on_tap=None, enabled=True, kind="button", **kw) -> Node:
    return Node(cls="android.widget.Button", bounds=b, text=txt, rid=rid, kind=kind,
                clickable=enabled, focusable=True, enabled=enabled, on_tap=on_tap if enabled else None,
                **kw)


def image_button(b, desc, rid="", on_tap=None, kind="imagebutton", **kw) -> Node:
    return Node(cls="android.widget.ImageButton", bounds=b, desc=desc, rid=rid, kind=kind,
                clickable=True, focusable=True, on_tap=on_tap, **kw)


def image(b, desc="", rid="", kind="image", **kw) -> Node:
    return Node(cls="android.widget.ImageView", bounds=b, desc=desc, rid=rid, kind=kind, **kw)


def edit(b, act, key, hint, rid="", password=False, multiline=False, size=44) -> Node:
    """An EditText bound to act.fields[key]. Empty fields show their hint as
    text, as the UI automator reports them; password fields show bullets."""
    value = act.fields.get(key, "")
    shown = ("\u2022" * len(value) if password else value) if value else hint
    return Node(cls="android.widget.EditText", bounds=b, text=shown, rid=rid, kind="edit",
                clickable=True, focusable=True, long_clickable=True, password=password,
                focused=act.focus == key, field_key=key, hint=not value,
                style={"size": size, "multiline": multiline})


def checkbox(b, txt, rid, checked, on_tap, **kw) -> Node:
    return Node(cls="android.widget.CheckBox", bounds=b, text=txt, rid=rid, kind="checkbox",
                checkable=True, checked=checked, clickable=True, focusable=True, on_tap=on_tap, **kw)


def switch(b, txt, rid, checked, on_tap) -> Node:
    return Node(cls="android.widget.Switch", bounds=b, text=txt, rid=rid, kind="switch",
                checkable=True, checked=checked, clickable=True, focusable=True, on_tap=on_tap)


def radio(b, txt, rid, checked, on_tap) -> Node:
    return Node(cls="android.widget.RadioButton", bounds=b, text=txt, rid=rid, kind="radio",
                checkable=True, checked=checked, clickable=True, focusable=True, on_tap=on_tap)


def spinner(b, value, rid, on_tap) -> Node:
    n = Node(cls="android.widget.Spinner", bounds=b, rid=rid, kind="spinner",
             clickable=True, focusable=True, on_tap=on_tap)
    x1, y1, x2, y2 = b
    n.add(Node(cls="android.widget.TextView", bounds=(x1 + 24, y1, x2 - 90, y2), text=value,
               rid="android:id/text1", kind="text", style={"size": 44, "color": "#212121"}))
    return n


def progress(b, rid="") -> Node:
    return Node(cls="android.widget.ProgressBar", bounds=b, rid=rid, kind="progress")


def window(package, W, H, title=None, bar_kind="toolbar", root_rid=None, dark=False):
    """Decor of an activity window; returns (root, content) where content is
    the app's own root view below the toolbar."""
    root = frame((0, 0, W, H), package=package, kind="window", style={"dark": dark})
    lin = linear((0, 0, W, H))
    root.add(lin)
    content = frame((0, STATUS_BAR, W, H), rid="android:id/content")
    lin.add(content)
    app_root = linear((0, STATUS_BAR, W, H), rid=root_rid or "")
    content.add(app_root)
    if title is not None:
        bar = group((0, STATUS_BAR, W, STATUS_BAR + TOOLBAR), rid=package + ":id/toolbar", kind=bar_kind)
        bar.add(text((48, STATUS_BAR, W - 48, STATUS_BAR + TOOLBAR), title, size=56, bold=True,
                     color="#FFFFFF"))
        app_root.add(bar)
    return root, app_root
