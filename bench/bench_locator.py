"""The locator engine against a plain-Python implementation of the same scoring, on the same large dump;
and the engine's own time for one tap, with adb answering at once so no child process is counted."""

import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from loguru import logger

from orvanta.runtime.device_runner import ADBRuntime
from timing import best_of

GROUPS = 500  # 500 rows of 10 cells: 5,501 elements in all
ROUNDS = 30


def attributes(index, text, resource_id, cls, bounds, clickable="false"):
    return (f'index="{index}" text="{text}" resource-id="{resource_id}" class="{cls}" package="com.example.app" '
            f'content-desc="" checkable="false" checked="false" clickable="{clickable}" enabled="true" '
            f'focusable="{clickable}" focused="false" scrollable="false" long-clickable="false" password="false" '
            f'selected="false" bounds="{bounds}"')


def large_dump():
    rows = []
    for g in range(GROUPS):
        top = g * 120
        rows.append(f"<node {attributes(g, '', f'com.example.app:id/row_{g}', 'android.widget.LinearLayout', f'[0,{top}][1080,{top + 120}]')}>")
        for k in range(10):
            left = k * 108
            cls = "android.widget.Button" if k == 9 else "android.widget.TextView"
            text = f"Item {g * 10 + k} of the list" if k else f"Row {g}"
            rows.append(f"<node {attributes(k, text, f'com.example.app:id/cell_{k}', cls, f'[{left},{top}][{left + 108},{top + 120}]', 'true' if k == 9 else 'false')} />")
        rows.append("</node>")
    frame = attributes(0, "", "", "android.widget.FrameLayout", "[0,0][1080,60000]")
    return (f"<?xml version='1.0' encoding='UTF-8' standalone='yes' ?><hierarchy rotation=\"0\">"
            f"<node {frame}>{''.join(rows)}</node></hierarchy>")


def python_find_coordinates(xml, target, preferred_class=None):
    """Parse and score as the engine specifies, in plain Python."""
    root = ET.fromstring(xml)
    target_lower = target.lower()
    candidates = []
    for node in root.iter():
        text = (node.get("text") or "").strip().lower()
        desc = (node.get("content-desc") or "").strip().lower()
        rid = (node.get("resource-id") or "").strip().lower()
        cls = node.get("class") or ""
        if target_lower in (text, desc, rid):
            score = 100
        elif target_lower in text or target_lower in desc or target_lower in rid:
            score = 50
        else:
            continue
        if target_lower == "search":
            if "labs" in text or "labs" in desc:
                score -= 40
            if "history" in text:
                score -= 10
        if preferred_class and preferred_class.lower() in cls.lower():
            score += 50
        if node.get("clickable") == "true":
            score += 10
        if node.get("bounds"):
            candidates.append((score, node))
    if not candidates:
        return None
    candidates.sort(key=lambda pair: pair[0], reverse=True)
    x1, y1, x2, y2 = map(int, re.findall(r"(\d+)", candidates[0][1].get("bounds")))
    return ((x1 + x2) // 2, (y1 + y2) // 2)


class InstantAdb:
    """Answers every adb run at once; the dump is one of two equal texts in turn, so no parse is reused."""

    def __init__(self, xml):
        self.dumps = [xml, xml + "\n"]
        self.turn = 0

    def __call__(self, args):
        out = ""
        if args[:2] == ["shell", "cat"]:
            self.turn ^= 1
            out = self.dumps[self.turn]
        return subprocess.CompletedProcess(args, 0, out, "")


def main():
    logger.remove()  # the engine's debug lines would be the larger cost otherwise
    xml = large_dump()
    elements = xml.count("<node ")
    with tempfile.TemporaryDirectory() as folder:
        engine = ADBRuntime(log_path=folder)
        engine._run_adb = InstantAdb(xml)
        target = f"Item {GROUPS * 10 - 1} of the list"
        expected = python_find_coordinates(xml, target, "Button")
        assert engine.find_coordinates(target, "Button", force_refresh=True) == expected

        # Parse and score only: the coordinate fill of a fresh dump is switched off for this measurement.
        # The two are measured in turns, so machine noise hits both alike.
        engine._batch_cache_all_coords = lambda xml_data: None
        natives, pythons = [], []
        for _ in range(3):
            natives.append(best_of(lambda: engine.find_coordinates(target, "Button", force_refresh=True), ROUNDS))
            pythons.append(best_of(lambda: python_find_coordinates(engine._run_adb.dumps[0], target, "Button"), 5))
        native, python = min(natives), min(pythons)
        print(f"locator engine    {native * 1e3:8.2f} ms per parse and lookup ({elements} elements)")
        print(f"plain Python      {python * 1e3:8.2f} ms per parse and lookup")
        print(f"ratio Python/engine = {python / native:.1f} (goal: >= 20)")
        del engine._batch_cache_all_coords

        # One tap on a fresh screen: lookup with dump, coordinate fill, tap, invalidation (a first tap
        # puts both engines in that state).
        small = ADBRuntime(log_path=folder)
        small._run_adb = InstantAdb(sample_screen())
        small.tap("Login")
        engine.tap(target)
        tap_small = best_of(lambda: small.tap("Login"), 200)
        tap_large = best_of(lambda: engine.tap(target), ROUNDS)
        print(f"tap, engine's own time beyond its 3 adb runs: {tap_small * 1e6:.1f} us on a "
              f"{sample_screen().count('<node ')}-element screen, {tap_large * 1e3:.2f} ms on the "
              f"{elements}-element dump")
    logger.add(sys.stderr)


def sample_screen():
    nodes = [attributes(i, f"Label {i}", f"com.example.app:id/label_{i}", "android.widget.TextView",
                        f"[0,{i * 100}][1080,{i * 100 + 90}]") for i in range(10)]
    nodes.append(attributes(10, "Login", "com.example.app:id/login", "android.widget.Button", "[340,1150][740,1250]",
                            "true"))
    body = "".join(f"<node {n} />" for n in nodes)
    return (f"<?xml version='1.0' encoding='UTF-8' standalone='yes' ?><hierarchy rotation=\"0\">"
            f"<node {attributes(0, '', '', 'android.widget.FrameLayout', '[0,0][1080,1920]')}>{body}</node></hierarchy>")


if __name__ == "__main__":
    main()
