"""A lookup on a fresh screen, as a test's call takes it, against plain Python doing the same work.

The engine's road: find_coordinates(force_refresh=True) gets a new dump record from its adb runner (the
record the process runner makes of the raw bytes `cat` printed: a new str each time, made before the timer
starts), refills the coordinate cache from it, parses, scores and answers. The plain-Python contender gets the
same raw bytes and the str its runner decoded from them (untimed too), parses with ElementTree (the bytes when
the decode lost nothing, else the str), refills a dict by the same rules and scores by the same rules.
Dumps: one flat ASCII dump and realistic ones (deep nesting, texts in many scripts; 1k, 5k and 20k
elements) with text, id and xpath= targets; also is_present on a fresh dump."""

import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

from loguru import logger

from orvanta import _common
from orvanta.runtime.device_runner import ADBRuntime

sys.path.insert(0, str(Path(__file__).resolve().parent))
from dumps import shop_dump  # noqa: E402 - the benchmark's own dumps, beside it
from timing import alternate, ratio, spread  # noqa: E402

GROUPS = 500  # 500 rows of 10 cells: 5,501 elements in all
SIZES = (1_000, 5_000, 20_000)  # elements of the realistic dumps
REPEATS = 21  # timed calls of each contender (9 on the 20k dumps)
GOAL = 20  # plain Python / engine, medians, on every realistic dump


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


DIGITS = re.compile(r"\d+")


def python_refill(root, coords):
    """The engine's coordinate cache filled from a fresh dump, in plain Python: every text, description and
    id (stripped) of a node with a rectangle for bounds names its centre, the first one wins; a node whose
    bounds hold more than four numbers ends the fill."""
    coords.clear()
    for node in root.iter():
        bounds = node.get("bounds")
        if not bounds:
            continue
        numbers = DIGITS.findall(bounds)
        if len(numbers) < 4:
            continue
        if len(numbers) > 4:
            break
        centre = ((int(numbers[0]) + int(numbers[2])) // 2, (int(numbers[1]) + int(numbers[3])) // 2)
        for name in ("text", "content-desc", "resource-id"):
            value = (node.get(name) or "").strip()
            if value:
                coords.setdefault(value, centre)


def python_parse(output):
    """ElementTree's parse of a runner's output: from the raw bytes when its decode lost nothing."""
    raw, text, lossless = output
    return ET.fromstring(raw if lossless else text)


def python_runner_output(raw):
    """What a plain-Python runner hands over for raw output: (bytes, decoded str, whether they agree)."""
    try:
        text, lossless = raw.decode("utf-8"), b"\r" not in raw
    except UnicodeDecodeError:
        text, lossless = raw.decode("utf-8", "ignore"), False
    if not lossless:
        text = text.replace("\r\n", "\n").replace("\r", "\n")
    return raw, text, lossless


def python_find_coordinates(output, target, preferred_class, coords):
    """A lookup on a fresh dump as the engine defines it, in plain Python: refill, score, remember."""
    root = python_parse(output)
    python_refill(root, coords)
    node = python_find_node(root, target, preferred_class)
    if node is None:
        return None
    x1, y1, x2, y2 = map(int, re.findall(r"(\d+)", node.get("bounds")))
    coords[target] = ((x1 + x2) // 2, (y1 + y2) // 2)
    return coords[target]


def python_is_present(output, target, coords):
    """is_present on a fresh dump as the engine defines it, in plain Python: refill, element list, match."""
    root = python_parse(output)
    python_refill(root, coords)
    elements = []
    for node in root.iter():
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


class FreshDumps:
    """The engine's adb runner: every `cat` of the dump answers with the record `next` holds, which
    `refill()` makes anew from the raw bytes (untimed) as the process runner makes it."""

    def __init__(self, raw):
        self.raw = raw
        self.next = None
        self.refill()

    def refill(self):
        self.next = _common.completed(["shell", "cat", "/sdcard/view.xml"], 0, self.raw, b"")

    def __call__(self, args):
        if args[:2] == ["shell", "cat"]:
            record, self.next = self.next, None
            return record
        return subprocess.CompletedProcess(args, 0, "", "")


def dumps():
    """(name, raw dump bytes, [(target kind, locator, class hint)], realistic) of every benchmark dump."""
    flat = large_dump()
    yield "flat ASCII", flat.encode(), [("text", f"Item {GROUPS * 10 - 1} of the list", "Button")], False
    for size in SIZES:
        xml, targets = shop_dump(size)
        yield f"shop {size // 1000}k", xml.encode(), [(kind, targets[kind], None) for kind in ("text", "id", "xpath")], True


def main():
    logger.remove()  # no sink: the engine's debug lines are not written (the step benchmark keeps one)
    print(__doc__.splitlines()[0])
    print("ms per call, min / median / max of the repeats; ratio = plain Python median / engine median")
    print(f"{'dump':<11}{'nodes':>6}  {'target':<7}{'engine ms':>24}{'plain Python ms':>28}{'ratio':>7}")
    realistic = []
    with tempfile.TemporaryDirectory() as folder:
        for name, raw, lookups, is_realistic in dumps():
            nodes = raw.count(b"<node ")
            engine = ADBRuntime(log_path=folder)
            runner = FreshDumps(raw)
            engine._run_adb = runner
            output = None
            python_coords = {}

            def prepare(contender):
                nonlocal output
                if contender == "engine":
                    runner.refill()
                else:
                    output = python_runner_output(raw)

            repeats = REPEATS if nodes < 10_000 else 9
            rows = [(kind, lambda t=target, h=hint: engine.find_coordinates(t, h, force_refresh=True),
                     lambda t=target, h=hint: python_find_coordinates(output, t, h, python_coords))
                    for kind, target, hint in lookups]

            def fresh_is_present(target=lookups[0][1]):
                engine.invalidate_hierarchy_cache()
                return engine.is_present(target)

            rows.append(("query", fresh_is_present,
                         lambda t=lookups[0][1]: python_is_present(output, t, python_coords)))
            for kind, native, python in rows:
                # Both give the same answer and leave the same coordinate cache.
                prepare("engine")
                prepare("python")
                answer = native()
                assert answer is not None and answer == python(), (name, kind)
                assert dict(engine._known_coords) == python_coords, (name, kind)
                times = alternate({"engine": native, "python": python}, repeats, prepare)
                r = ratio(times["python"], times["engine"])
                if is_realistic:
                    realistic.append(r)
                print(f"{name:<11}{nodes:>6}  {kind:<7}{spread(times['engine']):>24}{spread(times['python']):>28}"
                      f"{r:>7.1f}")
        print(f"lowest ratio on the realistic dumps: {min(realistic):.1f} (goal: >= {GOAL})")
    logger.add(sys.stderr)


if __name__ == "__main__":
    main()
