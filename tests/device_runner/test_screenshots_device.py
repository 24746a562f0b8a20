"""Screenshots, element crops, image search and visual attributes end to end on the simulated phone."""

import io
import os

import numpy as np
import pytest
from PIL import Image

LOGIN_BUTTON = "com.orvanta.sample:id/login_button"


def pixels(png):
    with Image.open(io.BytesIO(png) if isinstance(png, bytes) else png) as image:
        return np.array(image)


def test_pulled_screenshot_is_the_phones_screen(phone, sim, tmp_path):
    shot = tmp_path / "screen.png"
    phone.take_screenshot(str(shot))
    assert shot.read_bytes() == sim.device().screenshot_png()
    assert sim.journal_commands()[-1] == "screencap -p /sdcard/screen.png"


def test_failed_capture_does_not_hand_out_the_previous_screenshot(phone, sim, tmp_path, monkeypatch):
    phone.take_screenshot(str(tmp_path / "first.png"))  # leaves /sdcard/screen.png on the phone
    monkeypatch.setattr(sim.device(), "check_writable", lambda path: "No space left on device")
    phone.take_screenshot(str(tmp_path / "second.png"))
    assert not (tmp_path / "second.png").exists()


@pytest.mark.parametrize("fault, name, logged", [
    ("screencap", "shot.png", "could not be taken: Capturing failed."),
    ("folder", "missing/shot.png", "could not be saved: adb: error: cannot create file/directory"),
], ids=["capture fails", "local folder missing"])
def test_a_screenshot_that_could_not_be_taken_says_so(phone, sim, tmp_path, logs, fault, name, logged):
    sim.faults.screencap_fails = fault == "screencap"
    path = str(tmp_path / name)
    assert phone.take_screenshot(path) is None
    assert not os.path.exists(path)
    errors = [message for level, message in logs if level == "ERROR"]
    assert len(errors) == 1 and errors[0].startswith(f"Screenshot '{path}' {logged}")


def test_element_crop_is_exactly_the_elements_bounds(phone, sim, tmp_path):
    out = tmp_path / "login.png"
    assert phone.capture_element_screenshot(LOGIN_BUTTON, str(out)) is True
    x1, y1, x2, y2 = next(el["bounds"] for el in phone.get_all_elements() if el["resource-id"] == LOGIN_BUTTON)
    crop = pixels(out)
    assert crop.shape[:2] == (y2 - y1, x2 - x1)
    assert np.array_equal(crop, pixels(sim.device().screenshot_png())[y1:y2, x1:x2])
    assert not os.path.exists(str(out) + ".full.png")


def test_find_by_image_finds_the_centre_of_a_template_cut_from_the_screen(phone, sim, tmp_path, temp_dir):
    logo = next(el for el in phone.get_all_elements() if el["content-desc"] == "Orvanta logo")
    template = tmp_path / "logo.png"
    Image.open(io.BytesIO(sim.device().screenshot_png())).crop(tuple(logo["bounds"])).save(template)
    assert phone.find_by_image(str(template)) == logo["center"]
    assert os.listdir(temp_dir) == []


@pytest.mark.parametrize(
    "size, message",
    [
        ((1200, 100), "Visual automation error: "),
        (None, "Failed to load images for CV matching."),
    ],
)
def test_find_by_image_errors(phone, logs, tmp_path, temp_dir, size, message):
    template = tmp_path / "template.png"
    if size:
        Image.new("RGB", size, (200, 10, 10)).save(template)
    assert phone.find_by_image(str(template)) is None
    assert logs[-1][0] == "ERROR" and logs[-1][1].startswith(message)
    assert os.listdir(temp_dir) == []


def test_visual_attributes_of_a_phone_element_equal_numpy(phone, sim, temp_dir):
    el = phone.get_element_attributes("Login")
    x1, y1, x2, y2 = el["bounds"]
    screen = pixels(sim.device().screenshot_png())
    region = screen[y1:y2, x1:x2]
    r, g, b = (int(m) for m in region.mean(axis=(0, 1))[:3])
    assert el["avg_rgb"] == (r, g, b) and el["avg_color"] == f"#{r:02x}{g:02x}{b:02x}"
    assert el["variance"] == pytest.approx(float(np.var(region)), rel=1e-12)
    assert (el["screen_w"], el["screen_h"]) == (screen.shape[1], screen.shape[0])
    assert (el["rel_cx"], el["rel_cy"]) == ((x1 + x2) / 2 / screen.shape[1], (y1 + y2) / 2 / screen.shape[0])
    assert os.listdir(temp_dir) == []
