import os

import pytest

from orvanta.commands import core as c
from orvanta.runtime.queue import FlowContext

SHOTS = os.path.join(".orvanta", "screenshots")
VIDEOS = os.path.join(".orvanta", "recordings")


def tap_line(x, y):
    return ("_run_adb", (["shell", "input", "tap", str(x), str(y)],), {})


def run(executor, *records):
    context = FlowContext()
    for record in records:
        context.add_command(record)
    executor.execute(context)
    return context


# record, engine results by operation, the exact engine calls
DISPATCH = [
    (c.LaunchAppCommand("pkg"), {}, [("launch_app", (), {"package": "pkg"})]),
    (c.NavigateCommand("https://x.test"), {}, [("navigate", ("https://x.test",), {})]),
    (c.TapCommand("Login"), {}, [("tap", ("Login",), {})]),
    (c.HideKeyboardCommand(), {}, [("hide_keyboard", (), {})]),
    (c.ShowKeyboardCommand(), {}, [("show_keyboard", (), {})]),
    (c.SendKeysCommand("a b"), {}, [("type_text", ("a b",), {})]),
    (c.DoubleTapCommand("x"), {}, [("double_tap", ("x",), {})]),
    (c.LongPressCommand("x", 1500), {}, [("long_press", ("x",), {"duration": 1500})]),
    (c.FillCommand("user", "bob"), {"tap": True},
     [("tap", ("user",), {"preferred_class": "EditText"}), ("type_text", ("bob",), {})]),
    (c.ClearCommand("x"), {}, [("clear_text", ("x",), {})]),
    (c.FillFocusedCommand("v"), {"find_focused_coordinates": (5, 6)},
     [("find_focused_coordinates", (), {}), tap_line(5, 6), ("type_text", ("v",), {})]),
    (c.BackCommand(), {}, [("press_back", (), {})]),
    (c.HomeCommand(), {}, [("press_home", (), {})]),
    (c.PressKeyCommand("Enter"), {}, [("press_key", (66,), {})]),
    (c.RelationalCommand("Name", "below", "x", "EditText", "fill", "v"), {"find_relative_element": (10, 20)},
     [("find_relative_element", (), {"anchor_text": "Name", "relation": "below", "target_type": "EditText",
                                      "target_text": "x"}),
      tap_line(10, 20), ("type_text", ("v",), {})]),
    (c.SelectCommand("spin", "B", 2), {}, [("select_option", ("spin",), {"option_text": "B", "index": 2})]),
    (c.SetCheckedCommand("box", False), {}, [("set_checked", ("box", False), {})]),
    (c.DrawSignatureCommand("pad"), {}, [("draw_signature", ("pad",), {})]),
    (c.CapturePhotoCommand(), {}, [("capture_photo", (), {})]),
    (c.SwitchCameraCommand(), {}, [("switch_camera", (), {})]),
    (c.SetLocationCommand(1.5, 2.5), {}, [("set_location", (1.5, 2.5), {})]),
    (c.CloseAppCommand("pkg"), {}, [("force_stop", ("pkg",), {})]),
    (c.InstallAppCommand("a.apk"), {}, [("install_app", ("a.apk",), {})]),
    (c.UninstallAppCommand("pkg"), {}, [("uninstall_app", ("pkg",), {})]),
    (c.ClearAppDataCommand("pkg"), {}, [("clear_app_data", ("pkg",), {})]),
    (c.GrantPermissionsCommand("pkg", ["CAMERA"]), {}, [("grant_permissions", ("pkg", ["CAMERA"]), {})]),
    (c.SetOrientationCommand("landscape"), {}, [("set_orientation", ("landscape",), {})]),
    (c.ToggleWifiCommand(True), {}, [("toggle_wifi", (True,), {})]),
    (c.ToggleBluetoothCommand(False), {}, [("toggle_bluetooth", (False,), {})]),
    (c.ADBCommand(["reboot", "two words"]), {}, [("_run_adb", (["reboot", "two words"],), {})]),
    (c.ShellCommand("pm  list\tpackages -f 'a b'"), {},
     [("_run_adb", (["shell", "pm", "list", "packages", "-f", "'a", "b'"],), {})]),
    (c.PageSourceCommand(), {"get_screen_hierarchy": "<xml/>"}, [("get_screen_hierarchy", (), {})]),
    (c.ImageClickCommand("t.png", 0.9), {"find_by_image": (7, 8)},
     [("find_by_image", ("t.png", 0.9), {}), tap_line(7, 8)]),
    (c.NetworkCaptureCommand(True, "net.log"), {}, [("start_network_capture", (), {"custom_path": "net.log"})]),
    (c.StopNetworkCaptureCommand(), {}, [("stop_network_capture", (), {})]),
    (c.StartLogCaptureCommand("g.log"), {}, [("start_log_capture", (), {"custom_path": "g.log"})]),
    (c.StopLogCaptureCommand(), {}, [("stop_log_capture", (), {})]),
    (c.CrashLogCommand(), {"get_crash_logs": ["FATAL"]}, [("get_crash_logs", (), {})]),
    (c.LoaderWaitCommand(12), {}, [("wait_for_loader_disappear", (), {"timeout": 12})]),
    (c.PageReadyCommand(9), {}, [("wait_for_page_ready", (), {"timeout": 9})]),
    (c.ConnectDeviceCommand("10.0.0.2:5555"), {}, [("connect_device", ("10.0.0.2:5555",), {})]),
    (c.DisconnectDeviceCommand(None), {}, [("disconnect_device", (None,), {})]),
    (c.ScrollToCommand("End", "up"), {}, [("scroll_to_text", ("End", "up"), {})]),
    (c.ScrollCommand("up"), {}, [("scroll_up", (), {})]),
    (c.DragAndDropCommand("a", "b"), {}, [("drag_and_drop", ("a", "b"), {})]),
    (c.PinchCommand(), {}, [("pinch", (), {})]),
    (c.ZoomCommand(), {}, [("zoom", (), {})]),
    (c.FlickCommand(1, 2, 3, 4), {}, [("flick", (1, 2, 3, 4), {})]),
    (c.MultiTouchCommand([(1, 2)], 300), {}, [("multi_touch", (), {})]),
    (c.WaitElementCommand("x", "gone", 7), {"wait_element": False},
     [("wait_element", ("x",), {"condition": "gone", "timeout": 7})]),
    (c.StartRecordingCommand(), {}, [("start_recording", (), {})]),
    (c.StopRecordingCommand("clip"), {}, [("stop_recording", (os.path.join(VIDEOS, "clip.mp4"),), {})]),
    (c.SwipeCommand(1, 2, 3, 4, 500), {}, [("swipe", (1, 2, 3, 4, 500), {})]),
    (c.ScreenshotCommand(None), {}, [("take_screenshot", (os.path.join(SHOTS, "screenshot_1700000000.png"),), {})]),
    (c.ElementScreenshotCommand("logo", "el"), {},
     [("capture_element_screenshot", ("logo", os.path.join(SHOTS, "el.png")), {})]),
]


@pytest.mark.parametrize("record, results, expected", DISPATCH, ids=[type(row[0]).__name__ for row in DISPATCH])
def test_each_record_class_makes_its_engine_calls(executor, engine, record, results, expected):
    engine.answers.update(results)
    context = run(executor, record)
    assert engine.calls == expected
    assert all(type(arg) is str for call in engine.calls if "screenshot" in call[0] or call[0] == "stop_recording"
               for arg in call[1])
    assert context.commands == []


def test_the_table_covers_every_dispatched_record_class():
    dispatched = {type(row[0]) for row in DISPATCH}
    assert len(dispatched) == 55
    assert set(map(type, [c.VisibleCommand("x"), c.WaitCommand("idle", 1)])).isdisjoint(dispatched)


class Unreadable:
    """A field that must never be read."""

    def __get__(self, instance, owner):
        raise AssertionError("field was read")


class FillNoValue(c.FillCommand):
    value = Unreadable()


class RelationalNoValue(c.RelationalCommand):
    value = Unreadable()


# record, engine results, exact engine calls
BRANCHES = [
    ("fill whose tap fails reads no value", FillNoValue.__new__(FillNoValue), {"tap": False}, None),
    ("fill-focused without coordinates", c.FillFocusedCommand("v"), {"find_focused_coordinates": None},
     [("find_focused_coordinates", (), {}), ("type_text", ("v",), {})]),
    ("relational miss", c.RelationalCommand("Name", "below", action="fill", value="v"), {},
     [("find_relative_element", (), {"anchor_text": "Name", "relation": "below", "target_type": None,
                                      "target_text": None})]),
    ("relational tap reads no value", RelationalNoValue.__new__(RelationalNoValue), {"find_relative_element": (3, 4)},
     None),
    ("relational other action", c.RelationalCommand("Name", "above", action="swipe"), {"find_relative_element": (3, 4)},
     [("find_relative_element", (), {"anchor_text": "Name", "relation": "above", "target_type": None,
                                      "target_text": None})]),
    ("key Home", c.PressKeyCommand("Home"), {}, [("press_key", (3,), {})]),
    ("key Back", c.PressKeyCommand("Back"), {}, [("press_key", (4,), {})]),
    ("key enter in lower case", c.PressKeyCommand("enter"), {}, [("press_key", ("enter",), {})]),
    ("key Tab", c.PressKeyCommand("Tab"), {}, [("press_key", ("Tab",), {})]),
    ("key code", c.PressKeyCommand(66), {}, [("press_key", (66,), {})]),
    ("scroll UP as written", c.ScrollCommand("UP"), {}, [("scroll_down", (), {})]),
    ("scroll down", c.ScrollCommand("down"), {}, [("scroll_down", (), {})]),
    ("close without package", c.CloseAppCommand(), {}, [("force_stop", ("com.example.app",), {})]),
    ("clear data with empty package", c.ClearAppDataCommand(""), {}, [("clear_app_data", ("com.example.app",), {})]),
    ("grant without package", c.GrantPermissionsCommand(None, []), {},
     [("grant_permissions", ("com.example.app", []), {})]),
    ("launch without package", c.LaunchAppCommand(), {}, [("launch_app", (), {"package": None})]),
    ("uninstall without package", c.UninstallAppCommand(None), {}, [("uninstall_app", (None,), {})]),
    ("network capture inactive", c.NetworkCaptureCommand(False, "x.log"), {}, []),
    ("image not found", c.ImageClickCommand("t.png", 0.8), {"find_by_image": None},
     [("find_by_image", ("t.png", 0.8), {})]),
    ("visible is skipped", c.VisibleCommand("x"), {}, []),
    ("wait is skipped", c.WaitCommand("idle", 5), {}, []),
    ("an object that is no record is skipped", object(), {}, []),
    ("subclass of a record class", type("MyTap", (c.TapCommand,), {})("x"), {}, [("tap", ("x",), {})]),
    ("screenshot name keeps its extension", c.ScreenshotCommand("home.png"), {},
     [("take_screenshot", (os.path.join(SHOTS, "home.png.png"),), {})]),
    ("element screenshot default stem", c.ElementScreenshotCommand("logo"), {},
     [("capture_element_screenshot", ("logo", os.path.join(SHOTS, "element_1700000000.png")), {})]),
    ("recording default stem", c.StopRecordingCommand(""), {},
     [("stop_recording", (os.path.join(VIDEOS, "recording_1700000000.mp4"),), {})]),
]


@pytest.mark.parametrize("case, record, results, expected", BRANCHES, ids=[row[0] for row in BRANCHES])
def test_branches(executor, engine, case, record, results, expected):
    if isinstance(record, FillNoValue):
        record.target = "user"
        expected = [("tap", ("user",), {"preferred_class": "EditText"})]
    if isinstance(record, RelationalNoValue):
        record.anchor, record.relation, record.target_text, record.target_type = "Name", "below", None, None
        record.action = "tap"
        expected = [("find_relative_element", (), {"anchor_text": "Name", "relation": "below", "target_type": None,
                                                    "target_text": None}), tap_line(3, 4)]
    engine.answers.update(results)
    context = run(executor, record)
    assert engine.calls == expected
    assert context.commands == []


@pytest.mark.parametrize("record, results", [
    (c.ADBCommand(["shell", "input", "keyevent", "3"]), {}),
    (c.ShellCommand("input keyevent 3"), {}),
    (c.FillFocusedCommand("v"), {"find_focused_coordinates": (5, 6)}),
    (c.RelationalCommand("Name", "below", action="tap"), {"find_relative_element": (3, 4)}),
    (c.ImageClickCommand("t.png", 0.9), {"find_by_image": (7, 8)}),
], ids=["adb", "shell", "fill focused", "relational tap", "image click"])
def test_raw_commands_and_direct_taps_make_the_next_read_dump_afresh(executor, engine, record, results):
    engine.answers.update(results)
    run(executor, record)
    assert engine._screen_mutated is True


@pytest.mark.parametrize("args, returncode, out, err, message", [
    (["pull", "/sdcard/x", "x"], 1, "", "adb: error: failed to stat remote object '/sdcard/x'\n",
     "`adb pull /sdcard/x x` failed: adb: error: failed to stat remote object '/sdcard/x'"),
    (["push", "a b", "/sdcard/"], 1, "\n", "", "`adb push a b /sdcard/` failed: exit status 1"),
    (["install", "x.apk"], 1, "Performing Push Install\n", "Failure [X]\n",
     "`adb install x.apk` failed: Performing Push Install Failure [X]"),
    (["shell", "grep", "x", "/sdcard/f"], 1, "", "", None),  # the device command's own answer
    (["pull", "/sdcard/x", "x"], 0, "", "", None),
])
def test_a_raw_adb_command_that_adb_reports_failed_fails_its_step(executor, engine, args, returncode, out, err,
                                                                  message):
    import subprocess

    from orvanta.errors import AdbCommandError

    engine.answers["_run_adb"] = lambda a: subprocess.CompletedProcess(a, returncode, out, err)
    context = FlowContext()
    context.add_command(c.ADBCommand(args))
    context.add_command(c.BackCommand())
    if message is None:
        executor.execute(context)
        assert [call[0] for call in engine.calls][-1] == "press_back"
        return
    with pytest.raises(AdbCommandError) as failure:
        executor.execute(context)
    assert str(failure.value) == message
    assert (failure.value.command, failure.value.returncode) == (args, returncode)
    assert "press_back" not in [call[0] for call in engine.calls]


CAPTURES = ("take_screenshot", "capture_element_screenshot", "stop_recording")


@pytest.mark.parametrize("record", [
    c.ScreenshotCommand("../../escape"), c.ScreenshotCommand("../screenshots2/x"), c.ScreenshotCommand("/tmp/x"),
    c.ScreenshotCommand("sub/../../x"), c.ElementScreenshotCommand("logo", "../el"),
    c.StopRecordingCommand("../../../outside"),
], ids=["up two", "sibling folder", "absolute", "up inside the name", "element", "recording"])
def test_a_capture_name_that_leads_out_of_its_folder_is_refused(executor, engine, project, record):
    context = FlowContext()
    context.add_command(record)
    with pytest.raises(ValueError, match=r"name .* leads outside its folder \.orvanta/"):
        executor.execute(context)
    assert [call for call in engine.calls if call[0] in CAPTURES] == []
    assert sorted(p.name for p in project.path.iterdir()) == [".orvanta", "orvanta.yaml"]


@pytest.mark.parametrize("record, folder, name", [
    (c.ScreenshotCommand("sub/dir/x"), SHOTS, "sub/dir/x.png"),
    (c.ElementScreenshotCommand("logo", "parts/el"), SHOTS, "parts/el.png"),
    (c.StopRecordingCommand("clips/run1"), VIDEOS, "clips/run1.mp4"),
    (c.ScreenshotCommand("a/../b"), SHOTS, "a/../b.png"),
])
def test_a_capture_name_with_subfolders_gets_them_inside_its_folder(executor, engine, project, record, folder,
                                                                    name):
    run(executor, record)
    (call,) = [call for call in engine.calls if call[0] in CAPTURES]
    path = os.path.join(folder, *name.split("/"))
    assert call[1][-1] == path
    assert (project.path / os.path.dirname(os.path.normpath(path))).is_dir()
    assert not (project.path / folder / "a").exists()


def test_app_command_without_package_and_without_devices_ends_the_run(executor, engine):
    executor.config.devices = []
    context = FlowContext()
    context.add_command(c.CloseAppCommand())
    with pytest.raises(IndexError):
        executor.execute(context)
    assert engine.calls == [] and len(context.commands) == 1


def test_records_are_dispatched_in_queue_order(executor, engine):
    run(executor, c.TapCommand("a"), c.BackCommand(), c.TapCommand("a"), c.SendKeysCommand("b"))
    assert [call[0] for call in engine.calls] == ["tap", "press_back", "tap", "type_text"]


def watched(record):
    """The record as an instance of a subclass that notes, in `reads`, each field read in order."""

    class Watched(type(record)):
        def __getattribute__(self, name):
            if name in vars(record):
                object.__getattribute__(self, "reads").append(name)
            return object.__getattribute__(self, name)

    copy = Watched.__new__(Watched)
    object.__setattr__(copy, "__dict__", dict(vars(record), reads=[]))
    return copy


# record, engine results, its fields in the order the run reads them
READ_ORDER = [
    (c.ElementScreenshotCommand("logo", "el"), {}, ["name", "target"]),
    (c.StopRecordingCommand("clip"), {}, ["name"]),
    (c.RelationalCommand("Name", "below", "x", "EditText", "fill", "v"), {"find_relative_element": (1, 2)},
     ["anchor", "relation", "target_type", "target_text", "action", "value"]),
    (c.GrantPermissionsCommand("pkg", ["CAMERA"]), {}, ["package", "permissions"]),
    (c.LongPressCommand("x", 1500), {}, ["target", "duration"]),
    (c.SelectCommand("spin", "B", 2), {}, ["target", "option", "index"]),
    (c.SetCheckedCommand("box", False), {}, ["target", "value"]),
    (c.SetLocationCommand(1.5, 2.5), {}, ["latitude", "longitude"]),
    (c.ImageClickCommand("t.png", 0.9), {}, ["template_path", "threshold"]),
    (c.ScrollToCommand("End", "up"), {}, ["target", "direction"]),
    (c.DragAndDropCommand("a", "b"), {}, ["source", "target"]),
    (c.FlickCommand(1, 2, 3, 4), {}, ["x1", "y1", "x2", "y2"]),
    (c.WaitElementCommand("x", "gone", 7), {}, ["target", "condition", "timeout"]),
    (c.SwipeCommand(1, 2, 3, 4, 500), {}, ["x1", "y1", "x2", "y2", "duration"]),
    (c.MultiTouchCommand([(1, 2)], 300), {}, []),
]


@pytest.mark.parametrize("record, results, reads", READ_ORDER, ids=[type(row[0]).__name__ for row in READ_ORDER])
def test_fields_are_read_when_the_row_reaches_them(executor, engine, record, results, reads):
    engine.answers.update(results)
    record = watched(record)
    run(executor, record)
    assert record.reads == reads
