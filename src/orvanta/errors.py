"""Error classes of Orvanta. Each is built with one message text; its str() is that text."""


class OrvantaError(Exception):
    """Base class of Orvanta's own errors."""

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message


class WaitTimeoutError(OrvantaError):
    """A wait ran out of time."""


class VisualDifferenceError(OrvantaError):
    """A screenshot differs from its stored baseline."""


class RestCallerError(OrvantaError):
    """An HTTP call failed or returned an unexpected status."""


class DeviceError(OrvantaError):
    """The device could not be driven: adb could not reach it, an adb run did not end in time, or an adb run
    that a step stands on failed."""


class DeviceUnreachableError(DeviceError):
    """An adb run failed because adb could not reach the device (gone, offline, unauthorized, none attached,
    or the adb server not reachable). `serial` is the engine's device (None: the one adb finds), `state` what
    adb said of it, `command` the arguments of the run after the adb program."""

    def __init__(self, message: str, serial: str | None = None, state: str | None = None,
                 command: list[str] | None = None) -> None:
        super().__init__(message)
        self.serial = serial
        self.state = state
        self.command = command


class AdbTimeoutError(DeviceError):
    """An adb run did not end within its time limit (`limit`, seconds) and was killed; `command` is the
    arguments of the run after the adb program."""

    def __init__(self, message: str, command: list[str] | None = None, limit: float | None = None) -> None:
        super().__init__(message)
        self.command = command
        self.limit = limit


class AdbCommandError(DeviceError):
    """An adb run that a step stands on failed (an app not installed, a file not copied); the message quotes
    adb's own words. `command` is the arguments of the run after the adb program, `returncode` its exit status."""

    def __init__(self, message: str, command: list[str] | None = None, returncode: int | None = None) -> None:
        super().__init__(message)
        self.command = command
        self.returncode = returncode


__all__ = ["OrvantaError", "WaitTimeoutError", "VisualDifferenceError", "RestCallerError", "DeviceError",
           "DeviceUnreachableError", "AdbTimeoutError", "AdbCommandError"]
