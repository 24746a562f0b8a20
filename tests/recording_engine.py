"""The one recording stand-in for the device engine (and other collaborators called by name), for every suite."""


class RecordingEngine:
    """Records every operation called on it in `calls` as (name, args, kwargs) and answers from `answers` by
    name: a value, an exception instance (raised), or a callable given the call's arguments; None when absent.

    Made like ADBRuntime, it keeps those keyword arguments in `init_kwargs` and offers `adb_bin` and
    `scrcpy_bin`; `calls` may be a list shared with another fake, so the calls of both interleave in one record.
    Every engine made is appended to the class's `made` (the `engine_class` fixture gives a fresh class).
    """

    made = []

    def __init__(self, serial=None, adb_path=None, scrcpy_path=None, log_path=None, *, calls=None):
        self.init_kwargs = {"serial": serial, "adb_path": adb_path, "scrcpy_path": scrcpy_path}
        self.adb_bin = adb_path or "adb"
        self.scrcpy_bin = scrcpy_path or "scrcpy"
        self.calls = [] if calls is None else calls
        self.answers = {}
        type(self).made.append(self)

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)

        def operation(*args, **kwargs):
            self.calls.append((name, args, kwargs))
            answer = self.answers.get(name)
            if isinstance(answer, BaseException):
                raise answer
            return answer(*args, **kwargs) if callable(answer) else answer

        return operation
