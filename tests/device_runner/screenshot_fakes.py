"""Fakes for the operations that work on screenshots: a private temporary folder and a scripted screenshot."""

import tempfile

import pytest


@pytest.fixture
def temp_dir(tmp_path, monkeypatch):
    """The system's temporary folder, private to the test."""
    folder = tmp_path / "tmp"
    folder.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(folder))
    return folder


class ScriptedScreenshots:
    """Stands in for ADBRuntime.take_screenshot: saves `image` (a Pillow image) as PNG at the path asked, as
    the pull would, or nothing when `image` is None (a failed capture); records the paths asked for."""

    def __init__(self, image=None):
        self.image = image
        self.paths = []

    def __call__(self, local_path):
        self.paths.append(local_path)
        if self.image is not None:
            self.image.save(local_path, format="PNG")
