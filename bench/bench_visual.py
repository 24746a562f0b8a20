"""compare_screenshots on a 1080x2400 pair (a phone screen) against the same comparison in plain Python (lists
of RGB triples) and with NumPy; all three open and convert the two PNG files with Pillow the same way."""

import logging
import random
import tempfile
from pathlib import Path

import numpy as np
from PIL import Image, ImageDraw

from orvanta.visual import compare_screenshots
from timing import best_of

SIZE = (1080, 2400)


def screens(folder):
    """A screen of bars, text and noise, and the same screen with a changed card (about 1% of the pixels)."""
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
    actual.save(actual_path)
    baseline.save(baseline_path)
    return actual_path, baseline_path


def open_pair(actual_path, baseline_path):
    actual = Image.open(str(actual_path)).convert("RGB")
    baseline = Image.open(str(baseline_path)).convert("RGB")
    if actual.size != baseline.size:
        baseline = baseline.resize(actual.size, Image.LANCZOS)
    return actual, baseline


def python_compare(actual_path, baseline_path):
    actual, baseline = open_pair(actual_path, baseline_path)
    a, b = list(actual.get_flattened_data()), list(baseline.get_flattened_data())
    diff = sum(1 for x, y in zip(a, b) if x != y)
    return diff, len(a)


def numpy_compare(actual_path, baseline_path):
    actual, baseline = open_pair(actual_path, baseline_path)
    a, b = np.asarray(actual), np.asarray(baseline)
    diff = int(np.count_nonzero((a != b).any(axis=2)))
    return diff, a.shape[0] * a.shape[1]


def main():
    logging.getLogger("orvanta.visual").setLevel(logging.WARNING)
    with tempfile.TemporaryDirectory() as folder:
        actual, baseline = screens(folder)
        ours = compare_screenshots(actual, baseline)
        assert (ours.diff_pixels, ours.total_pixels) == python_compare(actual, baseline) == numpy_compare(actual, baseline)

        # Measured in turns, so machine noise hits all three alike.
        native, numpy_times, python_times, opened = [], [], [], []
        for _ in range(3):
            native.append(best_of(lambda: compare_screenshots(actual, baseline), 5))
            numpy_times.append(best_of(lambda: numpy_compare(actual, baseline), 5))
            python_times.append(best_of(lambda: python_compare(actual, baseline), 1))
            opened.append(best_of(lambda: open_pair(actual, baseline), 5))
        ours_time, numpy_time, python_time = min(native), min(numpy_times), min(python_times)
        print(f"compare_screenshots {ours_time * 1e3:8.1f} ms per 1080x2400 pair "
              f"({ours.diff_pixels} pixels differ; opening both PNGs alone: {min(opened) * 1e3:.1f} ms)")
        print(f"NumPy               {numpy_time * 1e3:8.1f} ms")
        print(f"plain Python        {python_time * 1e3:8.1f} ms")
        print(f"ratio Python/compare_screenshots = {python_time / ours_time:.1f} (goal: >= 10)")
        print(f"ratio NumPy/compare_screenshots = {numpy_time / ours_time:.2f} (goal: >= 1.00)")


if __name__ == "__main__":
    main()
