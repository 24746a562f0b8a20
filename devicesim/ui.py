"""View tree of a simulated screen: nodes, UI-automator XML and hit testing.

A screen is built as a tree of `Node` objects with unclipped bounds. The XML
dump, the hit test and the renderer all walk the same tree; nodes that lie
completely outside their parent's visible area are left out, and bounds are
clipped to the parent, as the device's UI automator reports them.
"""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Callable, Optional

Rect = tuple[int, int, int, int]


@dataclass(eq=False)
class Node:
    cls: str
    bounds: Rect
    text: str = ""
    rid: str = ""
    desc: str = ""
    package: str = ""
    kind: str = "view"           # drawing style, see render.py
    checkable: bool = False
    checked: bool = False
    clickable: bool = False
    enabled: bool = True
    focusable: bool = False
    focused: bool = False
    scrollable: bool = False
    long_clickable: bool = False
    password: bool = False
    selected: bool = False
    children: list["Node"] = field(default_factory=list)
    on_tap: Optional[Callable[[], None]] = None
    field_key: Optional[str] = None  # EditText: key of the value it edits
    hint: bool = False           # text shown is the hint of an empty field
    style: dict = field(default_factory=dict)

    def add(self, *nodes: "Node") -> "Node":
        for n in nodes:
            if n is not None:
                if not n.package:
                    n.package = self.package
                self.children.append(n)
        return self

    def walk(self):
        yield self
        for c in self.children:
            yield from c.walk()


def intersect(a: Rect, b: Rect) -> Rect:
    return (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3]))


def is_empty(r: Rect) -> bool:
    return r[2] <= r[0] or r[3] <= r[1]


def contains(r: Rect, x: int, y: int) -> bool:
    return r[0] <= x < r[2] and r[1] <= y < r[3]


def fix_packages(node: Node, package: str) -> None:
    if not node.package:
        node.package = package
    for c in node.children:
        fix_packages(c, node.package)


def _esc(s: str) -> str:
    out = []
    for ch in s:
        o = ord(ch)
        if ch == "&":
            out.append("&amp;")
        elif ch == "<":
            out.append("&lt;")
        elif ch == ">":
            out.append("&gt;")
        elif ch == '"':
            out.append("&quot;")
        elif ch == "\n":
            out.append("&#10;")
        elif ch == "\r":
            out.append("&#13;")
        elif ch == "\t":
            out.append("&#9;")
        elif o < 0x20 or 0xD800 <= o <= 0xDFFF or o in (0xFFFE, 0xFFFF):
            out.append("?")
        else:
            out.append(ch)
    return "".join(out)


def _b(v: bool) -> str:
    return "true" if v else "false"


def to_xml(root: Node, screen: Rect, rotation: int = 0) -> str:
    """The UI-automator dump of one window, on one line like the device writes it."""
    parts = ["<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>",
             '<hierarchy rotation="%d">' % rotation]

    def emit(node: Node, clip: Rect, index: int):
        vis = intersect(node.bounds, clip)
        if is_empty(vis):
            return False
        attrs = (
            'index="%d" text="%s" resource-id="%s" class="%s" package="%s" content-desc="%s" '
            'checkable="%s" checked="%s" clickable="%s" enabled="%s" focusable="%s" focused="%s" '
            'scrollable="%s" long-clickable="%s" password="%s" selected="%s" bounds="[%d,%d][%d,%d]"'
            % (index, _esc(node.text), _esc(node.rid), _esc(node.cls), _esc(node.package), _esc(node.desc),
               _b(node.checkable), _b(node.checked), _b(node.clickable), _b(node.enabled),
               _b(node.focusable), _b(node.focused), _b(node.scrollable), _b(node.long_clickable),
               _b(node.password), _b(node.selected), vis[0], vis[1], vis[2], vis[3]))
        start = len(parts)
        parts.append(None)  # placeholder for the opening tag
        i = 0
        for c in node.children:
            if emit(c, vis, i):
                i += 1
        if len(parts) == start + 1:
            parts[start] = "<node %s />" % attrs
        else:
            parts[start] = "<node %s>" % attrs
            parts.append("</node>")
        return True

    emit(root, screen, 0)
    parts.append("</hierarchy>")
    return "".join(parts)


def hit_test(root: Node, screen: Rect, x: int, y: int) -> Optional[Node]:
    """The topmost enabled node under (x, y) that reacts to a tap."""

    def rec(node: Node, clip: Rect):
        vis = intersect(node.bounds, clip)
        if is_empty(vis) or not contains(vis, x, y):
            return None
        for c in reversed(node.children):
            hit = rec(c, vis)
            if hit is not None:
                return hit
        if node.enabled and (node.clickable or node.field_key or node.on_tap):
            return node
        return None

    return rec(root, screen)


def find(root: Node, pred) -> Optional[Node]:
    for n in root.walk():
        if pred(n):
            return n
    return None
