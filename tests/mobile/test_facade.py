"""The Mobile object: construction, running the queue, configuration reads, and Python subclasses."""

import pytest

import orvanta.api.mobile as mobile_module
from orvanta.api.mobile import Mobile, SignatureAPI
from orvanta.commands import core as c


def test_constructor_builds_queue_then_executor_then_signature_on_the_queue(
        fake_executor_class, executor_module, monkeypatch):
    import orvanta.runtime.queue as queue_module

    events = []

    class Queue(queue_module.FlowContext):
        def __init__(self):
            events.append("queue")
            super().__init__()

    class Executor(fake_executor_class):
        def __init__(self):
            events.append("executor")
            super().__init__()

    monkeypatch.setattr(queue_module, "FlowContext", Queue)
    monkeypatch.setattr(executor_module, "RuntimeExecutor", Executor)
    mobile = Mobile()

    assert events == ["queue", "executor"]
    assert set(vars(mobile)) == {"_context", "_executor", "signature"}
    assert type(mobile._context) is Queue and mobile._context.commands == []
    assert type(mobile._executor) is Executor
    assert type(mobile.signature) is SignatureAPI
    assert mobile.signature._context is mobile._context


def test_constructor_lets_an_executor_error_through_unchanged(executor_module, monkeypatch):
    error = RuntimeError("no configuration")

    def failing():
        raise error

    monkeypatch.setattr(executor_module, "RuntimeExecutor", failing)
    with pytest.raises(RuntimeError) as raised:
        Mobile()
    assert raised.value is error


def test_execute_hands_the_queue_to_the_executor_and_returns_none(fake_mobile):
    assert fake_mobile.execute() is None
    fake_mobile.tap("A").tap("B")
    queue = fake_mobile._context
    assert fake_mobile.execute() is None
    assert fake_mobile._executor.flushes == [(), (c.TapCommand("A"), c.TapCommand("B"))]
    assert queue.commands == []


def test_failed_run_propagates_and_leaves_the_records_for_the_next_run(fake_mobile):
    error = RuntimeError("adb died")
    fake_mobile.launch_app("p").tap("Login")
    fake_mobile._executor.fail_with = error

    with pytest.raises(RuntimeError) as raised:
        fake_mobile.execute()
    assert raised.value is error
    assert fake_mobile._context.commands == [c.LaunchAppCommand("p"), c.TapCommand("Login")]

    fake_mobile.execute()
    assert fake_mobile._executor.flushes[-1] == (c.LaunchAppCommand("p"), c.TapCommand("Login"))


def test_two_mobiles_have_their_own_queues_and_executors(fake_executor_class):
    first, second = Mobile(), Mobile()
    first.tap("one")
    second.tap("two")
    first.execute()

    assert first._executor is not second._executor
    assert first._executor.flushes == [(c.TapCommand("one"),)]
    assert second._executor.calls == []
    assert second._context.commands == [c.TapCommand("two")]


class FakeConfig:
    def __init__(self, calls):
        self.calls = calls

    def get_all_config_values(self):
        self.calls.append(("all",))
        return {"timeout": 30}

    def get_config_value(self, *args, **kwargs):
        self.calls.append(("one", args, kwargs))
        return "value"


@pytest.mark.parametrize(
    "method, args, kwargs, result, call",
    [
        ("get_config", (), {}, {"timeout": 30}, ("all",)),
        ("get_config", ("tools.adb_path",), {}, "value", ("one", ("tools.adb_path",), {"default": None})),
        ("get_config", ("missing",), {"default": 7}, "value", ("one", ("missing",), {"default": 7})),
        ("get_config", ("",), {}, "value", ("one", ("",), {"default": None})),
        ("get_config_value", ("timeout",), {}, "value", ("one", ("timeout",), {"default": None})),
        ("get_config_value", (None,), {"default": 1}, {"timeout": 30}, ("all",)),
    ],
)
def test_config_reads_load_afresh_and_leave_the_queue(fake_mobile, monkeypatch, method, args, kwargs, result, call):
    calls = []
    monkeypatch.setattr("orvanta.config.models.load_config", lambda: calls.append("load") or FakeConfig(calls))
    fake_mobile.tap("queued")

    assert getattr(fake_mobile, method)(*args, **kwargs) == result
    assert getattr(fake_mobile, method)(*args, **kwargs) == result
    assert calls == ["load", call] * 2
    assert fake_mobile._context.commands == [c.TapCommand("queued")]
    assert fake_mobile._executor.calls == []


def test_config_reads_the_project_file(fake_mobile, tmp_path, monkeypatch):
    (tmp_path / "orvanta.yaml").write_text("tools:\n  adb_path: /opt/adb\ntimeout: 12\n")
    monkeypatch.chdir(tmp_path)

    assert fake_mobile.get_config_value("tools.adb_path") == "/opt/adb"
    assert fake_mobile.get_config("nothing.here", default="fallback") == "fallback"
    assert fake_mobile.get_config()["timeout"] == 12


def test_config_errors_propagate(fake_mobile, monkeypatch):
    error = ValueError("orvanta.yaml: broken")

    def failing():
        raise error

    monkeypatch.setattr("orvanta.config.models.load_config", failing)
    with pytest.raises(ValueError) as raised:
        fake_mobile.get_config_value("timeout")
    assert raised.value is error


SENTINEL = object()

# (overridden method, call through an alias or composite, arguments the override receives, result expected)
OVERRIDES = [
    ("press_back", lambda m: m.back(), (), SENTINEL),
    ("press_home", lambda m: m.home(), (), SENTINEL),
    ("send_keys", lambda m: m.type("abc"), ("abc",), SENTINEL),
    ("screenshot", lambda m: m.take_screenshot(), (None,), SENTINEL),
    ("screenshot", lambda m: m.take_screenshot(name="end"), ("end",), SENTINEL),
    ("set_location", lambda m: m.launch_app("p", (1.5, 2.5)), (1.5, 2.5), "mobile"),
    ("close_app", lambda m: m.restart_app("p"), ("p",), "mobile"),
    ("launch_app", lambda m: m.restart_app(package="p"), ("p",), "mobile"),
    ("double_tap", lambda m: m.double_click("Item"), ("Item",), SENTINEL),
    ("fill", lambda m: m.set_text("User", "bob"), ("User", "bob"), SENTINEL),
    ("clear", lambda m: m.clear_text("User"), ("User",), SENTINEL),
    ("scroll_to_text", lambda m: m.scroll_to_element("Item"), ("Item", "down"), SENTINEL),
    ("wait_for_element", lambda m: m.find_element("Item"), ("Item",), SENTINEL),
    ("list_elements", lambda m: m.find_elements(), ("button",), SENTINEL),
    ("swipe", lambda m: m.open_notifications(), (200, 10, 200, 1000), "mobile"),
    ("swipe", lambda m: m.open_widgets(), (800, 10, 800, 1000), "mobile"),
    ("swipe", lambda m: m.open_quick_settings(), (540, 10, 540, 1000), "mobile"),
    ("swipe", lambda m: m.swipe_right(), (100, 1000, 900, 1000), "mobile"),
    ("swipe", lambda m: m.swipe_left(), (900, 1000, 100, 1000), "mobile"),
    ("get_config", lambda m: m.get_config_value("timeout"), ("timeout",), SENTINEL),
    ("execute", lambda m: m.below("Name").get_text(), (), None),
    ("execute", lambda m: m.checkbox("Box").is_checked(), (), False),
]


@pytest.mark.parametrize(
    "overridden, call, received, result", OVERRIDES, ids=[f"{row[0]}-{i}" for i, row in enumerate(OVERRIDES)])
def test_subclass_override_changes_aliases_and_composites(fake_mobile, overridden, call, received, result):
    calls = []

    def override(self, *args, **kwargs):
        calls.append(args)
        return SENTINEL

    Custom = type("Custom", (Mobile,), {overridden: override})
    mobile = Custom()

    outcome = call(mobile)

    assert calls == [received]
    assert outcome is (mobile if result == "mobile" else result)
    assert mobile._executor.flushes == []  # the overridden execute ran instead of the executor
    queued = {type(record).__name__ for record in mobile._context.commands}
    assert not queued & {"BackCommand", "HomeCommand", "SendKeysCommand", "ScreenshotCommand", "SetLocationCommand",
                         "DoubleTapCommand", "FillCommand", "ClearCommand", "ScrollToCommand", "WaitElementCommand",
                         "SwipeCommand"}


def test_subclass_keeps_the_queue_of_its_own_records(fake_executor_class):
    class LoggingMobile(Mobile):
        def __init__(self):
            super().__init__()
            self.seen = []

        def tap(self, target):
            self.seen.append(target)
            return super().tap(target.upper())

    mobile = LoggingMobile()
    assert mobile.tap("login").fill("User", "x") is mobile
    assert mobile.seen == ["login"]
    assert mobile._context.commands == [c.TapCommand("LOGIN"), c.FillCommand("User", "x")]


def test_module_offers_the_record_classes_and_queue_under_its_own_name():
    from orvanta.commands.core import __all__ as record_names
    from orvanta.runtime.executor import RuntimeExecutor
    from orvanta.runtime.queue import FlowContext

    for name in record_names:
        assert getattr(mobile_module, name) is getattr(c, name)
    assert mobile_module.FlowContext is FlowContext
    assert mobile_module.RuntimeExecutor is RuntimeExecutor


def test_reference_cycles_through_a_mobile_and_its_builders_are_collected(fake_executor_class):
    import gc
    import weakref

    mobile = Mobile()
    executor = weakref.ref(mobile._executor)
    mobile.relational = mobile.below("x")
    mobile.toggle = mobile.checkbox("y")
    mobile.itself = mobile
    del mobile
    gc.collect()
    assert executor() is None


# (class, member, help text as the test host shows it; None: the member carries none)
HELP_TEXTS = [
    ("Mobile", None, "Core Mobile API for the Orvanta framework."),
    ("Mobile", "execute", "Forces the execution of the command queue."),
    ("Mobile", "get_config", "Reads configuration values from orvanta.yaml and environment settings."),
    ("Mobile", "get_config_value", "Reads a specific configuration value from orvanta.yaml or environment settings."),
    ("SignatureAPI", "on", "Targets a specific element or area for the signature."),
    ("SignatureAPI", "draw", "Draws a realistic signature pattern."),
    ("Mobile", "launch_app", "Launches the specified application.\nOptionally sets the GPS location before launching."),
    ("Mobile", "close_app", "Force stops the application."),
    ("Mobile", "set_orientation", "Sets screen orientation ('portrait' or 'landscape')."),
    ("Mobile", "execute_shell_command", "Executes an arbitrary shell command on the device."),
    ("Mobile", "execute_adb", "Executes an arbitrary ADB command from the host."),
    ("Mobile", "press_key", "Simulates a specific hardware or software key press (e.g., 'Enter', 'Home', 66)."),
    ("Mobile", "press_back", "Simulates the Back button press."),
    ("Mobile", "back", "Alias for press_back()."),
    ("Mobile", "press_home", "Simulates the Home button press."),
    ("Mobile", "home", "Alias for press_home()."),
    ("Mobile", "send_keys", "Sends raw keyboard input to the focused element."),
    ("Mobile", "type", "Alias for send_keys()."),
    ("Mobile", "hide_keyboard", "Dismisses the soft keyboard."),
    ("Mobile", "show_keyboard", "Forces the soft keyboard to open."),
    ("Mobile", "connect_device", "Connects to a device via ADB TCP/IP."),
    ("Mobile", "disconnect_device", "Disconnects an ADB device."),
    ("Mobile", "toggle_wifi", "Turns Wi-Fi ON or OFF."),
    ("Mobile", "toggle_bluetooth", "Turns Bluetooth ON or OFF."),
    ("Mobile", "start_network_capture", "Starts persistent monitoring of device logs for network activity.\n"
     "Captures OkHttp, Retrofit, Volley, and Chromium network tags.\n"
     "Optional 'path' to save logs to a specific project file."),
    ("Mobile", "stop_network_capture", "Stops the background network monitoring."),
    ("Mobile", "start_log_capture", "Starts persistent monitoring of the complete device logcat.\n"
     "Optional 'path' to save logs to a specific project file."),
    ("Mobile", "stop_log_capture", "Stops the background logcat monitoring."),
    ("Mobile", "set_location", "Spoofs the device's GPS location.\nRequires 'Mock Locations' enabled in Developer Options."),
    ("Mobile", "switch_camera", "Switches between front and back camera."),
    ("Mobile", "screenshot", "Captures a full screen screenshot."),
    ("Mobile", "take_screenshot", "Alias for screenshot()."),
    ("Mobile", "capture_element_screenshot", "Captures a screenshot of a specific element."),
    ("Mobile", "start_screen_recording", "Starts a manual screen recording."),
    ("Mobile", "stop_screen_recording", "Stops the manual screen recording and saves it."),
    ("Mobile", "find_by_image_click", "Finds an element by image template and clicks it."),
    ("Mobile", "find_elements", "Alias for listing elements."),
    ("Mobile", "double_tap", "Performs a double tap on the target."),
    ("Mobile", "double_click", "Alias for double_tap()."),
    ("Mobile", "long_press", "Performs a long press for the specified duration (ms)."),
    ("Mobile", "set_text", "Alias for fill()."),
    ("Mobile", "clear_text", "Alias for clear()."),
    ("Mobile", "scroll_to_element", "Alias for scroll_to_text()."),
    ("Mobile", "open_notifications", "Swipes top-to-bottom from the left/center to open notifications."),
    ("Mobile", "open_widgets", "Swipes top-to-bottom from the right side to open widgets/control center."),
    ("Mobile", "open_quick_settings", "Swipes top-to-bottom from the center to open quick settings/notifications."),
    ("Mobile", "swipe_right", "Performs a left-to-right horizontal swipe."),
    ("Mobile", "swipe_left", "Performs a right-to-left horizontal swipe."),
    ("Mobile", "wait_for_loader_disappear", "Waits until ProgressBars or 'Loading' indicators disappear."),
    ("Mobile", "wait_for_page_ready", "Waits until the UI stops changing for at least 1 second."),
    ("Mobile", "drag_and_drop", "Drags an element from source to target."),
    ("Mobile", "flick", "Performs a fast swipe/flick."),
    ("Mobile", "wait_for_element", "Waits until the element is present in the hierarchy."),
    ("Mobile", "wait_until_visible", "Waits until the element is visible on screen."),
    ("Mobile", "wait_until_gone", "Waits until the element is no longer present in the hierarchy."),
    ("Mobile", "current_screen_name", "Returns the activity/view-controller name of the currently active screen."),
    ("ElementAPI", "click", "Alias for tap()."),
    ("ElementAPI", "get_attributes", "Returns the attributes of the element, including visual details (color, "
     "coordinates)."),
    ("ElementAPI", "get_attribute", "Retrieves a specific attribute of this element (e.g. 'class', 'content-desc', "
     "'resource-id')."),
    ("ElementAPI", "get_all_text", "Retrieves the text content of this element and all of its descendants."),
    ("ElementAPI", "get_text", "Retrieves the text content of this element."),
    ("ElementAPI", "parent", "Returns the parent element of the current element."),
    ("ElementAPI", "child", "Returns the child element at the specified index, waiting up to timeout seconds if "
     "list is loading."),
    ("ElementAPI", "children", "Returns a list of all child elements, waiting up to timeout seconds if list is "
     "loading."),
    ("ElementAPI", "sibling", "Returns the sibling element (parent's child) at the specified index."),
    ("ElementAPI", "siblings", "Returns a list of all sibling elements (all parent's children)."),
] + [("Mobile", name, None) for name in (
    "restart_app", "install_app", "uninstall_app", "clear_app_data", "grant_permissions", "navigate", "capture_photo",
    "clear", "visible", "swipe", "scroll_down", "scroll_up", "wait_for")]


def help_text(member):
    """The help text that help() shows, without the signature line that a method's text begins with."""
    doc = member.__doc__
    if doc is None or not callable(member):
        return doc
    _signature, _, text = doc.partition("\n\n")
    return text or None


@pytest.mark.parametrize("owner, name, text", HELP_TEXTS, ids=[f"{o}.{n}" for o, n, _ in HELP_TEXTS])
def test_help_texts(owner, name, text):
    cls = getattr(mobile_module, owner)
    assert (cls.__doc__ if name is None else help_text(cls.__dict__[name])) == text
