"""Visual attributes of an element, measured on a screenshot and checked against NumPy on the same pixels."""

import os
import sys

import numpy as np
import pytest
from PIL import Image
from screenshot_fakes import ScriptedScreenshots

VISUAL_KEYS = ["avg_color", "avg_rgb", "rel_cx", "rel_cy", "variance", "is_complex", "screen_w", "screen_h"]


@pytest.fixture
def shots(engine, temp_dir):
    """The engine's screenshots come from `engine.shots` (its `image` is what the screen shows)."""
    engine.shots = ScriptedScreenshots()
    engine.take_screenshot = engine.shots
    return engine


def numpy_reference(image, bounds):
    """The visual keys as NumPy computes them on the decoded samples."""
    arr = np.array(image)
    h, w = arr.shape[:2]
    x1, y1, x2, y2 = bounds
    x1, y1 = max(0, min(x1, w - 1)), max(0, min(y1, h - 1))
    x2, y2 = max(0, min(x2, w)), max(0, min(y2, h))
    region = arr[y1:y2, x1:x2]
    r, g, b = (int(m) for m in region.mean(axis=(0, 1))[:3])
    variance = float(np.var(region))
    return {
        "avg_color": f"#{r:02x}{g:02x}{b:02x}",
        "avg_rgb": (r, g, b),
        "rel_cx": ((x1 + x2) / 2) / w,
        "rel_cy": ((y1 + y2) / 2) / h,
        "variance": variance,
        "is_complex": variance > 500.0,
        "screen_w": w,
        "screen_h": h,
    }


def element(bounds):
    return {"text": "x", "bounds": list(bounds), "center": ((bounds[0] + bounds[2]) // 2, (bounds[1] + bounds[3]) // 2)}


def random_image(mode, size, seed):
    rng = np.random.default_rng(seed)
    channels = len(mode)
    return Image.fromarray(rng.integers(0, 256, (size[1], size[0], channels), dtype=np.uint8), mode)


@pytest.mark.parametrize(
    "mode, bounds",
    [
        ("RGBA", (10, 5, 50, 40)),
        ("RGB", (0, 0, 64, 48)),
        ("RGBA", (30, 20, 500, 300)),  # reaches past the right and bottom edges
        ("RGB", (64, 10, 90, 20)),  # wholly right of the screen: the last column
        ("RGBA", (3, 47, 4, 99)),  # one pixel
        ("RGB", (0, 0, 10**20, 10**20)),  # bounds beyond 64 bits: the whole screen
    ],
)
def test_visual_attributes_equal_numpy_on_the_same_pixels(shots, mode, bounds):
    shots.shots.image = random_image(mode, (64, 48), seed=len(mode) + bounds[0])
    el = element(bounds)
    result = shots._add_visual_attributes(el)
    assert result is el
    expected = numpy_reference(shots.shots.image, bounds)
    assert list(el)[-8:] == VISUAL_KEYS
    assert {k: el[k] for k in VISUAL_KEYS if k != "variance"} == {k: v for k, v in expected.items() if k != "variance"}
    assert el["variance"] == pytest.approx(expected["variance"], rel=1e-12)


def uniform_pixels(values, mode="RGB"):
    """A one-row image whose pixels are the given (r, g, b[, a]) tuples."""
    return Image.fromarray(np.array([values], dtype=np.uint8), mode)


@pytest.mark.parametrize(
    "values, variance, is_complex",
    [
        ([(v, v, v) for v in (70, 130, 90, 110)], 500.0, False),  # exactly 500 is not complex
        ([(v, v, v) for v in (69, 131, 90, 110)], 530.5, True),
        ([(100, 100, 100)] * 4, 0.0, False),
    ],
)
def test_is_complex_is_variance_strictly_above_500(shots, values, variance, is_complex):
    shots.shots.image = uniform_pixels(values)
    el = shots._add_visual_attributes(element((0, 0, 4, 1)))
    assert el["variance"] == variance == float(np.var(np.array(shots.shots.image)))
    assert el["is_complex"] is is_complex


def test_channel_means_are_truncated(shots):
    # Means 12.9, 200.2 and 255.0.
    shots.shots.image = uniform_pixels([(13, 200, 255)] * 9 + [(4, 202, 255)], mode="RGB")
    el = shots._add_visual_attributes(element((0, 0, 10, 1)))
    assert (el["avg_rgb"], el["avg_color"]) == ((12, 200, 255), "#0cc8ff")


def test_full_screen_element_is_centred(shots):
    shots.shots.image = Image.new("RGBA", (108, 240), (1, 2, 3, 255))
    el = shots._add_visual_attributes(element((0, 0, 108, 240)))
    assert (el["rel_cx"], el["rel_cy"], el["screen_w"], el["screen_h"]) == (0.5, 0.5, 108, 240)


@pytest.mark.parametrize("bounds", [(10, 10, 10, 20), (-50, 5, -10, 20), (5, -40, 20, -1)])
def test_empty_clamped_region_adds_nothing_and_logs_nothing(shots, logs, bounds):
    shots.shots.image = random_image("RGB", (64, 48), seed=1)
    el = element(bounds)
    shots._add_visual_attributes(el)
    assert list(el) == ["text", "bounds", "center"]
    assert logs == []


@pytest.mark.parametrize("el", [{}, {"text": "no bounds"}])
def test_element_without_bounds_is_returned_unchanged_without_a_screenshot(shots, el):
    before = dict(el)
    assert shots._add_visual_attributes(el) is el
    assert el == before and shots.shots.paths == []


@pytest.mark.parametrize(
    "image, error",
    [
        (None, "Error adding visual attributes: "),  # the capture failed: no file
        (Image.new("L", (20, 20), 7), "Error adding visual attributes: expected 8-bit samples"),
        (Image.new("LA", (20, 20), (7, 8)), "Error adding visual attributes: expected three or more channels"),
    ],
)
def test_unmeasurable_screenshot_logs_two_errors_and_leaves_no_file(shots, logs, temp_dir, image, error):
    shots.shots.image = image
    el = element((0, 0, 10, 10))
    assert shots._add_visual_attributes(el) is el
    assert list(el) == ["text", "bounds", "center"]
    assert [level for level, _ in logs] == ["ERROR", "ERROR"]
    assert logs[0][1].startswith(error)
    assert logs[0][1].removeprefix("Error adding visual attributes: ") in logs[1][1]  # the trace ends in it
    assert os.listdir(temp_dir) == []


def test_screenshot_goes_to_a_fresh_file_named_after_process_and_second(shots, fake_clock, temp_dir):
    shots.shots.image = random_image("RGB", (8, 8), seed=2)
    shots._add_visual_attributes(element((0, 0, 4, 4)))
    shots._add_visual_attributes(element((0, 0, 4, 4)))
    first, second = shots.shots.paths
    assert first != second
    for path in (first, second):
        assert os.path.dirname(path) == str(temp_dir)
        assert os.path.basename(path).startswith(f"temp_attrib_{os.getpid()}_{int(fake_clock.now)}_")
        assert path.endswith(".png")
    assert os.listdir(temp_dir) == []


@pytest.mark.parametrize("library", ["PIL.Image", "numpy"])
def test_missing_image_or_array_library_reaches_the_caller(shots, monkeypatch, library):
    shots.shots.image = random_image("RGB", (8, 8), seed=3)
    monkeypatch.setitem(sys.modules, library, None)
    with pytest.raises(ImportError):
        shots._add_visual_attributes(element((0, 0, 4, 4)))
    assert shots.shots.paths == []


@pytest.mark.parametrize(
    "bounds, message",
    [
        ([0, 0, 4], "not enough values to unpack (expected 4, got 3)"),
        ([0, 0, 4, 4, 9], "too many values to unpack (expected 4)"),
    ],
)
def test_bounds_that_are_not_four_numbers_are_logged_as_unpacking_errors(shots, logs, temp_dir, bounds, message):
    shots.shots.image = random_image("RGB", (8, 8), seed=4)
    el = {"text": "x", "bounds": bounds}
    assert shots._add_visual_attributes(el) is el
    assert list(el) == ["text", "bounds"]
    assert logs[0] == ("ERROR", f"Error adding visual attributes: {message}")
    assert os.listdir(temp_dir) == []


def test_temporary_folder_that_cannot_hold_the_screenshot_reaches_the_caller(shots, logs, tmp_path, monkeypatch):
    import tempfile

    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path / "missing"))
    shots.shots.image = random_image("RGB", (8, 8), seed=5)
    with pytest.raises(FileNotFoundError):
        shots._add_visual_attributes(element((0, 0, 4, 4)))
    assert shots.shots.paths == [] and logs == []
