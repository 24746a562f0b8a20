"""State of one simulated phone: apps and their activities, input, files,
packages, settings, properties and log buffers."""

from __future__ import annotations

import io
import itertools
import posixpath
import re
import threading
import time
import zipfile
from dataclasses import dataclass, field

from . import apps
from .apps import CHROME, LAUNCHER, SAMPLE, SCREENS, Activity, PlainAppScreen, Task
from .logcat import LogBuffers
from .ui import hit_test, to_xml

PHYSICAL_SIZE = (1080, 2400)
PHYSICAL_DENSITY = 420

DEFAULT_PROPS = {
    "ro.build.version.release": "13",
    "ro.build.version.sdk": "33",
    "ro.build.id": "TE1A.220922.012",
    "ro.build.type": "userdebug",
    "ro.build.version.incremental": "9022245",
    "ro.build.fingerprint": "google/sdk_gphone64_x86_64/emulator64_x86_64:13/TE1A.220922.012/9022245:userdebug/dev-keys",
    "ro.product.model": "sdk_gphone64_x86_64",
    "ro.product.manufacturer": "Google",
    "ro.product.brand": "google",
    "ro.product.name": "sdk_gphone64_x86_64",
    "ro.product.device": "emulator64_x86_64",
    "ro.product.cpu.abi": "x86_64",
    "ro.hardware": "ranchu",
    "ro.kernel.qemu": "1",
    "ro.boot.qemu": "1",
    "ro.sf.lcd_density": str(PHYSICAL_DENSITY),
    "persist.sys.locale": "en-US",
    "persist.sys.timezone": "UTC",
    "sys.boot_completed": "1",
    "dev.bootcomplete": "1",
    "init.svc.adbd": "running",
    "service.adb.root": "0",
}

DEFAULT_DIRS = {
    "/", "/sdcard", "/sdcard/Download", "/sdcard/DCIM", "/sdcard/DCIM/Camera", "/sdcard/Pictures",
    "/sdcard/Movies", "/sdcard/Music", "/sdcard/Documents", "/storage", "/storage/emulated",
    "/storage/emulated/0", "/data", "/data/local", "/data/local/tmp", "/system", "/system/bin",
    "/system/app", "/vendor", "/proc", "/dev", "/mnt", "/etc",
}
READ_ONLY = ("/system", "/vendor", "/proc", "/dev", "/etc", "/")

_uids = itertools.count(10120)
_pids = itertools.count(4312, 37)


@dataclass
class Package:
    name: str
    label: str
    system: bool = False
    screen: object = None        # Screen of the launcher activity, or None
    version: str = "1.0"
    path: str = ""
    uid: int = field(default_factory=lambda: next(_uids))
    permissions: set = field(default_factory=set)

    @property
    def launchable(self) -> bool:
        return self.screen is not None

    @property
    def launcher_activity(self) -> str | None:
        return self.screen.activity if self.screen is not None else None


@dataclass
class DevProc:
    """A long-running device process (screenrecord, streaming logcat)."""
    name: str
    pid: int
    stop: threading.Event = field(default_factory=threading.Event)
    signal: str | None = None


class Device:
    def __init__(self, serial: str, state: str = "device"):
        self.serial = serial
        self.state = state
        self.faults = None  # the server's fault switches, set when a server adds the device
        self.lock = threading.RLock()
        self.logcat = LogBuffers()
        self.props = dict(DEFAULT_PROPS)
        self.props["ro.serialno"] = serial
        self.override_size: tuple[int, int] | None = None
        self.override_density: int | None = None
        self.settings = {
            "system": {"accelerometer_rotation": "1", "user_rotation": "0", "screen_brightness": "102",
                       "font_scale": "1.0"},
            "secure": {"location_mode": "0", "android_id": "a1b2c3d4e5f60718",
                       "default_input_method": "com.android.inputmethod.latin/.LatinIME"},
            "global": {"wifi_on": "1", "bluetooth_on": "0", "airplane_mode_on": "0", "adb_enabled": "1",
                       "mobile_data": "1"},
        }
        self.files: dict[str, bytes] = {}
        self.mtimes: dict[str, float] = {}
        self.dirs: set[str] = set(DEFAULT_DIRS)
        self.packages: dict[str, Package] = {}
        self.app_data: dict[str, dict] = {}
        self.pids: dict[str, int] = {}
        self.tasks: list[Task] = []
        self.keyboard_shown = False
        self.location: tuple[float, float] | None = None
        self.procs: list[DevProc] = []
        self.broadcasts: list[dict] = []
        self.loader_dumps = 2
        self.top_style = "toybox"
        self.boot_time = time.time() - 3600
        for name, label, system, screen in (
                ("android", "Android System", True, None),
                ("com.android.systemui", "System UI", True, None),
                ("com.android.shell", "Shell", True, None),
                ("com.android.phone", "Phone Services", True, None),
                ("com.android.providers.settings", "Settings Storage", True, None),
                ("com.android.inputmethod.latin", "Android Keyboard (AOSP)", True, None),
                ("com.android.settings", "Settings", True,
                 PlainAppScreen("com.android.settings", "Settings", "com.android.settings.Settings")),
                (LAUNCHER, "Quickstep", True, None),
                (CHROME, "Chrome", True, SCREENS["browser"]),
                (SAMPLE, "Orvanta Sample", False, SCREENS["login"])):
            path = ("/system/app/%s/%s.apk" % (name, name.rsplit(".", 1)[-1]) if system else
                    "/data/app/%s-1/base.apk" % name)
            self.packages[name] = Package(name, label, system, screen, path=path)
        home = Task(LAUNCHER)
        home.activities.append(Activity(SCREENS["launcher"]))
        self.tasks.append(home)
        self.pid_of(LAUNCHER)
        self.pid_of("com.android.systemui")
        self.launch(SAMPLE)

    # ------------------------------------------------------------ display

    def rotation(self) -> int:
        if self.settings["system"].get("accelerometer_rotation", "1") == "0":
            try:
                return int(self.settings["system"].get("user_rotation", "0")) % 4
            except ValueError:
                return 0
        return 0

    def display_size(self) -> tuple[int, int]:
        w, h = self.override_size or PHYSICAL_SIZE
        if self.rotation() % 2:
            w, h = h, w
        return w, h

    def density(self) -> int:
        return self.override_density or PHYSICAL_DENSITY

    # ------------------------------------------------------------ apps

    def pid_of(self, package: str) -> int:
        with self.lock:
            if package not in self.pids:
                self.pids[package] = next(_pids)
            return self.pids[package]

    def foreground(self) -> Activity:
        with self.lock:
            return self.tasks[-1].activities[-1]

    @property
    def foreground_package(self) -> str:
        return self.foreground().package

    @property
    def screen(self) -> str:
        act = self.foreground()
        return act.overlay or act.screen.name

    def _task_for(self, package: str) -> Task | None:
        for t in self.tasks:
            if t.package == package:
                return t
        return None

    def _log_start(self, act: Activity, action="android.intent.action.MAIN", extra=""):
        sp = self.pid_of("android")
        self.logcat.log("system", "I", "ActivityTaskManager",
                        "START u0 {act=%s%s flg=0x10000000 cmp=%s} from uid 2000" % (action, extra, act.component),
                        pid=sp, tid=sp + 112)
        self.pid_of(act.package)
        self.logcat.log("system", "I", "ActivityTaskManager", "Displayed %s: +%dms" % (act.component, 180 +
                        len(act.cls) * 3), pid=sp, tid=sp + 140)

    def start(self, screen, replace=False, clear_task=False, new_task=False, log=True) -> Activity:
        """Start an activity of the foreground app (or of screen.package in
        its own task when new_task)."""
        with self.lock:
            self.keyboard_shown = False
            task = self.tasks[-1]
            if new_task or task.package != screen.package:
                task = self._task_for(screen.package)
                if task is None:
                    task = Task(screen.package)
                    self.tasks.append(task)
                else:
                    self.tasks.remove(task)
                    self.tasks.append(task)
            if clear_task:
                task.activities.clear()
            elif replace and task.activities:
                task.activities.pop()
            act = Activity(screen)
            task.activities.append(act)
            screen.on_start(self, act)
            if log:
                self._log_start(act)
            return act

    def launch(self, package: str) -> bool:
        """Bring the package's task to the front, starting its launcher
        activity when it has none; False when the package has no launcher activity."""
        with self.lock:
            pkg = self.packages.get(package)
            if pkg is None or not pkg.launchable:
                return False
            self.keyboard_shown = False
            task = self._task_for(package)
            if task is not None:
                self.tasks.remove(task)
                self.tasks.append(task)
                return True
            self.start(pkg.screen, new_task=True)
            return True

    def finish(self, act: Activity) -> None:
        with self.lock:
            for t in self.tasks:
                if act in t.activities:
                    t.activities.remove(act)
                    if not t.activities:
                        self.tasks.remove(t)
                    break
            self.keyboard_shown = False
            self._ensure_home()

    def _ensure_home(self):
        if not self._task_for(LAUNCHER):
            home = Task(LAUNCHER)
            home.activities.append(Activity(SCREENS["launcher"]))
            self.tasks.insert(0, home)

    def go_home(self) -> None:
        with self.lock:
            self.keyboard_shown = False
            t = self._task_for(LAUNCHER)
            self.tasks.remove(t)
            self.tasks.append(t)

    def force_stop(self, package: str) -> None:
        with self.lock:
            if package == LAUNCHER:
                return
            was_front = self.foreground_package == package
            self.tasks = [t for t in self.tasks if t.package != package]
            self._ensure_home()
            if was_front:
                self.go_home()
            if package in self.pids:
                del self.pids[package]
            if package == SAMPLE:
                d = self.app_data.get(SAMPLE)
                if d:
                    d["user"] = None
                    d["status"] = ""

    def clear_data(self, package: str) -> None:
        with self.lock:
            self.force_stop(package)
            self.app_data.pop(package, None)

    def crash(self, package: str) -> None:
        with self.lock:
            pid = self.pid_of(package)
            act = self.foreground()
            for line in ("FATAL EXCEPTION: main",
                         "Process: %s, PID: %d" % (package, pid),
                         "java.lang.IllegalStateException: Crash requested by the user",
                         "\tat %s.onCrashClicked(%s.kt:42)" % (act.cls, act.cls.rsplit(".", 1)[-1]),
                         "\tat android.view.View.performClick(View.java:7448)",
                         "\tat android.view.View.performClickInternal(View.java:7425)",
                         "\tat android.os.Handler.handleCallback(Handler.java:942)",
                         "\tat android.os.Looper.loopOnce(Looper.java:201)",
                         "\tat android.app.ActivityThread.main(ActivityThread.java:7898)"):
                self.logcat.log("crash", "E", "AndroidRuntime", line, pid=pid)
            sp = self.pid_of("android")
            self.logcat.log("system", "I", "ActivityManager", "Process %s (pid %d) has died: fg  TOP " % (package, pid),
                            pid=sp)
            self.force_stop(package)

    def open_url(self, url: str) -> Activity:
        with self.lock:
            task = self._task_for(CHROME)
            if task is None:
                act = self.start(SCREENS["browser"], new_task=True, log=False)
                self._log_start(act, "android.intent.action.VIEW", " dat=%s" % url)
            else:
                self.tasks.remove(task)
                self.tasks.append(task)
                act = task.activities[-1]
            SCREENS["browser"].open(self, act, url)
            return act

    def go_to(self, name: str) -> None:
        """Put a named screen in front: launcher, login, home, items,
        settings, signature, camera, dialog, language_picker, browser."""
        with self.lock:
            if name == "launcher":
                self.go_home()
                return
            if name == "browser":
                self.force_stop(CHROME)
                self.launch(CHROME)
                return
            self.force_stop(SAMPLE)
            self.launch(SAMPLE)
            if name == "login":
                return
            apps.data(self)["user"] = "demo"
            self.start(SCREENS["home"], replace=True, log=False)
            if name == "home":
                return
            if name == "dialog":
                self.foreground().overlay = "dialog"
                return
            base = apps.OVERLAY_SCREENS.get(name, name)
            if base not in SCREENS or SCREENS[base].package != SAMPLE:
                raise KeyError("unknown screen %r" % name)
            act = self.start(SCREENS[base], log=False)
            if base != name:
                act.overlay = name

    # ------------------------------------------------------------ windows, dump, screenshot

    def windows(self):
        """(activity window, overlay window or None) of the foreground activity."""
        with self.lock:
            act = self.foreground()
            W, H = self.display_size()
            main = act.screen.build(self, act, W, H)
            over = act.screen.overlay(self, act, W, H) if act.overlay else None
            return main, over

    def dump_xml(self) -> str:
        with self.lock:
            main, over = self.windows()
            W, H = self.display_size()
            return to_xml(over or main, (0, 0, W, H), self.rotation())

    def after_dump(self) -> None:
        with self.lock:
            act = self.foreground()
            act.screen.on_dump(self, act)

    def screenshot_png(self) -> bytes:
        from .render import render_png
        with self.lock:
            return render_png(self)

    def render_signature(self, strokes) -> bytes:
        from .render import signature_png
        return signature_png(strokes)

    def render_photo(self) -> bytes:
        from .render import photo_jpeg
        return photo_jpeg()

    # ------------------------------------------------------------ input

    def tap(self, x: int, y: int) -> None:
        with self.lock:
            act = self.foreground()
            main, over = self.windows()
            W, H = self.display_size()
            screen = (0, 0, W, H)
            if over is not None:
                b = over.bounds
                if not (b[0] <= x < b[2] and b[1] <= y < b[3]):
                    act.overlay = None  # a touch outside a dialog cancels it
                    return
                node = hit_test(over, screen, x, y)
            else:
                node = hit_test(main, screen, x, y)
            if node is None:
                return
            if node.field_key:
                self.focus_field(act, node.field_key)
            elif node.on_tap is not None:
                node.on_tap()

    def focus_field(self, act: Activity, key: str) -> None:
        with self.lock:
            act.focus = key
            act.select_all = False
            act.cursor[key] = len(act.fields.get(key, ""))
            self.keyboard_shown = True
            act.screen.on_focus(self, act, key)

    def move_focus(self, act: Activity, key: str) -> None:
        self.focus_field(act, key)

    def focused_text(self) -> str | None:
        """Value of the focused field of the foreground activity, or None."""
        with self.lock:
            act = self.foreground()
            return act.fields.get(act.focus, "") if act.focus else None

    def field(self, key: str) -> str:
        with self.lock:
            return self.foreground().fields.get(key, "")

    @property
    def fields(self) -> dict:
        return dict(self.foreground().fields)

    def insert_text(self, act: Activity, text: str) -> None:
        key = act.focus
        if key is None:
            return
        val = act.fields.get(key, "")
        if act.select_all:
            val, cur = "", 0
            act.select_all = False
        else:
            cur = min(act.cursor.get(key, len(val)), len(val))
        act.fields[key] = val[:cur] + text + val[cur:]
        act.cursor[key] = cur + len(text)

    def input_text(self, text: str) -> None:
        with self.lock:
            act = self.foreground()
            if act.overlay is None:
                self.insert_text(act, text)

    def swipe(self, x1, y1, x2, y2, duration: int) -> None:
        with self.lock:
            act = self.foreground()
            if act.overlay is not None:
                return
            if abs(x2 - x1) + abs(y2 - y1) < 20 and duration >= 400:
                return  # a long press: nothing in these apps reacts to it
            act.screen.on_swipe(self, act, x1, y1, x2, y2, duration)

    def back(self) -> None:
        with self.lock:
            act = self.foreground()
            if act.overlay is not None:
                act.overlay = None
                return
            if self.keyboard_shown:
                self.keyboard_shown = False
                return
            if act.package == LAUNCHER:
                return
            if act.screen.on_back(self, act):
                return
            self.finish(act)

    def keyevent(self, code: int, meta: int = 0) -> None:
        from .keys import CHARS, SHIFT_CHARS
        with self.lock:
            act = self.foreground()
            key = act.focus if act.overlay is None else None
            if code == 3:
                self.go_home()
            elif code == 4:
                self.back()
            elif code == 111:
                self.keyboard_shown = False
            elif key is None:
                pass  # no focused field: other keys have no effect in these apps
            elif code == 29 and meta & 0x1000:
                act.select_all = True
            elif code == 66:
                act.select_all = False
                act.screen.on_enter(self, act, key)
            elif code in (67, 112):  # DEL removes the character before the cursor, FORWARD_DEL the one after
                val = act.fields.get(key, "")
                if act.select_all:
                    act.fields[key], act.cursor[key] = "", 0
                    act.select_all = False
                else:
                    cur = min(act.cursor.get(key, len(val)), len(val))
                    if code == 112:
                        act.fields[key] = val[:cur] + val[cur + 1:]
                    elif cur:
                        act.fields[key] = val[:cur - 1] + val[cur:]
                        act.cursor[key] = cur - 1
            elif code == 122:
                act.cursor[key] = 0
                act.select_all = False
            elif code == 123:
                act.cursor[key] = len(act.fields.get(key, ""))
                act.select_all = False
            elif code == 61:
                order = act.screen.fields_order(act)
                if key in order and len(order) > 1:
                    self.focus_field(act, order[(order.index(key) + 1) % len(order)])
            elif code in CHARS:
                ch = SHIFT_CHARS.get(code, CHARS[code].upper()) if meta & 0x41 else CHARS[code]
                self.insert_text(act, ch)

    # ------------------------------------------------------------ files

    @staticmethod
    def norm(path: str) -> str:
        p = posixpath.normpath("/" + path.lstrip("/")) if path else "/"
        for alias in ("/storage/emulated/0", "/storage/self/primary", "/mnt/sdcard"):
            if p == alias or p.startswith(alias + "/"):
                p = "/sdcard" + p[len(alias):]
        return p

    def is_dir(self, path: str) -> bool:
        p = self.norm(path)
        with self.lock:
            if p in self.dirs:
                return True
            pre = p.rstrip("/") + "/"
            return any(f.startswith(pre) for f in self.files)

    def read_file(self, path: str) -> bytes | None:
        with self.lock:
            return self.files.get(self.norm(path))

    def check_writable(self, path: str) -> str | None:
        p = self.norm(path)
        if self.is_dir(p):
            return "Is a directory"
        parent = posixpath.dirname(p)
        if any(parent == ro or parent.startswith(ro + "/") for ro in READ_ONLY if ro != "/") or parent == "/":
            return "Read-only file system"
        if not self.is_dir(parent):
            return "No such file or directory"
        return None

    def write_file(self, path: str, data: bytes, append: bool = False, mtime: float | None = None) -> None:
        p = self.norm(path)
        with self.lock:
            parent = posixpath.dirname(p)
            while parent not in ("/", "") and parent not in self.dirs:
                self.dirs.add(parent)
                parent = posixpath.dirname(parent)
            self.files[p] = (self.files.get(p, b"") if append else b"") + data
            self.mtimes[p] = time.time() if mtime is None else mtime

    def delete(self, path: str, recursive: bool = False) -> str | None:
        """Remove a file (or a folder with recursive); an error text or None."""
        p = self.norm(path)
        with self.lock:
            if p in self.files:
                del self.files[p]
                self.mtimes.pop(p, None)
                return None
            if self.is_dir(p):
                if not recursive:
                    return "Is a directory"
                pre = p.rstrip("/") + "/"
                for f in [f for f in self.files if f.startswith(pre)]:
                    del self.files[f]
                self.dirs = {d for d in self.dirs if not (d == p or d.startswith(pre))}
                return None
            return "No such file or directory"

    def list_dir(self, path: str) -> list[str] | None:
        p = self.norm(path)
        with self.lock:
            if not self.is_dir(p):
                return None
            pre = p.rstrip("/") + "/"
            names = set()
            for f in list(self.files) + list(self.dirs):
                if f.startswith(pre) and f != p:
                    names.add(f[len(pre):].split("/", 1)[0])
            return sorted(names)

    # ------------------------------------------------------------ packages

    @property
    def installed_packages(self) -> list[str]:
        with self.lock:
            return sorted(self.packages)

    def install(self, apk_path: str) -> tuple[bool, str]:
        """`pm install` of a file on the device: (success, message)."""
        data = self.read_file(apk_path)
        if data is None:
            return False, ("Error: Unable to open file: %s\nConsider using a file under /data/local/tmp/"
                           % apk_path)
        info = read_apk(data)
        if info is None:
            return False, ("Failure [INSTALL_PARSE_FAILED_NOT_APK: Failed parse during installPackageLI: "
                           "Failed to parse %s]" % apk_path)
        name, label, version = info
        with self.lock:
            old = self.packages.get(name)
            if old is not None and old.system:
                return False, "Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package %s signatures do not match " \
                              "previously installed version; ignoring!]" % name
            self.force_stop(name)
            pkg = Package(name, label, False, PlainAppScreen(name, label), version=version,
                          path="/data/app/%s-1/base.apk" % name)
            if old is not None:
                pkg.uid, pkg.permissions = old.uid, old.permissions
            self.packages[name] = pkg
            sp = self.pid_of("android")
            self.logcat.log("system", "I", "PackageManager", "Package %s codePath changed from %s to %s"
                            % (name, apk_path, pkg.path) if old else "Installed package %s" % name, pid=sp)
            return True, "Success"

    def uninstall(self, name: str) -> bool:
        with self.lock:
            pkg = self.packages.get(name)
            if pkg is None or pkg.system:
                return False
            self.force_stop(name)
            del self.packages[name]
            self.app_data.pop(name, None)
            return True

    # ------------------------------------------------------------ processes

    def start_proc(self, name: str) -> DevProc:
        with self.lock:
            p = DevProc(name, next(_pids))
            self.procs.append(p)
            return p

    def end_proc(self, p: DevProc) -> None:
        with self.lock:
            if p in self.procs:
                self.procs.remove(p)

    def kill_procs(self, name: str, signal: str = "TERM") -> int:
        with self.lock:
            hit = [p for p in self.procs if p.name == name]
            for p in hit:
                p.signal = signal
                p.stop.set()
            return len(hit)

    def stop_all(self) -> None:
        with self.lock:
            for p in self.procs:
                p.signal = "HUP"
                p.stop.set()
        self.logcat.wake()


def read_apk(data: bytes):
    """(package, label, version) from the plain-text AndroidManifest.xml of a
    zip, as written by make_apk; None when the file is no such archive."""
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            manifest = z.read("AndroidManifest.xml").decode("utf-8", "replace")
    except (zipfile.BadZipFile, KeyError, OSError):
        return None
    m = re.search(r'package="([A-Za-z0-9_.]+)"', manifest)
    if not m:
        return None
    label = re.search(r'android:label="([^"]*)"', manifest)
    version = re.search(r'android:versionName="([^"]*)"', manifest)
    return m.group(1), label.group(1) if label else m.group(1).rsplit(".", 1)[-1], \
        version.group(1) if version else "1.0"


def make_apk(path: str, package: str, label: str | None = None, version: str = "1.0") -> str:
    """Write a minimal archive that the simulated package manager accepts."""
    manifest = ('<?xml version="1.0" encoding="utf-8"?>\n'
                '<manifest xmlns:android="http://schemas.android.com/apk/res/android" package="%s" '
                'android:versionName="%s">\n  <application android:label="%s" />\n</manifest>\n'
                % (package, version, label or package.rsplit(".", 1)[-1].capitalize()))
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("AndroidManifest.xml", manifest)
        z.writestr("classes.dex", b"dex\n035\0" + bytes(64))
    return path
