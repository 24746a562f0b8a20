import base64
import io

import pytest
from PIL import Image


def png_bytes(image):
    buffer = io.BytesIO()
    image.save(buffer, format="PNG")
    return buffer.getvalue()


class ScreenDriver:
    """A driver whose screen is `screen` (a Pillow image, or raw Base64 text to hand out as it is)."""

    def __init__(self, screen):
        self.screen = screen
        self.captures = 0

    def get_screenshot_as_base64(self):
        self.captures += 1
        if isinstance(self.screen, str):
            return self.screen
        return base64.b64encode(png_bytes(self.screen)).decode("ascii")


@pytest.fixture
def make_image(tmp_path):
    """make_image(name, size=(10, 10), colour=(10, 20, 31), mode="RGB", pixels={}) saves a PNG and returns its path."""

    def make(name, size=(10, 10), colour=(10, 20, 31), mode="RGB", pixels=None):
        image = Image.new(mode, size, colour)
        for position, value in (pixels or {}).items():
            image.putpixel(position, value)
        path = tmp_path / name
        image.save(path)
        return path

    return make


@pytest.fixture
def visual_log(helper_log):
    """(level name, message) of the orvanta.visual records of the test."""
    return helper_log("orvanta.visual")


@pytest.fixture
def screen_driver():
    return ScreenDriver(Image.new("RGB", (10, 10), (200, 200, 200)))
