"""Queries that read the element list match on the parsed dump and make a dictionary only for what they
return. They must answer exactly as they do over the dictionaries of get_all_elements (the road they take
when get_all_elements is replaced), and a replaced get_all_elements must still change them."""

import pytest

from engine_fakes import FakeAdb, screen
from orvanta.runtime.device_runner import ADBRuntime

B = "bounds"
SCREENS = {
    "form": screen(
        {"text": "Agree to terms", "resource-id": "app:id/terms", "class": "android.widget.CheckBox",
         "checked": "false", B: "[0,100][1080,200]"},
        {"text": "Agree", "resource-id": "app:id/agree", "class": "android.widget.CheckBox", "checked": "true",
         B: "[0,200][1080,300]"},
        {"text": "  Save  ", "resource-id": "app:id/save", "class": "android.widget.Button", "clickable": "true",
         "focused": "true", B: "[0,300][540,400]"},
        {"text": "save", "resource-id": "app:id/save_copy", "class": "android.widget.Button",
         B: "[540,300][1080,400]"},
        {"content-desc": "Menu", "class": "android.widget.ImageButton"},
        {"text": "Loading…", "class": "android.widget.ProgressBar", B: "[0,700][1080,800]"},
        {"text": "Größe ÜBER", "content-desc": "ΟΔΟΣ", "class": "android.widget.TextView",
         B: "[0,800][540,900]"},
        {"text": "Größe ÜBER", "content-desc": "ΟΔΟΣ", "class": "android.widget.TextView",
         B: "[0,800][540,900]"},  # identical to the one before
        {"text": "Zürich", "class": "android.widget.EditText", B: "[600,805][1000,895]"},
    ),
    # The list ends at bounds with three numbers; bounds with five numbers cannot be unpacked.
    "odd bounds": screen(
        {"text": "Five", "class": "android.widget.Button", B: "[0,0][10,10][20]"},
        {"text": "Under five", "class": "android.widget.Button", B: "[0,30][10,40]"},
        {"text": "Three", B: "[1,2][3]"},
        {"text": "After", B: "[0,50][10,60]"},
    ),
    # Numbers beyond plain integers are read exactly.
    "huge bounds": screen(
        {"text": "Top", B: "[0,0][100,100]"},
        {"text": "Far", B: "[0,99999999999999999999][100,100000000000000000000]"},
        {"text": "Near", B: "[0,120][100,140]"},
    ),
    "empty": "",
    "not xml": "<hierarchy><node",
}

QUERIES = [
    ("is_present", ("save",)), ("is_present", ("AGREE TO",)), ("is_present", ("",)), ("is_present", ("nope",)),
    ("is_present", ("οδος",)),
    ("is_checked", ("agree",)), ("is_checked", ("Agree to",)), ("is_checked", ("nope",)), ("is_checked", ("",)),
    ("is_present", ("bounds=0,200,1080,300",)), ("is_present", ("bounds=0,99999999999999999999,100,"
                                                                 "100000000000000000000",)),
    ("is_checked", ("bounds=0,200,1080,300",)), ("wait_element", ("bounds=0,300,540,400", "clickable", 1)),
    ("wait_element", ("bounds=0,200,1080,300", "gone", 1)),
    ("get_element_attributes", ("bounds=0,200,1080,300",)), ("get_element_attributes", ("bounds=0, 300,540 ,400",)),
    ("get_element_attributes", ("bounds=0,200,1080,301",)), ("get_element_attributes", ("bounds=1,2",)),
    ("get_element_attributes", ("xpath=//android.widget.Button",)),
    ("get_element_attributes", ("xpath=//*[@text='x']",)), ("get_element_attributes", ("größe über",)),
    ("get_element_attributes", ("nope",)), ("get_element_attributes", ("bounds=0,99999999999999999999,100,"
                                                                      "100000000000000000000",)),
    ("get_focused_element", ()),
    ("wait_element", ("Save", "clickable", 1)), ("wait_element", ("save", "clickable", 1)),
    ("wait_element", ("nope", "gone", 1)), ("wait_element", ("Agree", "visible", 1)),
    ("wait_for_loader_disappear", (2,)),
    ("find_relative_element_data", ("Agree", "below")), ("find_relative_element_data", ("agree", "above")),
    ("find_relative_element_data", ("Größe", "right_of")), ("find_relative_element_data", ("Zürich", "left_of")),
    ("find_relative_element_data", ("Agree", "below", "button", "save")),
    ("find_relative_element_data", ("Agree", "below", None, "menu")),
    ("find_relative_element_data", ("", "below")), ("find_relative_element_data", ("Agree", "Below")),
    ("find_relative_element_data", ("nope", "below")), ("find_relative_element_data", ("Top", "below")),
    ("find_relative_element_data", ("Under five", "above")), ("find_relative_element_data", ("Five", "below")),
]


class ThroughDictionaries(ADBRuntime):
    """Reads the element list through get_all_elements' dictionaries, as a subclass that replaces it does."""

    def get_all_elements(self):
        return ADBRuntime.get_all_elements(self)


def answer(engine, logs, name, args):
    """What a query returns or raises, and what it logs."""
    del logs[:]
    try:
        result = ("returned", getattr(engine, name)(*args))
    except Exception as error:  # noqa: BLE001 - the error is the answer
        result = ("raised", type(error), str(error))
    return result, list(logs)


@pytest.mark.parametrize("name, args", QUERIES)
@pytest.mark.parametrize("dump", SCREENS)
def test_native_and_dictionary_roads_agree(tmp_path, fake_clock, logs, dump, name, args):
    answers = []
    for engine_class in (ADBRuntime, ThroughDictionaries):
        engine = engine_class(log_path=str(tmp_path / "logs"))
        engine._run_adb = FakeAdb(fake_clock, SCREENS[dump])
        engine._add_visual_attributes = lambda el: {**el, "measured": True}
        answers.append(answer(engine, logs, name, args))
    assert answers[0] == answers[1]


def test_a_replaced_element_list_still_decides(engine):
    engine.adb.xml = SCREENS["form"]
    fake = {"text": "Elsewhere", "content-desc": "", "resource-id": "", "class": "x", "bounds": [0, 0, 2, 2],
            "center": (1, 1), "clickable": True, "checked": True, "focused": True, "enabled": True}
    engine.get_all_elements = lambda: [fake]
    engine._add_visual_attributes = lambda el: el
    assert engine.is_present("elsewhere") and not engine.is_present("agree")
    assert engine.is_checked("elsewhere") is True
    assert engine.get_element_attributes("Elsewhere") is fake
    assert engine.get_focused_element() is fake
    assert engine.wait_element("Elsewhere", "clickable", 1) is True
