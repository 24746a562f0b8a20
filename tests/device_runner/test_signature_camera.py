"""Signature strokes and the camera buttons, against a scripted adb runner."""

import pytest

SWIPE = ["shell", "input", "swipe"]

PAD = """<hierarchy>
<node text="Pad" resource-id="app:id/pad" class="android.view.View" bounds="[100,1000][500,1200]" />
<node text="Clear" resource-id="app:id/clear" class="android.widget.Button" bounds="[100,1500][300,1600]" />
<node text=" Reset " resource-id="app:id/reset" class="android.widget.Button" bounds="[0,0][200,100]" />
<node text="Clear all" resource-id="app:id/clear_all" class="android.widget.Button" bounds="[0,1700][1080,1900]" />
<node text="Clear Signature" class="android.widget.Button" bounds="[600,1500][800,1600]" />
<node text="Narrow" class="android.view.View" bounds="[0,0][57,60]" />
<node text="Wide" class="android.view.View" bounds="[0,0][572,400]" />
<node text="Bad" class="android.view.View" bounds="[0,0][10,10][20]" />
</hierarchy>"""


def strokes(*points):
    """The four swipe runs for the given (x1, y1, x2, y2) strokes."""
    return [SWIPE + [str(v) for v in p] + ["150"] for p in points]


DEFAULT = strokes((340, 1300, 740, 1300), (740, 1300, 340, 1500), (340, 1500, 740, 1500), (540, 1270, 540, 1530))
INSIDE_PAD = strokes((160, 1050, 440, 1050), (440, 1050, 160, 1150), (160, 1150, 440, 1150), (300, 1035, 300, 1165))
BIG = 5 * 10**19
ABOVE_CLEAR = strokes((0, 1050, 400, 1050), (400, 1050, 0, 1250), (0, 1250, 400, 1250), (200, 1020, 200, 1280))


@pytest.mark.parametrize(
    "target, expected",
    [
        (None, DEFAULT),
        ("", DEFAULT),
        ("Pad", INSIDE_PAD),
        ("app:id/clear", ABOVE_CLEAR),
        ("CLEAR", ABOVE_CLEAR),  # a clear word in any case
        ("bounds=100,1000,500,1200", INSIDE_PAD),
        ("bounds=100, 1500, 300, 1600", strokes(  # a bounds locator is never a clear button
            (130, 1525, 270, 1525), (270, 1525, 130, 1575), (130, 1575, 270, 1575), (200, 1517, 200, 1582))),
        # " Reset " named by its id is a clear button; near the top the centre stays at y 100.
        ("app:id/reset", strokes((-100, 0, 300, 0), (300, 0, -100, 200), (-100, 200, 300, 200), (100, -30, 100, 230))),
        ("Clear Signature", strokes((500, 1050, 900, 1050), (900, 1050, 500, 1250), (500, 1250, 900, 1250),
                                    (700, 1020, 700, 1280))),
        ("Clear all", strokes((340, 1750, 740, 1750), (740, 1750, 340, 1850), (340, 1850, 740, 1850),
                              (540, 1735, 540, 1865))),  # containment is not enough
        ("Narrow", strokes((8, 15, 48, 15), (48, 15, 8, 45), (8, 45, 48, 45), (28, 10, 28, 49))),  # hw 20, hh 15
        ("Wide", strokes((86, 100, 486, 100), (486, 100, 86, 300), (86, 300, 486, 300), (286, 70, 286, 330))),
        ("Nowhere", DEFAULT),
        # Bounds beyond 64 bits: the centre is Python's exact integer.
        ("bounds=0,0,100000000000000000000,400", strokes(
            (BIG - 200, 100, BIG + 200, 100), (BIG + 200, 100, BIG - 200, 300), (BIG - 200, 300, BIG + 200, 300),
            (BIG, 70, BIG, 330))),
    ],
)
def test_signature_strokes(engine, target, expected):
    engine.adb.xml = PAD
    assert engine.draw_signature(target) is True
    assert engine.adb.commands == expected


def test_signature_log_lines(engine, logs):
    engine.adb.xml = PAD
    engine.draw_signature("Pad")
    messages = [(level, m) for level, m in logs if "Drawing" in m or "Target" in m or "Starting" in m]
    assert messages == [
        ("INFO", "Drawing signature relative to target: Pad"),
        ("DEBUG", "Target 'Pad' found with bounds (100, 1000, 500, 1200). Drawing INSIDE element boundary at "
                  "center (300, 1100) with hw=140, hh=50"),
        ("DEBUG", "Starting signature gesture at (300, 1100) with stroke width=280, height=100"),
    ]
    logs.clear()
    engine.draw_signature("Clear")
    assert ("DEBUG", "Target 'Clear' identified as clear button at (100, 1500, 300, 1600). Drawing at offset "
                     "center (200, 1150)") in logs
    logs.clear()
    engine.draw_signature()
    assert logs[0] == ("INFO", "Drawing signature relative to current screen")


def test_signature_around_a_point_known_only_to_the_coordinate_cache(engine, logs):
    engine.adb.xml = PAD
    engine.get_screen_hierarchy()
    engine._known_coords["Sign here"] = (540, 1200)
    engine.draw_signature("Sign here")
    assert engine.adb.commands[0] == SWIPE + ["340", "1100", "740", "1100", "150"]
    assert ("DEBUG", "Target 'Sign here' found at (540, 1200). Drawing at center (540, 1200)") in logs


@pytest.mark.parametrize(
    "target, message",
    [
        ("Bad", "too many values to unpack (expected 4)"),
        ("bounds=1,2,3", "not enough values to unpack (expected 4, got 3)"),
    ],
)
def test_signature_with_other_than_four_bounds_numbers_raises_before_drawing(engine, target, message):
    engine.adb.xml = PAD
    with pytest.raises(ValueError) as raised:
        engine.draw_signature(target)
    assert str(raised.value) == message
    assert engine.adb.commands == []


def test_signature_on_an_unreadable_dump_draws_at_the_default_place(engine, logs):
    engine.adb.xml = "<hierarchy><node"
    assert engine.draw_signature("Pad") is True
    assert engine.adb.commands == DEFAULT
    assert any(level == "DEBUG" and m.startswith("XML hierarchy parse error during signature target check: ")
               for level, m in logs)


CAMERA = """<hierarchy>
<node text="" content-desc="Take picture" class="android.widget.ImageButton" clickable="true"
 bounds="[440,1800][640,2000]" />
<node text="Switch camera" class="android.widget.ImageButton" clickable="true" bounds="[800,1800][1000,2000]" />
</hierarchy>"""
REVIEW = """<hierarchy>
<node text="Retake" class="android.widget.Button" clickable="true" bounds="[0,1800][500,2000]" />
<node text="Done" class="android.widget.Button" clickable="true" bounds="[580,1800][1080,2000]" />
</hierarchy>"""
TAP = ["shell", "input", "tap"]
PICTURES = "shell ls /sdcard/DCIM/Camera /sdcard/Pictures"


@pytest.fixture
def camera(engine):
    """A camera app: the shutter leads to a review screen with a Done button, which saves the picture."""
    engine.adb.xml = CAMERA
    engine.adb.answers[PICTURES] = "IMG_0001.jpg\n"

    def on_command(args):
        if args == TAP + ["540", "1900"]:
            engine.adb.xml = REVIEW
        if args == TAP + ["830", "1900"]:
            engine.adb.answers[PICTURES] = "IMG_0001.jpg\nIMG_0002.jpg\n"

    engine.adb.on_command = on_command
    return engine


def test_capture_photo_presses_shutter_then_confirms(camera, fake_clock, logs):
    assert camera.capture_photo() is True
    assert [c for c in camera.adb.commands if c[:3] == TAP] == [TAP + ["540", "1900"], TAP + ["830", "1900"]]
    assert 2.0 in fake_clock.sleeps
    assert ("INFO", "Shutter triggered via: Take picture") in logs
    assert logs[-1] == ("INFO", "Photo confirmed via: Done")


def test_capture_photo_without_camera_taps_the_centre_and_answers_false(engine, fake_clock, logs):
    engine.adb.xml = "<hierarchy><node text='Home' bounds='[0,0][10,10]' /></hierarchy>"
    engine.adb.answers[PICTURES] = "IMG_0001.jpg\n"
    assert engine.capture_photo() is False
    assert [c for c in engine.adb.commands if c[:3] == TAP] == [TAP + ["540", "1100"]]
    assert not any(c[:3] == SWIPE for c in engine.adb.commands)  # one pass per candidate, no scrolling
    assert ("WARNING", "No shutter button detected. Tapping center as fallback.") in logs
    assert logs[-2:] == [
        ("WARNING", "Photo captured but confirmation button not found. Manual intervention might be needed."),
        ("WARNING", "No new picture in /sdcard/DCIM/Camera or /sdcard/Pictures: no photo was taken.")]
    assert 2.0 in fake_clock.sleeps


def test_switch_camera(camera, fake_clock, logs):
    assert camera.switch_camera() is True
    assert [c for c in camera.adb.commands if c[:3] == TAP] == [TAP + ["900", "1900"]]
    assert ("INFO", "Camera switched via: Switch camera") in logs
    assert fake_clock.sleeps[-1] == 2.0


def test_switch_camera_without_button(engine, logs):
    engine.adb.xml = REVIEW
    assert engine.switch_camera() is False
    assert not any(c[:3] == TAP for c in engine.adb.commands)
    assert logs[-1] == ("WARNING", "Camera switch button not found.")


def test_signature_when_the_dump_cannot_be_read_uses_the_coordinate_lookup(engine, logs):
    def no_dump(force_refresh=False):
        raise FileNotFoundError(2, "No such file or directory", "adb")

    engine.get_screen_hierarchy = no_dump
    engine.find_coordinates = lambda target_text: [540, 1200]
    assert engine.draw_signature("Sign here") is True
    assert engine.adb.commands[0] == SWIPE + ["340", "1100", "740", "1100", "150"]
    assert ("DEBUG", "XML hierarchy parse error during signature target check: [Errno 2] No such file or "
                     "directory: 'adb'") in logs
    assert ("DEBUG", "Target 'Sign here' found at [540, 1200]. Drawing at center (540, 1200)") in logs


@pytest.mark.parametrize("screen, taken", [("camera", True), ("home", False)])
def test_capture_photo_on_the_phone_is_true_only_for_a_new_picture(phone, sim, screen, taken):
    sim.device().go_to(screen)
    before = {path for path in sim.device().files if path.startswith("/sdcard/DCIM/")}
    assert phone.capture_photo() is taken
    after = {path for path in sim.device().files if path.startswith("/sdcard/DCIM/")}
    assert bool(after - before) is taken
