"""Fakes for the device engine's unit tests: the scripted adb runner and sample screens."""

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
    """Stands in for ADBRuntime._run_adb: records each argument list (`calls`) and answers like a device.

    The cat of the dump file prints `xml`, then `xml` becomes the first of `next_screens` if any (or, with
    `cat_result` set, answers that (returncode, stdout, stderr)); `dump_result` is (returncode, stdout,
    stderr) of the dump run; any other command prints its entry in
    `answers` (keyed by the arguments joined with blanks; empty when absent), after which `on_command(args)`
    may change the screen (a tap, a swipe). With `fail` set, every run raises it. Each run moves the
    `clock` (the fake clock, when given) on by 0.01 seconds.
    """

    def __init__(self, clock=None, xml="", answers=None, fail=None):
        self.clock = clock
        self.xml = xml
        self.answers = answers or {}
        self.fail = fail
        self.calls = []
        self.dump_result = (0, "UI hierchary dumped to: /sdcard/view.xml\n", "")
        self.cat_result = None
        self.on_command = None
        self.next_screens = []

    def __call__(self, args):
        args = list(args)
        self.calls.append(args)
        if self.fail is not None:
            raise self.fail
        if self.clock is not None:
            self.clock.advance(0.01)
        if args == DUMP:
            return subprocess.CompletedProcess(args, *self.dump_result)
        if args == CAT and self.cat_result is not None:
            return subprocess.CompletedProcess(args, *self.cat_result)
        if args == CAT:
            shown = self.xml
            if self.next_screens:
                self.xml = self.next_screens.pop(0)
            return subprocess.CompletedProcess(args, 0, shown, "")
        out = self.answers.get(" ".join(args), "")
        if self.on_command:
            self.on_command(args)
        return subprocess.CompletedProcess(args, 0, out, "")

    @property
    def dumps(self):
        return self.calls.count(DUMP)

    @property
    def commands(self):
        """The calls other than the two runs of a dump."""
        return [c for c in self.calls if c not in (DUMP, CAT)]
