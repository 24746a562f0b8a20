"""Command records: one class per device action, its arguments as fields.

The mobile API builds them and appends them to a FlowContext; the executor dispatches them by class.
Every record class derives directly from Command (a flat hierarchy), so a dispatch that takes the first
class a record is an instance of can never route one record class to another class's branch.
Constructors take the fields in the order listed, by position or by name; values are stored unchanged.
"""

from dataclasses import dataclass, field
from typing import TypeVar


class Command:
    """Base type of every command record."""

    __slots__ = ()


_Record = TypeVar("_Record")


def _record(cls: type[_Record]) -> type[_Record]:
    # Plain mutable records with value equality, so tests can compare queued records with expected ones.
    return dataclass(cls)


# Records without fields.


@_record
class BackCommand(Command):
    pass


@_record
class HomeCommand(Command):
    pass


@_record
class HideKeyboardCommand(Command):
    pass


@_record
class ShowKeyboardCommand(Command):
    pass


@_record
class PinchCommand(Command):
    pass


@_record
class ZoomCommand(Command):
    pass


@_record
class CapturePhotoCommand(Command):
    pass


@_record
class SwitchCameraCommand(Command):
    pass


@_record
class StartRecordingCommand(Command):
    pass


@_record
class StopNetworkCaptureCommand(Command):
    pass


@_record
class StopLogCaptureCommand(Command):
    pass


@_record
class PageSourceCommand(Command):
    pass


@_record
class CrashLogCommand(Command):
    pass


# Apps.


@_record
class LaunchAppCommand(Command):
    package: object = None


@_record
class CloseAppCommand(Command):
    package: object = None


@_record
class ClearAppDataCommand(Command):
    package: object = None


@_record
class UninstallAppCommand(Command):
    package: object


@_record
class GrantPermissionsCommand(Command):
    package: object
    permissions: object = field(default_factory=list)


@_record
class InstallAppCommand(Command):
    apk_path: object


# Elements and text.


@_record
class TapCommand(Command):
    target: object


@_record
class DoubleTapCommand(Command):
    target: object


@_record
class ClearCommand(Command):
    target: object


@_record
class VisibleCommand(Command):
    target: object


@_record
class DrawSignatureCommand(Command):
    target: object = None


@_record
class FillCommand(Command):
    target: object
    value: object


@_record
class SendKeysCommand(Command):
    value: object


@_record
class FillFocusedCommand(Command):
    value: object


@_record
class LongPressCommand(Command):
    target: object
    duration: object = 1000


# Gestures and scrolling.


@_record
class SwipeCommand(Command):
    x1: object
    y1: object
    x2: object
    y2: object
    duration: object = 300


@_record
class FlickCommand(Command):
    x1: object
    y1: object
    x2: object
    y2: object


@_record
class DragAndDropCommand(Command):
    source: object
    target: object


@_record
class MultiTouchCommand(Command):
    points: object
    duration: object = 300


@_record
class ScrollCommand(Command):
    direction: object = "down"


@_record
class ScrollToCommand(Command):
    target: object
    direction: object = "down"


# Waits.


@_record
class WaitElementCommand(Command):
    target: object
    condition: object = "visible"
    timeout: object = 30


@_record
class LoaderWaitCommand(Command):
    timeout: object = 30


@_record
class PageReadyCommand(Command):
    timeout: object = 30


@_record
class WaitCommand(Command):
    condition: object
    timeout: object = 30


# Keys, navigation and raw commands.


@_record
class PressKeyCommand(Command):
    key: object


@_record
class NavigateCommand(Command):
    url: object


@_record
class ShellCommand(Command):
    command: object


@_record
class ADBCommand(Command):
    args: object = field(default_factory=list)


# Device settings and connections.


@_record
class SetOrientationCommand(Command):
    orientation: object


@_record
class ToggleWifiCommand(Command):
    enabled: object


@_record
class ToggleBluetoothCommand(Command):
    enabled: object


@_record
class SetLocationCommand(Command):
    latitude: object
    longitude: object


@_record
class ConnectDeviceCommand(Command):
    serial: object


@_record
class DisconnectDeviceCommand(Command):
    serial: object = None


# Images, captures and media.


@_record
class ImageClickCommand(Command):
    template_path: object
    threshold: object = 0.8


@_record
class NetworkCaptureCommand(Command):
    active: object = True
    path: object = None


@_record
class StartLogCaptureCommand(Command):
    path: object = None


@_record
class ScreenshotCommand(Command):
    name: object = None


@_record
class StopRecordingCommand(Command):
    name: object = None


@_record
class ElementScreenshotCommand(Command):
    target: object
    name: object = None


# Dropdowns, toggles and relational targets.


@_record
class SelectCommand(Command):
    target: object
    option: object = None
    index: object = None


@_record
class SetCheckedCommand(Command):
    target: object
    value: object = True


@_record
class RelationalCommand(Command):
    anchor: object
    relation: object
    target_text: object = None
    target_type: object = None
    action: object = "tap"
    value: object = None


__all__ = ["Command"] + sorted(
    name for name, value in list(globals().items()) if isinstance(value, type) and issubclass(value, Command)
    and value is not Command
)
