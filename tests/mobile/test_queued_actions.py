"""Every queued action of Mobile: the records it appends, in order, and that it returns the same Mobile
without touching the device."""

import pytest

from orvanta.commands import core as c

PERMISSIONS = ["android.permission.CAMERA"]
POINTS = [(1, 2), (3, 4)]
NO_POINTS = []

# (method, positional args, keyword args, records expected on the queue)
ACTIONS = [
    ("launch_app", (), {}, [c.LaunchAppCommand(None)]),
    ("launch_app", ("com.app",), {}, [c.LaunchAppCommand("com.app")]),
    ("launch_app", ("com.app", (0.0, 0.0)), {}, [c.SetLocationCommand(0.0, 0.0), c.LaunchAppCommand("com.app")]),
    ("launch_app", (), {"package": "p", "location": [1.5, 2.5, 9]},
     [c.SetLocationCommand(1.5, 2.5), c.LaunchAppCommand("p")]),
    ("launch_app", ("p", ()), {}, [c.LaunchAppCommand("p")]),
    ("close_app", (), {}, [c.CloseAppCommand(None)]),
    ("close_app", ("p",), {}, [c.CloseAppCommand("p")]),
    ("restart_app", (), {}, [c.CloseAppCommand(None), c.LaunchAppCommand(None)]),
    ("restart_app", (), {"package": "p"}, [c.CloseAppCommand("p"), c.LaunchAppCommand("p")]),
    ("install_app", ("/tmp/app.apk",), {}, [c.InstallAppCommand("/tmp/app.apk")]),
    ("uninstall_app", ("p",), {}, [c.UninstallAppCommand("p")]),
    ("clear_app_data", (), {}, [c.ClearAppDataCommand(None)]),
    ("clear_app_data", ("p",), {}, [c.ClearAppDataCommand("p")]),
    ("grant_permissions", (), {}, [c.GrantPermissionsCommand(None, [])]),
    ("grant_permissions", ("p", []), {}, [c.GrantPermissionsCommand("p", [])]),
    ("grant_permissions", ("p",), {"permissions": PERMISSIONS}, [c.GrantPermissionsCommand("p", PERMISSIONS)]),
    ("set_orientation", ("landscape",), {}, [c.SetOrientationCommand("landscape")]),
    ("execute_shell_command", ("ls -l /sdcard; echo hi",), {}, [c.ShellCommand("ls -l /sdcard; echo hi")]),
    ("execute_adb", (), {}, [c.ADBCommand([])]),
    ("execute_adb", ("shell", "echo a b"), {}, [c.ADBCommand(["shell", "echo a b"])]),
    ("press_key", ("Enter",), {}, [c.PressKeyCommand("Enter")]),
    ("press_key", (66,), {}, [c.PressKeyCommand(66)]),
    ("navigate", ("https://example.org",), {}, [c.NavigateCommand("https://example.org")]),
    ("press_back", (), {}, [c.BackCommand()]),
    ("back", (), {}, [c.BackCommand()]),
    ("press_home", (), {}, [c.HomeCommand()]),
    ("home", (), {}, [c.HomeCommand()]),
    ("send_keys", ("abc",), {}, [c.SendKeysCommand("abc")]),
    ("type", (), {"value": "abc"}, [c.SendKeysCommand("abc")]),
    ("hide_keyboard", (), {}, [c.HideKeyboardCommand()]),
    ("show_keyboard", (), {}, [c.ShowKeyboardCommand()]),
    ("connect_device", ("10.0.0.2:5555",), {}, [c.ConnectDeviceCommand("10.0.0.2:5555")]),
    ("disconnect_device", (), {}, [c.DisconnectDeviceCommand(None)]),
    ("disconnect_device", ("10.0.0.2:5555",), {}, [c.DisconnectDeviceCommand("10.0.0.2:5555")]),
    ("toggle_wifi", (False,), {}, [c.ToggleWifiCommand(False)]),
    ("toggle_bluetooth", (), {"enabled": True}, [c.ToggleBluetoothCommand(True)]),
    ("start_network_capture", (), {}, [c.NetworkCaptureCommand(True, None)]),
    ("start_network_capture", ("net.log",), {}, [c.NetworkCaptureCommand(True, "net.log")]),
    ("stop_network_capture", (), {}, [c.StopNetworkCaptureCommand()]),
    ("start_log_capture", (), {}, [c.StartLogCaptureCommand(None)]),
    ("start_log_capture", (), {"path": "all.log"}, [c.StartLogCaptureCommand("all.log")]),
    ("stop_log_capture", (), {}, [c.StopLogCaptureCommand()]),
    ("set_location", (52.5, 13.4), {}, [c.SetLocationCommand(52.5, 13.4)]),
    ("set_location", ("52.5", None), {}, [c.SetLocationCommand("52.5", None)]),
    ("capture_photo", (), {}, [c.CapturePhotoCommand()]),
    ("switch_camera", (), {}, [c.SwitchCameraCommand()]),
    ("screenshot", (), {}, [c.ScreenshotCommand(None)]),
    ("screenshot", ("home",), {}, [c.ScreenshotCommand("home")]),
    ("take_screenshot", (), {}, [c.ScreenshotCommand(None)]),
    ("take_screenshot", (), {"name": "x"}, [c.ScreenshotCommand("x")]),
    ("capture_element_screenshot", ("Login",), {}, [c.ElementScreenshotCommand("Login", None)]),
    ("capture_element_screenshot", ("Login", "btn"), {}, [c.ElementScreenshotCommand("Login", "btn")]),
    ("start_screen_recording", (), {}, [c.StartRecordingCommand()]),
    ("stop_screen_recording", (), {}, [c.StopRecordingCommand(None)]),
    ("stop_screen_recording", ("run1",), {}, [c.StopRecordingCommand("run1")]),
    ("visual_assert", ("baseline",), {}, []),
    ("find_by_image_click", ("button.png",), {}, [c.ImageClickCommand("button.png", 0.8)]),
    ("find_by_image_click", ("button.png", 0.95), {}, [c.ImageClickCommand("button.png", 0.95)]),
    ("find_element", ("Login",), {}, [c.WaitElementCommand("Login", "visible", 30)]),
    ("tap", ("Login",), {}, [c.TapCommand("Login")]),
    ("tap", ("bounds=1,2,3,4",), {}, [c.TapCommand("bounds=1,2,3,4")]),
    ("tap", (None,), {}, [c.TapCommand(None)]),
    ("fill", (None, 5), {}, [c.FillCommand(None, 5)]),
    ("double_tap", ("Item",), {}, [c.DoubleTapCommand("Item")]),
    ("double_click", ("Item",), {}, [c.DoubleTapCommand("Item")]),
    ("long_press", ("Item",), {}, [c.LongPressCommand("Item", 1000)]),
    ("long_press", ("Item", 250), {}, [c.LongPressCommand("Item", 250)]),
    ("fill", ("Username",), {"value": "bob"}, [c.FillCommand("Username", "bob")]),
    ("set_text", ("Username", "bob"), {}, [c.FillCommand("Username", "bob")]),
    ("clear", ("Username",), {}, [c.ClearCommand("Username")]),
    ("clear_text", ("Username",), {}, [c.ClearCommand("Username")]),
    ("visible", ("Login",), {}, [c.VisibleCommand("Login")]),
    ("swipe", (1, 2, 3, 4), {}, [c.SwipeCommand(1, 2, 3, 4, 300)]),
    ("swipe", (), {"x1": 1, "y1": 2, "x2": 3, "y2": 4, "duration": 50}, [c.SwipeCommand(1, 2, 3, 4, 50)]),
    ("open_notifications", (), {}, [c.SwipeCommand(200, 10, 200, 1000, 300)]),
    ("open_widgets", (), {}, [c.SwipeCommand(800, 10, 800, 1000, 300)]),
    ("open_quick_settings", (), {}, [c.SwipeCommand(540, 10, 540, 1000, 300)]),
    ("swipe_right", (), {}, [c.SwipeCommand(100, 1000, 900, 1000, 300)]),
    ("swipe_left", (), {}, [c.SwipeCommand(900, 1000, 100, 1000, 300)]),
    ("wait_for_loader_disappear", (), {}, [c.LoaderWaitCommand(30)]),
    ("wait_for_loader_disappear", (5,), {}, [c.LoaderWaitCommand(5)]),
    ("wait_for_page_ready", (), {}, [c.PageReadyCommand(30)]),
    ("wait_for_page_ready", (), {"timeout": 2.5}, [c.PageReadyCommand(2.5)]),
    ("scroll_down", (), {}, [c.ScrollCommand("down")]),
    ("scroll_up", (), {}, [c.ScrollCommand("up")]),
    ("scroll_to_text", ("Item 40",), {}, [c.ScrollToCommand("Item 40", "down")]),
    ("scroll_to_text", ("Item 1", "up"), {}, [c.ScrollToCommand("Item 1", "up")]),
    ("scroll_to_element", ("Item 40",), {}, [c.ScrollToCommand("Item 40", "down")]),
    ("pinch", (), {}, [c.PinchCommand()]),
    ("zoom", (), {}, [c.ZoomCommand()]),
    ("drag_and_drop", ("A",), {"target": "B"}, [c.DragAndDropCommand("A", "B")]),
    ("flick", (1, 2, 3, 4), {}, [c.FlickCommand(1, 2, 3, 4)]),
    ("multi_touch", (POINTS,), {}, [c.MultiTouchCommand(POINTS, 300)]),
    ("multi_touch", (NO_POINTS, 100), {}, [c.MultiTouchCommand([], 100)]),
    ("wait_for", ("ready",), {}, [c.WaitCommand("ready", 30)]),
    ("wait_for", ("ready", 10), {}, [c.WaitCommand("ready", 10)]),
    ("wait_for_element", ("Login",), {}, [c.WaitElementCommand("Login", "visible", 30)]),
    ("wait_until_visible", ("Login", 5), {}, [c.WaitElementCommand("Login", "visible", 5)]),
    ("wait_until_clickable", ("Login",), {}, [c.WaitElementCommand("Login", "clickable", 30)]),
    ("wait_until_gone", ("Spinner",), {"timeout": 7}, [c.WaitElementCommand("Spinner", "gone", 7)]),
]


@pytest.mark.parametrize(
    "method, args, kwargs, expected",
    ACTIONS,
    ids=[f"{row[0]}-{index}" for index, row in enumerate(ACTIONS)],
)
def test_action_queues_its_records_and_returns_the_mobile(fake_mobile, method, args, kwargs, expected):
    result = getattr(fake_mobile, method)(*args, **kwargs)

    assert result is fake_mobile
    assert fake_mobile._context.commands == expected
    assert [type(record) for record in fake_mobile._context.commands] == [type(r) for r in expected]
    assert fake_mobile._executor.calls == []  # nothing ran, the device was not asked


@pytest.mark.parametrize(
    "method, args, field, value, same",
    [
        ("grant_permissions", ("p", PERMISSIONS), "permissions", PERMISSIONS, True),
        ("multi_touch", (POINTS,), "points", POINTS, True),
        ("multi_touch", (NO_POINTS,), "points", NO_POINTS, True),
        ("grant_permissions", ("p", NO_POINTS), "permissions", NO_POINTS, False),
        ("execute_adb", tuple(PERMISSIONS), "args", PERMISSIONS, False),
    ],
)
def test_lists_are_passed_on_or_made_new(fake_mobile, method, args, field, value, same):
    getattr(fake_mobile, method)(*args)
    stored = getattr(fake_mobile._context.commands[0], field)
    assert (stored is value) is same


def test_lists_made_for_missing_permissions_are_distinct(fake_mobile):
    fake_mobile.grant_permissions("p").grant_permissions("p")
    first, second = fake_mobile._context.commands
    assert first.permissions == second.permissions == []
    assert first.permissions is not second.permissions


def test_chained_actions_queue_in_call_order_until_the_queue_runs(fake_mobile):
    fake_mobile.launch_app("com.app").tap("Login").fill("User", "bob").press_back().screenshot()
    fake_mobile.signature.on("Pad").draw()
    fake_mobile.checkbox("Remember me").check()

    assert fake_mobile._executor.calls == []
    assert fake_mobile.execute() is None
    assert fake_mobile._executor.flushes == [(
        c.LaunchAppCommand("com.app"), c.TapCommand("Login"), c.FillCommand("User", "bob"), c.BackCommand(),
        c.ScreenshotCommand(None), c.DrawSignatureCommand("Pad"), c.SetCheckedCommand("Remember me", True),
    )]


@pytest.mark.parametrize(
    "call",
    [
        lambda m: m.tap(),
        lambda m: m.fill("User"),
        lambda m: m.swipe(1, 2, 3),
        lambda m: m.flick(1, 2, 3),
        lambda m: m.wait_for(timeout=10),
        lambda m: m.install_app(),
        lambda m: m.set_location(1.0),
        lambda m: m.visual_assert(),
        lambda m: m.multi_touch(),
        lambda m: m.flick(1, 2, 3, 4, duration=5),
    ],
)
def test_missing_or_unknown_argument_raises_type_error_and_queues_nothing(fake_mobile, call):
    with pytest.raises(TypeError):
        call(fake_mobile)
    assert fake_mobile._context.commands == []


@pytest.mark.parametrize("location", [(1.0,), 5])
def test_launch_with_unusable_location_fails_before_queuing(fake_mobile, location):
    with pytest.raises((IndexError, TypeError)):
        fake_mobile.launch_app("p", location)
    assert fake_mobile._context.commands == []


def test_failing_record_construction_propagates_and_appends_nothing(fake_mobile, monkeypatch):
    error = RuntimeError("record broken")

    def broken(*args, **kwargs):
        raise error

    monkeypatch.setattr(c, "TapCommand", broken)
    with pytest.raises(RuntimeError) as raised:
        fake_mobile.tap("Login")
    assert raised.value is error
    assert fake_mobile._context.commands == []


def test_record_classes_are_looked_up_when_called(fake_mobile, monkeypatch):
    class MyTap(c.TapCommand):
        pass

    monkeypatch.setattr(c, "TapCommand", MyTap)
    fake_mobile.tap("Login")
    assert type(fake_mobile._context.commands[0]) is MyTap


@pytest.mark.parametrize(
    "name, logged",
    [("home_screen", "home_screen"), (42, "42"), ("{0} {missing}", "{0} {missing}"), (None, "None")],
)
def test_visual_assert_logs_one_info_line_and_queues_nothing(fake_mobile, logs, name, logged):
    assert fake_mobile.visual_assert(name) is fake_mobile
    assert logs == [("INFO", f"Visual Assertion requested: {logged}")]
    assert fake_mobile._context.commands == []


def test_find_elements_hands_its_type_to_list_elements(fake_mobile):
    class Listing(type(fake_mobile)):
        def list_elements(self, *args, **kwargs):
            self.asked = (args, kwargs)
            return ["A", "B"]

    mobile = Listing()
    assert mobile.find_elements() == ["A", "B"]
    assert mobile.asked == (("button",), {})
    assert mobile.find_elements("input") == ["A", "B"]
    assert mobile.asked == (("input",), {})
    assert mobile._context.commands == []


def test_threads_queueing_on_one_mobile_keep_every_record_in_their_order(fake_mobile):
    import threading

    threads_count, per_thread = 8, 400
    start = threading.Barrier(threads_count)

    def worker(number):
        start.wait()
        for index in range(per_thread):
            fake_mobile.tap(f"{number}:{index}").below("anchor").text(str(index)).tap()

    threads = [threading.Thread(target=worker, args=(n,)) for n in range(threads_count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    taps = [record.target for record in fake_mobile._context.commands if type(record) is c.TapCommand]
    assert len(fake_mobile._context.commands) == 2 * threads_count * per_thread
    for number in range(threads_count):
        assert [t for t in taps if t.startswith(f"{number}:")] == [f"{number}:{i}" for i in range(per_thread)]
