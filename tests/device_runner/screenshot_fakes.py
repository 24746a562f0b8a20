"""A scripted screenshot for the operations that work on screenshots."""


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
