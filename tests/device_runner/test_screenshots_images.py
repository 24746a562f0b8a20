"""Screenshots, element crops and image search with a scripted adb runner and a scripted screen image."""

import os
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image
from screenshot_fakes import ScriptedScreenshots

CAPTURE = ["shell", "screencap", "-p", "/sdcard/screen.png"]

SCREEN = """<hierarchy>
<node text="Login" resource-id="app:id/login_title" class="android.widget.TextView" bounds="[10,20][110,60]" />
<node text="" resource-id="app:id/spacer" class="android.view.View" bounds="[0,60][200,70]" />
<node text="Log" content-desc="" resource-id="app:id/log" class="android.widget.Button" bounds="[20,100][80,130]" />
<node text="Help" resource-id="app:id/help" class="android.widget.Button" bounds="[20,150][180,290]" />
</hierarchy>"""


def test_take_screenshot_captures_then_pulls(engine, tmp_path):
    target = str(tmp_path / "shot.png")
    assert engine.take_screenshot(target) is None
    assert engine.adb.commands == [CAPTURE, ["pull", "/sdcard/screen.png", target]]


def test_failed_capture_does_not_pull_the_previous_screenshot(engine, tmp_path):
    def run(args):
        if args == CAPTURE:
            engine.adb.calls.append(args)
            return subprocess.CompletedProcess(args, 1, "", "Error: capture failed\n")
        return engine.adb(args)

    engine._run_adb = run
    assert engine.take_screenshot(str(tmp_path / "shot.png")) is None
    assert engine.adb.commands == [CAPTURE]


@pytest.fixture
def screen_image():
    """A 200 x 300 noise image: every patch of it is unique, so template matching has one answer."""
    rng = np.random.default_rng(7)
    return Image.fromarray(rng.integers(0, 256, (300, 200, 3), dtype=np.uint8), "RGB")


@pytest.fixture
def shots(engine, screen_image, temp_dir):
    """The engine's screenshots come from `engine.shots`, showing `screen_image` above the dump SCREEN."""
    engine.adb.xml = SCREEN
    engine.shots = ScriptedScreenshots(screen_image)
    engine.take_screenshot = engine.shots
    return engine


@pytest.mark.parametrize(
    "target, bounds, score",
    [
        ("LOG", (20, 100, 80, 130), 100),  # an equal text anywhere beats the earlier partial match
        ("logi", (10, 20, 110, 60), 50),
        ("app:id/help", (20, 150, 180, 290), 100),
        ("  Help  ", (20, 150, 180, 290), 100),  # the target is trimmed here
        ("   ", (10, 20, 110, 60), 100),  # blank: equals the first empty value (a missing description)
    ],
)
def test_capture_element_screenshot_crops_the_best_element(shots, screen_image, logs, tmp_path, target, bounds,
                                                           score):
    out = tmp_path / "element.png"
    assert shots.capture_element_screenshot(target, str(out)) is True
    with Image.open(out) as crop:
        assert crop.size == (bounds[2] - bounds[0], bounds[3] - bounds[1])
        assert np.array_equal(np.array(crop), np.array(screen_image.crop(bounds)))
    assert shots.shots.paths == [str(out) + ".full.png"]
    assert not os.path.exists(str(out) + ".full.png")
    assert ("INFO", f"Cropping element '{target}' at bounds {bounds} (Score: {score})") in logs


def test_capture_element_screenshot_without_match_saves_the_full_screen(shots, logs, tmp_path):
    out = tmp_path / "element.png"
    assert shots.capture_element_screenshot("Register", str(out)) is None
    assert shots.shots.paths == [str(out)]
    assert logs[-1] == ("WARNING", "Element 'Register' not found for element screenshot. Taking full screen.")


def test_failed_crop_hands_over_the_full_screenshot(shots, screen_image, monkeypatch, logs, tmp_path):
    monkeypatch.setitem(sys.modules, "PIL.Image", None)
    out = tmp_path / "element.png"
    assert shots.capture_element_screenshot("Help", str(out)) is False
    assert logs[-1][0] == "ERROR" and logs[-1][1].startswith("Failed to crop element screenshot: ")
    monkeypatch.undo()
    with Image.open(out) as full:
        assert full.size == screen_image.size
    assert os.listdir(tmp_path / "tmp") == [] and not os.path.exists(str(out) + ".full.png")


def test_failed_crop_without_any_screenshot_leaves_no_file(shots, tmp_path):
    shots.shots.image = None
    out = tmp_path / "element.png"
    assert shots.capture_element_screenshot("Help", str(out)) is False
    assert not out.exists()


def test_find_by_image_finds_the_centre_of_a_template_cut_from_the_screen(shots, screen_image, logs, tmp_path):
    template = tmp_path / "template.png"
    screen_image.crop((40, 90, 75, 131)).save(template)  # 35 x 41 at (40, 90)
    assert shots.find_by_image(str(template)) == (40 + 17, 90 + 20)
    assert logs[0] == ("INFO", f"Searching for image template: {template}")
    assert logs[-1] == ("INFO", "Image match found at (57, 110) with confidence 1.00")


def test_find_by_image_below_threshold(shots, screen_image, logs, tmp_path):
    template = tmp_path / "template.png"
    screen_image.crop((0, 0, 30, 30)).save(template)
    assert shots.find_by_image(str(template), threshold=1.5) is None
    assert logs[-1] == ("WARNING", "Image match not found. Best confidence: 1.00 (threshold=1.5)")


def test_find_by_image_threshold_equal_to_the_best_score_matches(shots, screen_image, tmp_path):
    import cv2

    template = tmp_path / "template.png"
    screen_image.crop((0, 0, 30, 30)).save(template)
    screen = cv2.cvtColor(np.array(screen_image), cv2.COLOR_RGB2BGR)
    best = cv2.minMaxLoc(cv2.matchTemplate(screen, cv2.imread(str(template)), cv2.TM_CCOEFF_NORMED))[1]
    assert shots.find_by_image(str(template), threshold=best) == (15, 15)
    assert shots.find_by_image(str(template), threshold=np.nextafter(best, 2.0)) is None


@pytest.mark.parametrize(
    "template_size, screenshot, message",
    [
        ((250, 20), True, "Visual automation error: "),  # wider than the screen
        (None, True, "Failed to load images for CV matching."),  # no template file
        ((20, 20), False, "Failed to load images for CV matching."),  # the screenshot failed
    ],
)
def test_find_by_image_failures(shots, logs, tmp_path, temp_dir, template_size, screenshot, message):
    template = tmp_path / "template.png"
    if template_size:
        Image.new("RGB", template_size, (9, 9, 9)).save(template)
    if not screenshot:
        shots.shots.image = None
    assert shots.find_by_image(str(template)) is None
    assert logs[-1][0] == "ERROR" and logs[-1][1].startswith(message)
    assert os.listdir(temp_dir) == []


def test_find_by_image_without_opencv(shots, monkeypatch, logs, tmp_path, temp_dir):
    monkeypatch.setitem(sys.modules, "cv2", None)
    assert shots.find_by_image(str(tmp_path / "template.png")) is None
    assert logs[-1] == ("ERROR", "OpenCV not installed. Visual automation disabled.")
    assert os.listdir(temp_dir) == []


def test_find_by_image_screenshot_goes_to_a_fresh_private_file(shots, screen_image, tmp_path, temp_dir):
    template = tmp_path / "template.png"
    screen_image.crop((0, 0, 30, 30)).save(template)
    shots.find_by_image(str(template))
    shots.find_by_image(str(template))
    first, second = shots.shots.paths
    assert first != second
    assert all(os.path.dirname(p) == str(temp_dir) and os.path.basename(p).startswith("cv_screen_") for p in (first, second))
    assert os.listdir(temp_dir) == []


def test_find_by_image_screenshot_error_reaches_the_caller_and_leaves_no_file(engine, temp_dir):
    def broken(local_path):
        raise FileNotFoundError(2, "No such file or directory", "adb")

    engine.take_screenshot = broken
    with pytest.raises(FileNotFoundError):
        engine.find_by_image("template.png")
    assert os.listdir(temp_dir) == []


@pytest.mark.parametrize(
    "bounds, message",
    [
        ([20, 150, 180], "not enough values to unpack (expected 4, got 3)"),
        ([20, 150, 180, 290, 7], "too many values to unpack (expected 4)"),
    ],
)
def test_crop_of_bounds_that_are_not_four_numbers_hands_over_the_full_screenshot(shots, screen_image, logs, tmp_path,
                                                                                bounds, message):
    shots.get_all_elements = lambda: [{"text": "Help", "content-desc": "", "resource-id": "", "bounds": bounds}]
    out = tmp_path / "element.png"
    assert shots.capture_element_screenshot("Help", str(out)) is False
    assert logs[-1] == ("ERROR", f"Failed to crop element screenshot: {message}")
    with Image.open(out) as full:
        assert full.size == screen_image.size
