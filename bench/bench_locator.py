"""The locator engine and the element-list queries against plain-Python implementations of the same rules,
on the same dumps: one flat ASCII dump and realistic ones (deep nesting, texts in many scripts; 1k, 5k and
20k elements) with text, id and xpath= targets. Also the engine's own time for one tap, with adb answering
at once so no child process is counted."""

import re
import statistics
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
from pathlib import Path

from loguru import logger

from orvanta.runtime.device_runner import ADBRuntime

sys.path.insert(0, str(Path(__file__).resolve().parent))
from dumps import shop_dump  # noqa: E402 - the benchmark's own dumps, beside it

GROUPS = 500  # 500 rows of 10 cells: 5,501 elements in all
SIZES = (1_000, 5_000, 20_000)  # elements of the realistic dumps
ROUNDS = 7  # turns of five calls on each side
GOAL = 20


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


def python_find_node(root, target, preferred_class=None):
    """The locator engine's node search, in plain Python."""
    if target.startswith("xpath="):
        expr = target.split("=", 1)[1].strip()
        match_class = None
        for piece in re.split(r"[\[\]\(\)\/=\s]", expr):
            if "." in piece or piece.endswith(("Layout", "View", "Button")):
                match_class = piece.replace("*", "")
                break
        if match_class is not None:
            for node in root.iter():
                cls = node.get("class") or ""
                if cls == match_class or cls.endswith("." + match_class):
                    return node
        for node in root.iter():
            cls = node.get("class") or ""
            if cls and cls in expr:
                return node
        return None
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
    return candidates[0][1]


def python_find_coordinates(xml, target, preferred_class=None):
    """Parse and look up as the engine defines them, in plain Python."""
    node = python_find_node(ET.fromstring(xml), target, preferred_class)
    if node is None:
        return None
    x1, y1, x2, y2 = map(int, re.findall(r"(\d+)", node.get("bounds")))
    return ((x1 + x2) // 2, (y1 + y2) // 2)


def python_is_present(xml, target):
    """Parse, build the element list and test presence as the engine defines them, in plain Python."""
    elements = []
    for node in ET.fromstring(xml).iter():
        bounds = [int(n) for n in re.findall(r"(\d+)", node.get("bounds") or "")]
        if not bounds:
            continue
        elements.append({
            "text": (node.get("text") or "").strip(), "content-desc": (node.get("content-desc") or "").strip(),
            "resource-id": (node.get("resource-id") or "").strip(), "class": node.get("class") or "",
            "bounds": bounds, "center": ((bounds[0] + bounds[2]) // 2, (bounds[1] + bounds[3]) // 2),
            **{flag: node.get(flag) == "true" for flag in ("clickable", "checked", "focused", "enabled")},
        })
    target = target.lower()
    for el in elements:
        values = (el["text"].lower(), el["content-desc"].lower(), el["resource-id"].lower())
        if target in values or any(target in value for value in values):
            return True
    return False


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


def medians(first, second, turns, calls=5):
    """Median seconds per call of two functions, timed call by call in alternating turns of `calls` calls
    each, so machine noise hits both alike."""
    times = ([], [])
    for _ in range(turns):
        for function, sink in ((first, times[0]), (second, times[1])):
            for _ in range(calls):
                start = time.perf_counter()
                function()
                sink.append(time.perf_counter() - start)
    return statistics.median(times[0]), statistics.median(times[1])


def dumps():
    """(name, dump, [(target kind, locator, class hint)]) of every benchmark dump."""
    flat = large_dump()
    yield "flat ASCII", flat, [("text", f"Item {GROUPS * 10 - 1} of the list", "Button")]
    for size in SIZES:
        xml, targets = shop_dump(size)
        yield f"shop {size // 1000}k", xml, [(kind, targets[kind], None) for kind in ("text", "id", "xpath")]


def main():
    logger.remove()  # the engine's debug lines would be the larger cost otherwise
    print(f"medians of timed turns; goal: plain Python / engine >= {GOAL}")
    print(f"{'dump':<12}{'elements':>9}  {'target':<7}{'engine ms':>10}{'Python ms':>11}{'ratio':>7}")
    ratios = []
    with tempfile.TemporaryDirectory() as folder:
        for name, xml, lookups in dumps():
            elements = xml.count("<node ")
            engine = ADBRuntime(log_path=folder)
            engine._run_adb = InstantAdb(xml)
            # Parse and look up only: the coordinate fill of a fresh dump is switched off for this measurement.
            engine._batch_cache_all_coords = lambda xml_data: None
            rounds = ROUNDS if elements < 10_000 else ROUNDS // 2
            for kind, target, hint in lookups:
                expected = python_find_coordinates(xml, target, hint)
                assert expected is not None and engine.find_coordinates(target, hint, force_refresh=True) == expected
                native, python = medians(lambda: engine.find_coordinates(target, hint, force_refresh=True),
                                         lambda: python_find_coordinates(engine._run_adb.dumps[0], target, hint),
                                         rounds)
                ratios.append(python / native)
                print(f"{name:<12}{elements:>9}  {kind:<7}{native * 1e3:>10.2f}{python * 1e3:>11.2f}"
                      f"{python / native:>7.1f}")
            # is_present on a fresh dump: parse, element list and match.
            target = lookups[0][1]
            assert engine.is_present(target) and python_is_present(xml, target)

            def fresh_is_present():
                engine.invalidate_hierarchy_cache()
                engine.is_present(target)

            native, python = medians(fresh_is_present, lambda: python_is_present(engine._run_adb.dumps[0], target),
                                     rounds)
            ratios.append(python / native)
            print(f"{name:<12}{elements:>9}  {'query':<7}{native * 1e3:>10.2f}{python * 1e3:>11.2f}"
                  f"{python / native:>7.1f}")
            # The queries on the held dump: no parse; is_present no longer builds a dictionary per element.
            engine.get_screen_hierarchy()
            present, enabled = medians(lambda: engine.is_present(target), lambda: engine.is_enabled(target), rounds)
            print(f"{'':<12}{'':>9}  held dump: is_present {present * 1e3:.3f} ms, is_enabled {enabled * 1e3:.3f} ms")
        print(f"lowest ratio {min(ratios):.1f} (goal: >= {GOAL})")

        # One tap on a fresh screen: lookup with dump, coordinate fill, tap, invalidation (a first tap
        # puts both engines in that state).
        xml = large_dump()
        target = f"Item {GROUPS * 10 - 1} of the list"
        engine = ADBRuntime(log_path=folder)
        engine._run_adb = InstantAdb(xml)
        small = ADBRuntime(log_path=folder)
        small._run_adb = InstantAdb(sample_screen())
        small.tap("Login")
        engine.tap(target)
        tap_small, _ = medians(lambda: small.tap("Login"), lambda: None, 40)
        tap_large, _ = medians(lambda: engine.tap(target), lambda: None, ROUNDS)
        print(f"tap, engine's own time beyond its 3 adb runs: {tap_small * 1e6:.1f} us on a "
              f"{sample_screen().count('<node ')}-element screen, {tap_large * 1e3:.2f} ms on the "
              f"{xml.count('<node ')}-element flat dump")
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
