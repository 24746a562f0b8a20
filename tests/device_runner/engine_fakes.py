"""Fakes for the device engine's unit tests: a scripted adb runner, a fake clock and sample screens."""

import subprocess
from xml.sax.saxutils import quoteattr

DUMP = ["shell", "uiautomator", "dump", "/sdcard/view.xml"]
CAT = ["shell", "cat", "/sdcard/view.xml"]


def screen(*nodes):
    """A dump whose root holds one <node> per attribute mapping, in order."""
    body = "".join("<node " + " ".join(f"{k}={quoteattr(v)}" for k, v in n.items()) + " />" for n in nodes)
    return f"<?xml version='1.0' encoding='UTF-8' standalone='yes' ?><hierarchy rotation=\"0\">{body}</hierarchy>"


LOGIN = screen(
    {"text": "Welcome", "class": "android.widget.TextView", "bounds": "[0,100][1080,200]"},
    {"text": "", "resource-id": "com.example.app:id/username", "class": "android.widget.EditText",
     "bounds": "[40,300][1040,400]"},
    {"text": "Login", "class": "android.widget.Button", "clickable": "true", "bounds": "[340,1150][740,1250]"},
)


class FakeAdb:
    """Stands in for ADBRuntime._run_adb: records each argument list and answers like a device.

    The cat of the dump file prints `xml`, then `xml` becomes the first of `next_screens` if any;
    `dump_result` is (returncode, stdout, stderr) of the dump run; `on_command(args)` may change the
    screen after any other command (a tap, a swipe).
    """

    def __init__(self, clock, xml=""):
        self.clock = clock
        self.xml = xml
        self.calls = []
        self.dump_result = (0, "UI hierchary dumped to: /sdcard/view.xml\n", "")
        self.on_command = None
        self.next_screens = []

    def __call__(self, args):
        args = list(args)
        self.calls.append(args)
        self.clock.advance(0.01)
        if args == DUMP:
            return subprocess.CompletedProcess(args, *self.dump_result)
        if args == CAT:
            shown = self.xml
            if self.next_screens:
                self.xml = self.next_screens.pop(0)
            return subprocess.CompletedProcess(args, 0, shown, "")
        if self.on_command:
            self.on_command(args)
        return subprocess.CompletedProcess(args, 0, "", "")

    @property
    def dumps(self):
        return self.calls.count(DUMP)

    @property
    def commands(self):
        """The calls other than the two runs of a dump."""
        return [c for c in self.calls if c not in (DUMP, CAT)]


class FakeClock:
    """time.sleep records its pauses, moves the clock on and returns at once. With `tick` set, every
    monotonic reading also moves it on, so time-outs counted on it run out without waiting; `on_sleep`
    is called with each pause (to let another process catch up)."""

    def __init__(self):
        self.now = 1_700_000_000.0
        self.sleeps = []
        self.tick = 0.0
        self.on_sleep = None

    def advance(self, seconds):
        self.now += seconds

    def sleep(self, seconds):
        self.sleeps.append(seconds)
        self.now += seconds
        if self.on_sleep is not None:
            self.on_sleep(seconds)

    def time(self):
        return self.now

    def monotonic(self):
        self.now += self.tick
        return self.now
