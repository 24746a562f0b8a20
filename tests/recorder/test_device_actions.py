"""Device-wide recorder actions without a display: the swipe pad and its geometry, device keys, the screenshot
step, app selection and closing, location, inspection and the image-template click. Each is checked for its
recorded line, its device calls (through a recording Mobile) and its refusals."""

import ast
import os
import types

import pytest
from PIL import Image

import orvanta.recorder as recorder_module
from action_fakes import Acting, FakeDialogs, FakeList, FakeRoot, RecordingMobile

NOW = 1_700_000_000


class Device(Acting):
    """Acting, with the global steps recorded beside the others as ("global", line)."""

    def __init__(self, window, dialogs):
        super().__init__(window, dialogs)
        window.append_global_recorded_step = lambda line: self.lines.append(("global", line))


@pytest.fixture
def device(make_window, monkeypatch, fake_clock):
    fake_clock.now = NOW
    monkeypatch.setattr("time.time", lambda: NOW + 0.75)
    window = make_window()
    window.mobile = RecordingMobile()
    window.root = FakeRoot()
    window.list_elements = FakeList()
    window.list_locators = FakeList()
    dialogs = FakeDialogs()
    monkeypatch.setattr(recorder_module, "simpledialog", dialogs)
    monkeypatch.setattr(recorder_module, "messagebox", dialogs)
    return Device(window, dialogs)


def ex():
    return ("execute", (), {})


def small_png(device, width, height):
    Image.new("RGB", (width, height)).save(device.window.screenshot_path, "PNG")


# screenshot size (None: no file, "junk": unreadable), direction, recorded line
SWIPES = [
    (None, "up", "mobile.swipe(540, 1382, 540, 614, 280)"),
    (None, "down", "mobile.swipe(540, 614, 540, 1382, 280)"),
    (None, "left", "mobile.swipe(810, 960, 270, 960, 280)"),
    (None, "right", "mobile.swipe(270, 960, 810, 960, 280)"),
    ("junk", "up", "mobile.swipe(540, 1382, 540, 614, 280)"),
    ((720, 1600), "up", "mobile.swipe(360, 1152, 360, 512, 280)"),
    ((1080, 2400), "left", "mobile.swipe(810, 1200, 270, 1200, 280)"),
    ((1081, 1919), "right", "mobile.swipe(270, 959, 810, 959, 280)"),
]


@pytest.mark.parametrize("size, direction, line", SWIPES)
def test_pad_swipe_is_sized_from_the_latest_screenshot(device, size, direction, line):
    if size == "junk":
        with open(device.window.screenshot_path, "wb") as file:
            file.write(b"not a picture")
    elif size:
        small_png(device, *size)
    device.window._on_remote_pad_action(direction)
    assert device.lines == [line]
    device.finish()
    numbers = tuple(int(n) for n in line[len("mobile.swipe("):-1].split(", "))
    assert device.device_calls() == [("swipe", numbers, {}), ex()]


@pytest.mark.parametrize("direction", ["UP", "", "centre", None])
def test_unsupported_swipe_direction_raises_before_anything_runs(device, direction):
    with pytest.raises(ValueError, match=f"^Unsupported remote swipe direction: {direction}$"):
        device.window.action_remote_swipe(direction)
    assert device.lines == [] and device.device_calls() == [] and not getattr(device.window, "_refreshing", False)


def test_pad_centre_opens_the_screen_choice_or_unlocks_and_records_no_swipe(device):
    seen = []
    device.window.action_get_screen = lambda: seen.append("get_screen")
    device.window.unlock_screen = lambda: seen.append("unlock")
    device.window._on_remote_pad_action("get_screen")
    device.window._on_remote_pad_action("unlock")
    assert seen == ["get_screen", "unlock"] and device.lines == [] and device.device_calls() == []


# action, prompt answers, recorded line, device calls
KEYS = [
    ("action_back", [], "mobile.press_back()", [("press_back", (), {})]),
    ("action_enter", [], 'mobile.press_key("Enter")', [("press_key", ("Enter",), {})]),
    ("action_open_notifications", [], "mobile.open_notifications()", [("open_notifications", (), {})]),
    ("action_hide_keyboard", [], "mobile.hide_keyboard()", [("hide_keyboard", (), {})]),
    ("action_swipe_up", [], "mobile.swipe(540, 1382, 540, 614, 280)", [("swipe", (540, 1382, 540, 614, 280), {})]),
    ("action_scroll_to_text", ["Welcome back"], 'mobile.scroll_to_text("Welcome back")',
     [("scroll_to_text", ("Welcome back",), {})]),
    ("action_scroll_to_text", ["  padded "], 'mobile.scroll_to_text("  padded ")', [("scroll_to_text", ("  padded ",), {})]),
    ("action_scroll_to_text", ['Say "hi"\\'], 'mobile.scroll_to_text("Say \\"hi\\"\\\\")',
     [("scroll_to_text", ('Say "hi"\\',), {})]),
]


@pytest.mark.parametrize("action, answers, line, calls", KEYS)
def test_device_keys_record_their_line_and_press_on_the_device(device, action, answers, line, calls):
    device.dialogs.answers = list(answers)
    getattr(device.window, action)()
    assert device.lines == [line]
    assert ast.literal_eval(ast.parse(line, mode="eval").body.args[0]) if "scroll" in line else True
    device.finish()
    assert device.device_calls() == calls + [ex()]


@pytest.mark.parametrize("answer", [None, ""])
def test_scroll_to_text_cancelled_or_empty_does_nothing(device, answer):
    device.dialogs.answers = [answer]
    device.window.action_scroll_to_text()
    assert device.dialogs.shown == [("askstring", "Scroll to Text", "Enter text to scroll to:", None)]
    assert device.lines == [] and device.device_calls() == [] and device.root.posted == []


# answer, screenshot name
SCREENSHOT_NAMES = [
    (f"screen_{NOW}", f"screen_{NOW}"),
    ("Login screen (1)", "Login_screen_1"),
    ("   ", f"screen_{NOW}"),
    ("", f"screen_{NOW}"),
    ("...", f"screen_{NOW}"),
    ("__x__", "x"),
    ("build-2.0_final", "build-2.0_final"),
    ("héllo wörld", "h_llo_w_rld"),
    ("shot.png", "shot.png"),
    ("../../etc/passwd", "etc_passwd"),
    ("a\\b/c", "a_b_c"),
    ('x"); import os; ("', "x_import_os"),
]


@pytest.mark.parametrize("answer, name", SCREENSHOT_NAMES)
def test_screenshot_step_records_the_expected_path_and_the_call(device, answer, name):
    device.dialogs.answers = [answer]
    device.window.action_take_screenshot_path()
    assert device.dialogs.shown == [("askstring", "Screenshot Path", "Screenshot name:", f"screen_{NOW}")]
    assert device.lines == [f'screenshot_path = r".orvanta/screenshots/{name}.png"', f'mobile.screenshot("{name}")']
    for line in device.lines:
        ast.parse(line)
    device.finish()
    assert device.device_calls() == [("screenshot", (name,), {}), ex()]


def test_screenshot_step_cancelled_does_nothing(device):
    device.dialogs.answers = [None]
    device.window.action_take_screenshot_path()
    assert device.lines == [] and device.device_calls() == [] and device.root.posted == []


def engine_with_app(device, info):
    def current_app():
        device.mobile.events.append("app_info")
        if isinstance(info, Exception):
            raise info
        return info

    device.mobile._executor.adb.get_current_app_info = current_app


# configuration, foreground app info (or an error it raises), proposed package, device queried
DEFAULT_PACKAGES = [
    (types.SimpleNamespace(devices=[types.SimpleNamespace(app_package="com.sample.notes")]),
     {"package": "com.fg"}, "com.sample.notes", False),
    (types.SimpleNamespace(devices=[types.SimpleNamespace(app_package="")]), {"package": "com.fg"}, "com.fg", True),
    (types.SimpleNamespace(devices=[types.SimpleNamespace()]), {"package": "com.fg"}, "com.fg", True),
    (types.SimpleNamespace(devices=[]), {"package": "com.fg"}, "com.fg", True),
    (types.SimpleNamespace(), {"package": "com.fg"}, "com.fg", True),
    (types.SimpleNamespace(devices=[]), {"package": "unknown", "activity": "unknown"}, "com.android.settings", True),
    (types.SimpleNamespace(devices=[]), OSError("adb gone"), "com.android.settings", True),
    (types.SimpleNamespace(devices=[]), None, "com.android.settings", True),
    (types.SimpleNamespace(devices=[]), {}, "com.android.settings", True),
]


@pytest.mark.parametrize("config, info, package, queried", DEFAULT_PACKAGES)
@pytest.mark.parametrize("action, title, prompt, operation", [
    ("action_select_app", "Select App", "Enter Android package name:", "launch_app"),
    ("action_kill_app", "Kill App", "Enter Android package name to force stop:", "close_app"),
])
def test_app_prompts_propose_the_default_package_and_record_a_global_step(device, config, info, package, queried,
                                                                         action, title, prompt, operation):
    device.mobile._executor.config = config
    engine_with_app(device, info)
    device.dialogs.answers = ["  com.sample.notes \n"]
    getattr(device.window, action)()
    assert device.dialogs.shown == [("askstring", title, prompt, package)]
    assert ("app_info" in device.mobile.events) == queried
    assert device.lines == [("global", f'mobile.{operation}("com.sample.notes")')]
    device.finish()
    assert device.device_calls() == [(operation, ("com.sample.notes",), {}), ex()]


@pytest.mark.parametrize("answer", [None, "", "   "])
def test_app_prompt_cancelled_or_blank_does_nothing(device, answer):
    engine_with_app(device, {"package": "com.fg"})
    device.dialogs.answers = [answer]
    device.window.action_select_app()
    assert device.lines == [] and device.device_calls() == [] and device.root.posted == []


def test_refused_presses_record_nothing_and_say_busy(device):
    device.window._refreshing = True
    small_png(device, 100, 100)
    device.window.selected_element = {"text": "OK", "bounds": [10, 10, 20, 20]}
    engine_with_app(device, {"package": "com.fg"})
    device.dialogs.answers = ["Welcome", "shot", "com.fg", "1, 2"]
    for action in ("action_back", "action_enter", "action_open_notifications", "action_hide_keyboard",
                   "action_swipe_up", "action_scroll_to_text", "action_take_screenshot_path",
                   "action_select_app", "action_location", "action_inspect", "action_find_click_image"):
        getattr(device.window, action)()
    device.window.action_remote_swipe("left")
    assert device.lines == [] and device.device_calls() == [] and device.root.posted == []
    assert len(device.console) == 12 and all(is_error and text.startswith("Busy:") for text, is_error in device.console)
    assert not os.path.exists(".orvanta/image_buttons")


# answer, recorded line (None: refused) or the error text after "Error: "
LOCATIONS = [
    ("37.7749, -122.4194", "mobile.set_location(37.7749, -122.4194)"),
    ("10,20", "mobile.set_location(10.0, 20.0)"),
    (" 37.77490 ,  0.00001 ", "mobile.set_location(37.7749, 1e-05)"),
    ("-90, 180", "mobile.set_location(-90.0, 180.0)"),
    ("90.0, -180", "mobile.set_location(90.0, -180.0)"),
    ("95, 200", "!latitude must be between -90 and 90, got 95.0"),
    ("-90.5, 0", "!latitude must be between -90 and 90, got -90.5"),
    ("0, 180.01", "!longitude must be between -180 and 180, got 180.01"),
    ("1e3, -200", "!latitude must be between -90 and 90, got 1000.0"),
    ("1, 2, 3", "!Must have exactly 2 parts: latitude and longitude"),
    ("1", "!Must have exactly 2 parts: latitude and longitude"),
    ("1, 2, north", "!could not convert string to float: 'north'"),
    ("1 2", "!could not convert string to float: '1 2'"),
    ("   ", "!could not convert string to float: ''"),
    ("nan, 2", "!not a finite number: 'nan'"),
    ("1, -inf", "!not a finite number: '-inf'"),
]


@pytest.mark.parametrize("answer, outcome", LOCATIONS)
def test_location_records_floats_or_refuses_the_answer(device, answer, outcome):
    device.dialogs.answers = [answer]
    device.window.action_location()
    prompt = "Enter coordinates as 'latitude, longitude'\n(e.g., 37.7749, -122.4194):"
    assert device.dialogs.shown[0] == ("askstring", "Set Location", prompt, None)
    if outcome.startswith("!"):
        assert device.dialogs.shown[1:] == [("showerror", "Invalid Format",
                                             "Please enter valid numeric latitude and longitude coordinates separated "
                                             "by a comma.\nError: " + outcome[1:])]
        assert device.lines == [] and device.device_calls() == [] and device.root.posted == []
        return
    assert device.lines == [outcome]
    device.finish()
    lat, lon = ast.literal_eval(outcome[len("mobile.set_location"):])
    assert device.device_calls() == [("set_location", (lat, lon), {}), ex()]


@pytest.mark.parametrize("answer", [None, ""])
def test_location_cancelled_or_empty_does_nothing(device, answer):
    device.dialogs.answers = [answer]
    device.window.action_location()
    assert len(device.dialogs.shown) == 1 and device.lines == [] and device.root.posted == []


INSPECTED = [
    {"class": "android.widget.TextView", "text": "Hello", "content-desc": "", "resource-id": "com.example:id/title",
     "bounds": [0, 100, 1080, 200]},
    {"class": "", "text": "", "content-desc": "", "resource-id": "", "bounds": [1, 2, 3, 4]},
    {"class": "android.widget.ImageButton", "text": "it's", "content-desc": "Menu", "resource-id": "menu",
     "bounds": (5, 6, 7, 8)},
    {"class": "View"},
]


def test_inspection_lists_every_element_then_records_the_step(device):
    device.mobile._executor.adb.get_all_elements = lambda: INSPECTED
    device.window.action_inspect()
    device.finish()
    assert [text for text, _ in device.console] == [
        "--- Screen Inspect Results ---\n",
        "[TextView] text='Hello', id='title', bounds=(0, 100, 1080, 200)\n",
        "[] bounds=(1, 2, 3, 4)\n",
        "[ImageButton] text='it's', desc='Menu', id='menu', bounds=(5, 6, 7, 8)\n",
        "[View] bounds=\n",
        "-" * 30 + "\n",
    ]
    assert device.lines == ["mobile.inspect()"]


def test_inspection_of_an_empty_screen_and_a_failed_read(device):
    device.mobile._executor.adb.get_all_elements = lambda: []
    device.window.action_inspect()
    device.finish()
    assert device.console == [("--- Screen Inspect Results ---\n", False), ("-" * 30 + "\n", False)]
    assert device.lines == ["mobile.inspect()"]

    def broken():
        raise OSError("dump failed")

    device.console.clear()
    device.lines.clear()
    device.mobile._executor.adb.get_all_elements = broken
    device.window.action_inspect()
    device.finish()
    assert device.console == [("Inspect failed: dump failed\n", True)] and device.lines == []


class PictureEngine:
    """take_screenshot writes a picture of the given size (None: writes nothing; an error: raises it)."""

    def __init__(self, size=(200, 300)):
        self.size = size
        self.count = 0

    def take_screenshot(self, path):
        self.count += 1
        if isinstance(self.size, Exception):
            raise self.size
        if self.size:
            image = Image.new("RGB", self.size)
            for x in range(0, self.size[0], 10):
                image.putpixel((x, 0), (255, 0, 0))
            image.save(path, "PNG")

    def invalidate_hierarchy_cache(self):
        pass

    def get_all_elements(self):
        return []


@pytest.fixture
def image_click(device):
    device.mobile._executor.adb = PictureEngine()
    return device


def template(name):
    return os.path.join(os.getcwd(), ".orvanta", "image_buttons", name + ".png")


# element, name answer, threshold answer, template name, recorded threshold, crop box
IMAGE_CLICKS = [
    ({"text": "Sign in", "bounds": [10, 20, 50, 40]}, None, "0.95", f"Sign_in_{NOW}", "0.95", (7, 17, 53, 43)),
    ({"text": "", "content-desc": "", "resource-id": "com.app:id/btn_go", "bounds": [0, 0, 200, 300]},
     None, "1", f"btn_go_{NOW}", "1.0", (0, 0, 200, 300)),
    ({"text": "✓✓", "bounds": [100, 100, 100, 100]}, None, "abc", f"image_button_{NOW}", "0.8", (97, 97, 103, 103)),
    ({"text": "Sign in", "bounds": [10, 20, 50, 40]}, "", " 0.5 ", "Sign_in", "0.5", (7, 17, 53, 43)),
    ({"text": "OK", "bounds": [10, 20, 50, 40]}, "my icon!", "nan", "my_icon", "0.8", (7, 17, 53, 43)),
    ({"text": "OK", "bounds": [10, 20, 50, 40]}, "._!!_.", "inf", f"image_button_{NOW}", "0.8", (7, 17, 53, 43)),
    ({"text": "OK", "bounds": ["190", "290", "250", "350"]}, "edge", "0.8", "edge", "0.8", (187, 287, 200, 300)),
]


@pytest.mark.parametrize("element, name, threshold, saved, recorded, box", IMAGE_CLICKS)
def test_image_click_saves_the_crop_clicks_it_and_records_it(image_click, element, name, threshold, saved,
                                                            recorded, box):
    device = image_click
    device.window.selected_element = element
    proposal = saved if name is None else None
    device.dialogs.answers = [proposal if name is None else name, threshold]
    device.window.action_find_click_image()
    shown = device.dialogs.shown
    assert shown[1] == ("askstring", "Find Click Image", "Match threshold:", "0.8")
    if name is None:
        assert shown[0] == ("askstring", "Find Click Image", "Template image name:", saved)
    path = template(saved)
    relative = f".orvanta/image_buttons/{saved}.png"
    assert device.lines == [f'mobile.find_by_image_click(r"{relative}", threshold={recorded})']
    assert device.console == [(f"Saved image template: {relative}\n", False)]
    assert device.window.selected_element is None
    device.finish()
    assert device.mobile.calls == [("find_by_image_click", (path, float(recorded)), {}), ex()]
    # every capture of the engine gives the same picture: the crop is its box
    with Image.open(path) as crop, Image.open(device.window.screenshot_path) as picture:
        assert crop.size == (box[2] - box[0], box[3] - box[1])
        assert crop.convert("RGB").tobytes() == picture.crop(box).convert("RGB").tobytes()


def test_image_click_always_crops_a_fresh_screenshot(image_click):
    device = image_click
    small_png(device, 50, 50)  # an older picture: never cropped
    device.window.selected_element = {"text": "OK", "bounds": [100, 200, 150, 250]}
    device.dialogs.answers = ["fresh", "0.8"]
    device.window.action_find_click_image()
    with Image.open(template("fresh")) as crop:
        assert crop.size == (56, 56)  # the 50 by 50 picture would give nothing to crop
    device.finish()


def test_image_click_twice_with_one_name_overwrites(image_click):
    device = image_click
    for bounds in ([10, 10, 20, 20], [10, 10, 40, 40]):
        device.window.selected_element = {"text": "OK", "bounds": bounds}
        device.window._refreshing = False
        device.dialogs.answers = ["same", "0.8"]
        device.window.action_find_click_image()
        device.finish()
    with Image.open(template("same")) as crop:
        assert crop.size == (36, 36)


# selection, engine picture (or error), answers, boxes shown, template folder made
IMAGE_CLICK_FAILURES = [
    (None, (200, 300), [], [("showwarning", "Find Click Image",
                             "Select a button/icon on the phone screenshot first, then click Image Click.")], False),
    ({}, (200, 300), [], [("showwarning", "Find Click Image",
                           "Select a button/icon on the phone screenshot first, then click Image Click.")], False),
    ({"text": "OK", "bounds": [1, 1, 5, 5]}, OSError("no adb"), [],
     [("showerror", "Find Click Image", "Could not capture screenshot:\n\nno adb")], False),
    ({"text": "OK", "bounds": [1, 1, 5, 5]}, None, [],
     [("showerror", "Find Click Image", "Could not capture screenshot:\n\nthe device gave no screenshot")], False),
    ({"text": "OK", "bounds": [1, 1, 5, 5]}, (200, 300), [None], [], False),
    ({"text": "OK", "bounds": [1, 1, 5, 5]}, (200, 300), ["x", None], [], False),
    ({"text": "OK", "bounds": [203, 0, 300, 10]}, (200, 300), ["x", "0.8"],
     [("showerror", "Find Click Image", "Could not save image template:\n\nInvalid selected bounds: (203, 0, 300, 10)")],
     True),
    ({"text": "OK", "bounds": [0, 303, 10, 400]}, (200, 300), ["x", "0.8"],
     [("showerror", "Find Click Image", "Could not save image template:\n\nInvalid selected bounds: (0, 303, 10, 400)")],
     True),
    ({"text": "OK"}, (200, 300), ["x", "0.8"], [("showerror", "Find Click Image", "Could not save image template:\n\n'bounds'")],
     True),
    ({"text": "OK", "bounds": [1, 2, 3]}, (200, 300), ["x", "0.8"],
     [("showerror", "Find Click Image", "Could not save image template:\n\nbounds must be four numbers, got [1, 2, 3]")],
     True),
]


@pytest.mark.parametrize("element, picture, answers, boxes, folder", IMAGE_CLICK_FAILURES)
def test_image_click_failures_stop_before_anything_is_clicked_or_recorded(image_click, element, picture, answers,
                                                                         boxes, folder):
    device = image_click
    device.mobile._executor.adb.size = picture
    device.window.selected_element = element
    device.dialogs.answers = list(answers)
    device.window.action_find_click_image()
    assert [box for box in device.dialogs.shown if box[0] != "askstring"] == boxes
    assert device.lines == [] and device.mobile.calls == [] and device.root.posted == []
    assert os.path.isdir(".orvanta/image_buttons") == folder
    assert not os.path.exists(template("x"))
