"""Element lists and pictures for the inspector suites: the engine's element dictionaries, built by hand."""

import numpy as np
from PIL import Image


def element(cls, bounds, text="", desc="", rid="", clickable=False, checked=False, enabled=True):
    x1, y1, x2, y2 = bounds
    return {"text": text, "content-desc": desc, "resource-id": rid, "class": cls, "bounds": [x1, y1, x2, y2],
            "center": [(x1 + x2) // 2, (y1 + y2) // 2], "clickable": clickable, "checked": checked,
            "focused": False, "enabled": enabled}


class Screen:
    """One screen of a 1080 x 2400 phone, in dump order:

    root FrameLayout (0, 0)-(1080, 2000)
      menu LinearLayout "Menu"            : ok Button "OK", cancel Button "Cancel", help TextView "Help",
                                            more ImageButton "More" (four equal cells in a row)
      form LinearLayout (no values)       : login EditText id com.example:id/login, note TextView 'say "hi"' + LF + "now"
    """

    def __init__(self):
        self.root = element("android.widget.FrameLayout", (0, 0, 1080, 2000))
        self.menu = element("android.widget.LinearLayout", (0, 200, 1080, 400), desc="Menu")
        self.ok = element("android.widget.Button", (0, 200, 270, 400), text="OK", clickable=True)
        self.cancel = element("android.widget.Button", (270, 200, 540, 400), text="Cancel", clickable=True)
        self.help = element("android.widget.TextView", (540, 200, 810, 400), text="Help")
        self.more = element("android.widget.ImageButton", (810, 200, 1080, 400), desc="More", clickable=True)
        self.form = element("android.widget.LinearLayout", (0, 500, 1080, 900))
        self.login = element("android.widget.EditText", (100, 600, 900, 700), rid="com.example:id/login")
        self.note = element("android.widget.TextView", (100, 750, 900, 850), text='say "hi"\nnow')
        self.elements = [self.root, self.menu, self.ok, self.cancel, self.help, self.more, self.form, self.login,
                         self.note]


def write_picture(path, size=(1080, 2400), seed=7, mode="RGB"):
    """A PNG of `size` whose bands of 100 rows alternate between a flat colour and noise."""
    width, height = size
    channels = len(mode)
    pixels = np.full((height, width, channels), 90, dtype=np.uint8)
    pixels[..., 0] = 30
    noise = np.random.default_rng(seed).integers(0, 256, (height, width, channels), dtype=np.uint8)
    bands = (np.arange(height) // 100) % 2 == 1
    pixels[bands] = noise[bands]
    Image.fromarray(pixels if channels > 1 else pixels[..., 0], mode).save(path)
    return path
