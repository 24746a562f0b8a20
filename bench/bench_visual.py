"""compare_screenshots end to end (both PNG files opened) against NumPy and plain Python doing the same.

A 1080x2400 pair of RGBA screenshots (a phone screen; about 1 % of the pixels differ). Every contender opens
both files with Pillow and converts them to RGB as compare_screenshots does, then counts the differing pixels
with the shortcut that fits its language: NumPy compares rows eight bytes at a time and looks closer only at
the rows that differ; plain Python compares each row's bytes at once and walks only the rows that differ.
Pillow's decoding of the two files is most of every contender's time (its own line), so the plain-Python ratio
is printed, not held to a goal."""

import logging
import random
import sys
import tempfile
from pathlib import Path

import numpy as np
from PIL import Image, ImageDraw

sys.path.insert(0, str(Path(__file__).resolve().parent))
from timing import alternate, print_spreads, ratio  # noqa: E402

from orvanta.visual import compare_screenshots

SIZE = (1080, 2400)
REPEATS = 9
GOAL = 1.0  # NumPy median / compare_screenshots median


def screens(folder):
    """A screen of bars, text and noise, and the same screen with a changed card (about 1 % of the pixels),
    saved as RGBA PNG files as a device's screen capture gives them."""
    rng = random.Random(7)
    actual = Image.new("RGB", SIZE, (245, 245, 245))
    draw = ImageDraw.Draw(actual)
    for row in range(0, SIZE[1], 120):
        draw.rectangle((40, row + 10, SIZE[0] - 40, row + 100), fill=(rng.randrange(256), 120, 200))
        draw.text((60, row + 40), f"Item {row // 120} of the list", fill=(0, 0, 0))
    noise = Image.effect_noise((SIZE[0], 200), 40).convert("RGB")
    actual.paste(noise, (0, SIZE[1] - 200))
    baseline = actual.copy()
    ImageDraw.Draw(baseline).rectangle((100, 500, 300, 630), fill=(255, 0, 0))
    actual_path, baseline_path = Path(folder) / "actual.png", Path(folder) / "baseline.png"
    actual.convert("RGBA").save(actual_path)
    baseline.convert("RGBA").save(baseline_path)
    return actual_path, baseline_path


def open_pair(actual_path, baseline_path):
    actual = Image.open(str(actual_path)).convert("RGB")
    baseline = Image.open(str(baseline_path)).convert("RGB")
    if actual.size != baseline.size:
        baseline = baseline.resize(actual.size, Image.LANCZOS)
    return actual, baseline


def numpy_compare(actual_path, baseline_path):
    actual, baseline = open_pair(actual_path, baseline_path)
    a, b = np.asarray(actual), np.asarray(baseline)
    height = a.shape[0]
    row_bytes = a.shape[1] * 3
    word = np.uint64 if row_bytes % 8 == 0 else np.uint8
    rows_a, rows_b = a.reshape(height, row_bytes).view(word), b.reshape(height, row_bytes).view(word)
    changed = np.flatnonzero((rows_a != rows_b).any(axis=1))
    diff = int(np.count_nonzero((a[changed] != b[changed]).any(axis=2)))
    return diff, a.shape[0] * a.shape[1]


def python_compare(actual_path, baseline_path):
    actual, baseline = open_pair(actual_path, baseline_path)
    a, b = actual.tobytes(), baseline.tobytes()
    row = actual.size[0] * 3
    diff = 0
    for start in range(0, len(a), row):
        end = start + row
        if a[start:end] == b[start:end]:
            continue
        diff += sum(1 for i in range(start, end, 3) if a[i:i + 3] != b[i:i + 3])
    return diff, actual.size[0] * actual.size[1]


def main():
    print(__doc__.splitlines()[0])
    logging.getLogger("orvanta.visual").setLevel(logging.WARNING)
    with tempfile.TemporaryDirectory() as folder:
        actual, baseline = screens(folder)

        def ours():
            result = compare_screenshots(actual, baseline)
            return result.diff_pixels, result.total_pixels

        contenders = {"compare_screenshots": ours, "NumPy": lambda: numpy_compare(actual, baseline),
                      "plain Python": lambda: python_compare(actual, baseline),
                      "Pillow opening alone": lambda: open_pair(actual, baseline)}
        expected = ours()
        assert expected[0] > 0 and numpy_compare(actual, baseline) == expected == python_compare(actual, baseline)
        times = alternate(contenders, REPEATS)
        print_spreads(f"ms per 1080x2400 pair ({expected[0]} pixels differ), min / median / max of {REPEATS}", times)
        print(f"ratio NumPy / compare_screenshots = {ratio(times['NumPy'], times['compare_screenshots']):.2f} "
              f"(goal: >= {GOAL:.2f})")
        print(f"ratio plain Python / compare_screenshots = "
              f"{ratio(times['plain Python'], times['compare_screenshots']):.2f} (no goal: decoding bounds it)")


if __name__ == "__main__":
    main()
