"""Device-side programs of the simulated phone, printing what a phone prints."""

from __future__ import annotations

import re
import struct
import time
from urllib.parse import urlsplit

from .apps import CHROME, LAUNCHER, SAMPLE, SCREENS
from .device import PHYSICAL_DENSITY, PHYSICAL_SIZE
from .keys import META, parse_keycode
from .logcat import run_logcat
from .shell import SH, ExitShell

COMMANDS: dict = {}


def command(*names):
    def deco(fn):
        for n in names:
            COMMANDS[n] = fn
        return fn
    return deco


def java_error(proc, cmd, exc, msg, status=255):
    proc.err("Exception occurred while executing '%s':\n%s: %s\n\tat com.android.server.%s\n"
             % (cmd, exc, msg, "pm.PackageManagerShellCommand.onCommand(PackageManagerShellCommand.java:196)"))
    return status


# ---------------------------------------------------------------- shell builtins and toybox

@command("echo")
def _echo(proc, args):
    newline = True
    escapes = False
    while args and args[0] in ("-n", "-e", "-E", "-ne", "-en"):
        newline = newline and "n" not in args[0]
        escapes = "e" in args[0]
        args = args[1:]
    text = " ".join(args)
    if escapes:
        text = text.encode("latin-1", "backslashreplace").decode("unicode_escape")
    proc.out(text + ("\n" if newline else ""))
    return 0


@command("true", ":")
def _true(proc, args):
    return 0


@command("false")
def _false(proc, args):
    return 1


@command("exit")
def _exit(proc, args):
    try:
        status = int(args[0]) & 0xFF if args else proc.shell.status
    except ValueError:
        proc.err("%s: exit: %s: bad number\n" % (SH, args[0]))
        status = 1
    raise ExitShell(status)


@command("export")
def _export(proc, args):
    for a in args:
        if "=" in a:
            k, v = a.split("=", 1)
            proc.env[k] = v
    return 0


@command("exec")
def _exec(proc, args):
    if not args:
        return 0
    fn = COMMANDS.get(args[0])
    if fn is None:
        proc.err("%s: %s: inaccessible or not found\n" % (SH, args[0]))
        raise ExitShell(127)
    raise ExitShell(fn(proc, args[1:]))


@command("cd")
def _cd(proc, args):
    target = args[0] if args else "/"
    if not proc.device.is_dir(target):
        proc.err("%s: cd: /%s: No such file or directory\n" % (SH, target.lstrip("/")))
        return 2
    proc.env["PWD"] = proc.device.norm(target)
    return 0


@command("pwd")
def _pwd(proc, args):
    proc.out(proc.env.get("PWD", "/") + "\n")
    return 0


@command("sleep")
def _sleep(proc, args):
    try:
        secs = float(args[0].rstrip("s"))
    except (IndexError, ValueError):
        proc.err("sleep: Need 1 argument\n")
        return 1
    proc.wait(secs)
    return 0


@command("id")
def _id(proc, args):
    proc.out("uid=2000(shell) gid=2000(shell) groups=2000(shell),1004(input),1007(log),1011(adb),1015(sdcard_rw),"
             "1028(sdcard_r),3001(net_bt_admin),3002(net_bt),3003(inet),3006(net_bw_stats) "
             "context=u:r:shell:s0\n")
    return 0


@command("whoami")
def _whoami(proc, args):
    proc.out("shell\n")
    return 0


@command("uname")
def _uname(proc, args):
    if "-a" in args:
        proc.out("Linux localhost 5.15.41-android13-8-00055-g4f5025129fe8-ab8949913 #1 SMP PREEMPT "
                 "Mon Aug 22 21:21:19 UTC 2022 x86_64 Toybox\n")
    else:
        proc.out("Linux\n")
    return 0


@command("date")
def _date(proc, args):
    proc.out(time.strftime("%a %b %d %H:%M:%S UTC %Y", time.gmtime()) + "\n")
    return 0


def _opts(args, flags):
    """Split leading single-letter options (combined or not) from operands."""
    found = set()
    rest = []
    only = False
    for a in args:
        if not only and a == "--":
            only = True
        elif not only and a.startswith("-") and len(a) > 1 and all(c in flags for c in a[1:]):
            found.update(a[1:])
        else:
            rest.append(a)
    return found, rest


@command("cat")
def _cat(proc, args):
    _, files = _opts(args, "uvetA")
    if not files:
        proc.out(proc.stdin)
        return 0
    status = 0
    for f in files:
        if f == "-":
            proc.out(proc.stdin)
            continue
        data = proc.device.read_file(f)
        if data is None:
            if proc.device.is_dir(f):
                proc.err("cat: %s: Is a directory\n" % f)
            else:
                proc.err("cat: %s: No such file or directory\n" % f)
            status = 1
        else:
            proc.out(data)
    return status


@command("rm")
def _rm(proc, args):
    flags, files = _opts(args, "frRiv")
    if not files:
        proc.err("rm: Needs 1 argument (see \"rm --help\")\n")
        return 1
    status = 0
    for f in files:
        problem = proc.device.delete(f, recursive=bool(flags & {"r", "R"}))
        if problem == "Is a directory":
            proc.err("rm: %s: Is a directory\n" % f)
            status = 1
        elif problem and "f" not in flags:
            proc.err("rm: %s: %s\n" % (f, problem))
            status = 1
    return status


@command("mkdir")
def _mkdir(proc, args):
    flags, dirs = _opts(args, "pv")
    status = 0
    dev = proc.device
    for d in dirs:
        p = dev.norm(d)
        if dev.is_dir(p):
            if "p" not in flags:
                proc.err("mkdir: '%s': File exists\n" % d)
                status = 1
            continue
        parent = p.rsplit("/", 1)[0] or "/"
        if not dev.is_dir(parent) and "p" not in flags:
            proc.err("mkdir: '%s': No such file or directory\n" % d)
            status = 1
            continue
        with dev.lock:
            while p not in ("/", "") and p not in dev.dirs:
                dev.dirs.add(p)
                p = p.rsplit("/", 1)[0] or "/"
    return status


@command("touch")
def _touch(proc, args):
    for f in args:
        if not f.startswith("-"):
            if proc.device.read_file(f) is None:
                problem = proc.device.check_writable(f)
                if problem:
                    proc.err("touch: '%s': %s\n" % (f, problem))
                    return 1
                proc.device.write_file(f, b"")
    return 0


@command("ls")
def _ls(proc, args):
    flags, paths = _opts(args, "laRdh1")
    dev = proc.device
    status = 0
    for p in paths or [proc.env.get("PWD", "/")]:
        if dev.read_file(p) is not None:
            names = [p]
        else:
            names = dev.list_dir(p)
            if names is None:
                proc.err("ls: %s: No such file or directory\n" % p)
                status = 1
                continue
        if "l" in flags:
            lines = []
            for n in names:
                full = n if n.startswith("/") else p.rstrip("/") + "/" + n
                data = dev.read_file(full)
                stamp = time.strftime("%Y-%m-%d %H:%M", time.localtime(dev.mtimes.get(dev.norm(full), dev.boot_time)))
                if data is None:
                    lines.append("drwxrwx--x 2 root sdcard_rw 3452 %s %s" % (stamp, n))
                else:
                    lines.append("-rw-rw---- 1 u0_a123 sdcard_rw %d %s %s" % (len(data), stamp, n))
            proc.out("".join(line + "\n" for line in lines))
        else:
            proc.out("".join(n + "\n" for n in names))
    return status


@command("grep")
def _grep(proc, args):
    flags = set()
    pattern = None
    files = []
    it = iter(args)
    for a in it:
        if a in ("-e",):
            pattern = next(it, "")
        elif a.startswith("-") and len(a) > 1 and pattern is None and not files:
            flags.update(a[1:])
        elif pattern is None:
            pattern = a
        else:
            files.append(a)
    if pattern is None:
        proc.err("usage: grep [-abcEFHhIiLlnoqrsvwxZz] [-e PATTERN] [PATTERN] [FILE...]\n")
        return 2
    if "F" in flags:
        regex = re.escape(pattern)
    elif "E" in flags:
        regex = pattern
    else:  # basic regular expression: \( \) \{ \} \| are the operators
        regex = re.sub(r"\\([(){}|+?])|([(){}|+?])", lambda m: m.group(1) or "\\" + m.group(2), pattern)
    if "w" in flags:
        regex = r"\b(?:%s)\b" % regex
    if "x" in flags:
        regex = r"^(?:%s)$" % regex
    try:
        rx = re.compile(regex.encode("utf-8", "surrogateescape"), re.I if "i" in flags else 0)
    except re.error:
        proc.err("grep: bad regex '%s'\n" % pattern)
        return 2
    sources = [(None, proc.stdin)] if not files else []
    status = 2 if files else 0
    for f in files:
        data = proc.device.read_file(f)
        if data is None:
            if "s" not in flags:
                proc.err("grep: %s: No such file or directory\n" % f)
        else:
            sources.append((f, data))
            status = 0
    count = 0
    out = []
    for name, data in sources:
        lines = data.split(b"\n")
        if lines and lines[-1] == b"":
            lines.pop()
        for no, line in enumerate(lines, 1):
            hit = rx.search(line) is not None
            if hit != ("v" in flags):
                count += 1
                prefix = b""
                if name is not None and len(files) > 1:
                    prefix += name.encode() + b":"
                if "n" in flags:
                    prefix += b"%d:" % no
                out.append(prefix + line + b"\n")
    if "q" not in flags:
        if "c" in flags:
            proc.out("%d\n" % count)
        else:
            proc.out(b"".join(out))
    if status == 2 and not sources:
        return 2
    return 0 if count else 1


@command("head", "tail")
def _head_tail(proc, args):
    n = 10
    files = []
    it = iter(args)
    for a in it:
        if a == "-n":
            n = int(next(it, "10"))
        elif a.startswith("-n"):
            n = int(a[2:])
        elif re.fullmatch(r"-\d+", a):
            n = int(a[1:])
        else:
            files.append(a)
    data = proc.stdin if not files else (proc.device.read_file(files[0]) or b"")
    lines = data.splitlines(keepends=True)
    pick = lines[:n] if proc.args[0] == "head" else lines[-n:] if n else []
    proc.out(b"".join(pick))
    return 0


@command("wc")
def _wc(proc, args):
    data = proc.stdin
    if "-l" in args:
        proc.out("%d\n" % data.count(b"\n"))
    else:
        proc.out("%d %d %d\n" % (data.count(b"\n"), len(data.split()), len(data)))
    return 0


# ---------------------------------------------------------------- properties, settings, display

@command("getprop")
def _getprop(proc, args):
    props = proc.device.props
    if args:
        proc.out(props.get(args[0], args[1] if len(args) > 1 else "") + "\n")
    else:
        proc.out("".join("[%s]: [%s]\n" % (k, props[k]) for k in sorted(props)))
    return 0


@command("setprop")
def _setprop(proc, args):
    if len(args) != 2:
        proc.err("setprop: Need 2 arguments\n")
        return 1
    if args[0].startswith("ro.") and args[0] in proc.device.props:
        proc.err("Failed to set property '%s' to '%s'.\nSee dmesg for error reason.\n" % tuple(args))
        return 1
    proc.device.props[args[0]] = args[1]
    return 0


def _apply_setting(dev, ns, key, value):
    with dev.lock:
        if value is None:
            dev.settings[ns].pop(key, None)
        else:
            dev.settings[ns][key] = value


@command("settings")
def _settings(proc, args):
    dev = proc.device
    if "--user" in args:
        i = args.index("--user")
        args = args[:i] + args[i + 2:]
    if len(args) < 2:
        proc.err("usage:  settings [--user <USER_ID> | current] get namespace key\n"
                 "        settings [--user <USER_ID> | current] put namespace key value\n")
        return 1
    verb, ns = args[0], args[1]
    if ns not in dev.settings:
        proc.err("Invalid namespace '%s'\n" % ns)
        return 1
    if verb == "get" and len(args) >= 3:
        proc.out(dev.settings[ns].get(args[2], "null") + "\n")
    elif verb == "put" and len(args) >= 4:
        _apply_setting(dev, ns, args[2], args[3])
    elif verb == "delete" and len(args) >= 3:
        existed = args[2] in dev.settings[ns]
        _apply_setting(dev, ns, args[2], None)
        proc.out("Deleted %d rows\n" % int(existed))
    elif verb == "list":
        proc.out("".join("%s=%s\n" % kv for kv in sorted(dev.settings[ns].items())))
    else:
        proc.err("Invalid command: %s\n" % verb)
        return 1
    return 0


@command("content")
def _content(proc, args):
    dev = proc.device
    if not args:
        proc.err("usage: adb shell content [subcommand] [options]\n")
        return 1
    verb = args[0]
    uri = None
    binds = {}
    it = iter(args[1:])
    for a in it:
        if a == "--uri":
            uri = next(it, None)
        elif a == "--bind":
            binding = next(it, "")
            try:
                name, typ, val = binding.split(":", 2)
            except ValueError:
                proc.err("Error while accessing provider:settings\njava.lang.IllegalArgumentException: "
                         "Invalid binding: %s\n" % binding)
                return 1
            binds[name] = val
    if not uri:
        proc.err("Error: Content provider URI not specified\n")
        return 1
    m = re.fullmatch(r"content://settings/(system|secure|global)", uri)
    if not m:
        proc.err("Error while accessing provider:%s\njava.lang.IllegalArgumentException: Unknown URI %s\n"
                 % (urlsplit(uri).netloc, uri))
        return 1
    ns = m.group(1)
    if verb == "insert":
        if "name" not in binds:
            proc.err("Error while accessing provider:settings\njava.lang.IllegalArgumentException: "
                     "name must not be empty\n")
            return 1
        _apply_setting(dev, ns, binds["name"], binds.get("value", ""))
        return 0
    if verb == "query":
        rows = sorted(dev.settings[ns].items())
        proc.out("".join("Row: %d _id=%d, name=%s, value=%s\n" % (i, i + 1, k, v) for i, (k, v) in enumerate(rows)))
        return 0
    proc.err("Unsupported operation: %s\n" % verb)
    return 1


@command("svc")
def _svc(proc, args):
    dev = proc.device
    keys = {"wifi": "wifi_on", "bluetooth": "bluetooth_on", "data": "mobile_data"}
    if len(args) >= 2 and args[0] in keys and args[1] in ("enable", "disable"):
        on = args[1] == "enable"
        _apply_setting(dev, "global", keys[args[0]], "1" if on else "0")
        tag = {"wifi": "WifiService", "bluetooth": "BluetoothManagerService", "data": "PhoneInterfaceManager"}
        dev.logcat.log("system", "I", tag[args[0]], "set%sEnabled package=com.android.shell uid=2000 enable=%s"
                       % (args[0].capitalize(), str(on).lower()), pid=dev.pid_of("android"))
        return 0
    if args and args[0] == "power":
        return 0
    proc.out("Available commands:\n    help     Show information about the subcommands\n"
             "    power    Control the power manager\n    data     Control mobile data connectivity\n"
             "    wifi     Control the Wi-Fi manager\n    bluetooth Control Bluetooth service\n")
    return 0 if not args or args[0] == "help" else 1


@command("wm")
def _wm(proc, args):
    dev = proc.device
    if not args:
        proc.err("Window manager (window) commands:\n  size [reset|WxH|WdpxHdp]\n  density [reset|DENSITY]\n")
        return 1
    if args[0] == "size":
        if len(args) == 1:
            w, h = PHYSICAL_SIZE
            proc.out("Physical size: %dx%d\n" % (w, h))
            if dev.override_size:
                proc.out("Override size: %dx%d\n" % dev.override_size)
            return 0
        if args[1] == "reset":
            dev.override_size = None
            return 0
        m = re.fullmatch(r"(\d+)x(\d+)", args[1])
        if not m:
            proc.err("Error: bad size %s\n" % args[1])
            return 255
        dev.override_size = (int(m.group(1)), int(m.group(2)))
        return 0
    if args[0] == "density":
        if len(args) == 1:
            proc.out("Physical density: %d\n" % PHYSICAL_DENSITY)
            if dev.override_density:
                proc.out("Override density: %d\n" % dev.override_density)
            return 0
        if args[1] == "reset":
            dev.override_density = None
            return 0
        if not args[1].isdigit():
            proc.err("Error: bad number %s\n" % args[1])
            return 255
        dev.override_density = int(args[1])
        return 0
    proc.err("Unknown command: %s\n" % args[0])
    return 255


# ---------------------------------------------------------------- input

def _num(proc, sub, s):
    try:
        return int(float(s))
    except ValueError:
        proc.err("Exception occurred while executing '%s':\njava.lang.NumberFormatException: For input string: "
                 "\"%s\"\n" % (sub, s))
        raise _InputError(255)


class _InputError(Exception):
    def __init__(self, status):
        self.status = status


INPUT_USAGE = ("Usage: input [<source>] [-d DISPLAY_ID] <command> [<arg>...]\n\n"
               "The commands and default sources are:\n      text <string> (Default: keyboard)\n"
               "      keyevent [--longpress|--duration <duration to hold key down in ms>] [--doubletap] "
               "<key code number or name> ... (Default: keyboard)\n"
               "      tap <x> <y> (Default: touchscreen)\n"
               "      swipe <x1> <y1> <x2> <y2> [duration(ms)] (Default: touchscreen)\n"
               "      draganddrop <x1> <y1> <x2> <y2> [duration(ms)] (Default: touchscreen)\n")
SOURCES = {"keyboard", "mouse", "joystick", "touchnavigation", "touchpad", "trackball", "dpad", "stylus",
           "gamepad", "touchscreen", "rotaryencoder", "gamepad"}


@command("input")
def _input(proc, args):
    dev = proc.device
    if args and args[0] in SOURCES:
        args = args[1:]
    if len(args) >= 2 and args[0] == "-d":
        args = args[2:]
    if not args:
        proc.out(INPUT_USAGE)
        return 1
    sub, rest = args[0], args[1:]
    try:
        if sub == "tap":
            if len(rest) != 2:
                raise _InputError(-1)
            x, y = _num(proc, sub, rest[0]), _num(proc, sub, rest[1])
            dev.tap(x, y)
        elif sub in ("swipe", "draganddrop"):
            if len(rest) not in (4, 5):
                raise _InputError(-1)
            x1, y1, x2, y2 = (_num(proc, sub, v) for v in rest[:4])
            dur = _num(proc, sub, rest[4]) if len(rest) == 5 else 300
            dev.swipe(x1, y1, x2, y2, dur)
        elif sub == "text":
            if not rest:
                raise _InputError(-1)
            text = rest[0]
            out = []
            i = 0
            while i < len(text):
                if text.startswith("%s", i):
                    out.append(" ")
                    i += 2
                else:
                    out.append(text[i])
                    i += 1
            dev.input_text("".join(out))
        elif sub == "keyevent":
            meta = 0
            codes = []
            it = iter(rest)
            for a in it:
                if a in ("--longpress", "--doubletap"):
                    continue
                if a == "--duration":
                    next(it, None)
                    continue
                if a == "--meta":
                    m = next(it, "0")
                    meta = 0
                    for part in m.split("|"):
                        meta |= META.get(part.upper(), 0) if not part.isdigit() else int(part)
                    continue
                code = parse_keycode(a)
                codes.append(0 if code is None else code)
            if not codes:
                raise _InputError(-1)
            for c in codes:
                dev.keyevent(c, meta)
        elif sub == "keycombination":
            codes = [parse_keycode(a) or 0 for a in rest if not a.startswith("-")]
            if not codes:
                raise _InputError(-1)
            meta = 0
            for c in codes[:-1]:  # modifiers held while the last key is pressed
                meta |= {113: 0x3000, 114: 0x5000, 59: 0x41, 60: 0x81, 57: 0x12, 58: 0x22}.get(c, 0)
            dev.keyevent(codes[-1], meta)
        elif sub in ("press", "roll", "motionevent"):
            pass
        else:
            proc.err("Error: Unknown command: %s\n" % sub)
            proc.out(INPUT_USAGE)
            return 1
    except _InputError as e:
        if e.status == -1:
            proc.err("Error: Invalid arguments for command: %s\n" % sub)
            proc.out(INPUT_USAGE)
            return 1
        return e.status
    return 0


# ---------------------------------------------------------------- screen capture and dumps

@command("uiautomator")
def _uiautomator(proc, args):
    if not args or args[0] != "dump":
        proc.out("Usage: uiautomator <subcommand> [options]\n\nAvailable subcommands:\n\n"
                 "help: displays help message\n\n"
                 "dump: creates an XML dump of current UI hierarchy\n\n"
                 "events: prints out accessibility events until terminated\n\n")
        return 0 if args and args[0] == "help" else 1
    files = [a for a in args[1:] if not a.startswith("--")]
    path = files[0] if files else "/sdcard/window_dump.xml"
    faults = proc.shell.faults
    if faults is not None and faults.dump_fails:
        proc.err("ERROR: could not get idle state.\n")
        return 1
    dev = proc.device
    with dev.lock:
        xml = dev.dump_xml()
        dev.after_dump()
    spoilt = faults.dump_output if faults is not None else None
    if spoilt == "null_root":
        # What uiautomator prints when the window has no accessibility root yet: exit status 0, no file.
        proc.out("ERROR: null root node returned by UiTestAutomationBridge.\n")
        return 0
    problem = dev.check_writable(path)
    if problem:
        proc.err("ERROR: dump failed: %s: open failed: ENOENT (%s)\n" % (path, problem))
        return 1
    if spoilt == "empty":
        xml = ""
    elif spoilt == "cut":
        xml = xml[:len(xml) // 2]
    elif spoilt == "garbled":
        xml = "\x1b[0m<<hierarchy rotation=0 ?><node text=Login></hierarchy garbage"
    dev.write_file(path, xml.encode("utf-8"))
    proc.out("UI hierchary dumped to: %s\n" % path)
    return 0


@command("screencap")
def _screencap(proc, args):
    png = "-p" in args
    files = [a for a in args if not a.startswith("-")]
    dev = proc.device
    faults = proc.shell.faults
    if faults is not None and faults.screencap_fails:
        proc.err("Capturing failed.\n")
        return 1
    if files:
        path = files[0]
        png = png or path.endswith(".png")
        problem = dev.check_writable(path)
        if problem:
            proc.err("Error opening file: %s (%s).\n" % (path, problem))
            return 1
    if png:
        data = dev.screenshot_png()
    else:
        from .render import render_image
        with dev.lock:
            img = render_image(dev)
        data = struct.pack("<IIII", img.width, img.height, 1, 0) + img.tobytes()
    if files:
        dev.write_file(files[0], data)
    else:
        proc.out(data)
    return 0


MP4 = (b"\x00\x00\x00\x18ftypmp42\x00\x00\x00\x00mp42isom"
       b"\x00\x00\x00\x08free")


@command("screenrecord")
def _screenrecord(proc, args):
    limit = 180.0
    verbose = False
    files = []
    it = iter(args)
    for a in it:
        if a == "--time-limit":
            try:
                limit = min(180.0, float(next(it, "180")))
            except ValueError:
                proc.err("Invalid value for time limit\n")
                return 2
        elif a in ("--size", "--bit-rate", "--rotate", "--display-id", "--codec-name"):
            next(it, None)
        elif a == "--verbose":
            verbose = True
        elif a.startswith("--"):
            pass
        else:
            files.append(a)
    if not files:
        proc.err("Must specify output file (see --help).\n")
        return 2
    dev = proc.device
    path = files[0]
    problem = dev.check_writable(path)
    if problem:
        proc.err("Unable to open '%s': %s\n" % (path, problem))
        return 1
    W, H = dev.display_size()
    if verbose:
        proc.out("Display is %dx%d @60.00fps (orientation=ROTATION_%d), layerStack=0\n"
                 "Configuring recorder for %dx%d video/avc at 20.00Mbps\nContent area is %dx%d at offset x=0 y=0\n"
                 % (W, H, dev.rotation() * 90, W, H, W, H))
    p = dev.start_proc("screenrecord")
    started = time.monotonic()
    try:
        while not p.stop.is_set() and not proc.cancelled():
            left = limit - (time.monotonic() - started)
            if left <= 0:
                if verbose:
                    proc.out("Time limit reached\n")
                break
            p.stop.wait(min(left, 0.2))
    finally:
        dev.end_proc(p)
    frames = max(1, int((time.monotonic() - started) * 60))
    dev.write_file(path, MP4 + struct.pack(">I", 8 + 16) + b"mdat" + struct.pack(">IIII", frames, W, H, 0))
    return 0


@command("pkill", "killall")
def _pkill(proc, args):
    signal = "TERM"
    names = []
    it = iter(args)
    for a in it:
        if a == "-l":
            signal = next(it, "TERM")
        elif a.startswith("-") and len(a) > 1 and a[1:] != "f":
            signal = a[1:]
        elif a != "-f":
            names.append(a)
    if not names:
        proc.err("pkill: Needs 1 argument\n")
        return 1
    hit = 0
    for n in names:
        hit += proc.device.kill_procs(n, signal.upper().removeprefix("SIG"))
        if n in proc.device.pids and n not in (LAUNCHER, "android", "com.android.systemui"):
            proc.device.force_stop(n)
            hit += 1
    return 0 if hit else 1


@command("ps")
def _ps(proc, args):
    dev = proc.device
    lines = ["USER           PID  PPID     VSZ    RSS WCHAN            ADDR S NAME",
             "root             1     0 10782796  9856 do_epoll_wait       0 S init"]
    for pkg, pid in sorted(dev.pids.items(), key=lambda kv: kv[1]):
        name = "system_server" if pkg == "android" else pkg
        user = "system" if pkg in ("android",) else "u0_a%d" % (dev.packages[pkg].uid - 10000) \
            if pkg in dev.packages else "system"
        lines.append("%-12s %5d   305 14745396 %6d do_epoll_wait       0 S %s" % (user, pid, 120000 + pid % 9000, name))
    for p in dev.procs:
        lines.append("shell        %5d  9998 10782796   3000 do_sys_poll         0 S %s" % (p.pid, p.name))
    lines.append("shell         9999  9998 10782796   3000 0                   0 R ps")
    proc.out("\n".join(lines) + "\n")
    return 0


@command("log")
def _log(proc, args):
    prio, tag = "I", "log"
    rest = []
    it = iter(args)
    for a in it:
        if a == "-p":
            prio = next(it, "i")[:1].upper()
        elif a == "-t":
            tag = next(it, "log")
        else:
            rest.append(a)
    proc.device.logcat.log("main", prio if prio in "VDIWEF" else "I", tag, " ".join(rest), pid=9999)
    return 0


@command("logcat")
def _logcat(proc, args):
    return run_logcat(proc, args)


# ---------------------------------------------------------------- activity and package managers

def _intent_text(action, data, comp, extras=False, category=None):
    parts = []
    if action:
        parts.append("act=" + action)
    if category:
        parts.append("cat=[%s]" % category)
    if data:
        u = urlsplit(data)
        parts.append("dat=%s://%s/..." % (u.scheme, u.netloc) if u.scheme and u.netloc else "dat=" + data)
    if comp:
        parts.append("cmp=" + comp)
    if extras:
        parts.append("(has extras)")
    return "Intent { %s }" % " ".join(parts)


def _resolve_component(dev, comp):
    if "/" not in comp:
        return None
    pkg, cls = comp.split("/", 1)
    if cls.startswith("."):
        cls = pkg + cls
    for s in SCREENS.values():
        if s.package == pkg and s.activity == cls:
            return s
    p = dev.packages.get(pkg)
    if p is not None and p.screen is not None and p.screen.activity == cls:
        return p.screen
    return None


def _am_start(proc, args):
    dev = proc.device
    action = data = comp = None
    wait = stop = home = False
    extras = False
    pkg = category = None
    it = iter(args)
    for a in it:
        if a == "-a":
            action = next(it, None)
        elif a == "-d":
            data = next(it, None)
        elif a == "-n":
            comp = next(it, None)
        elif a in ("-c", "-t", "-f", "--user", "-p"):
            v = next(it, None)
            if a == "-p":
                pkg = v
            elif a == "-c":
                category = v
                home = home or v == "android.intent.category.HOME"
        elif a in ("--es", "--ei", "--ez", "--ef", "--el", "--eu"):
            next(it, None)
            next(it, None)
            extras = True
        elif a == "-W":
            wait = True
        elif a == "-S":
            stop = True
        elif a.startswith("-"):
            pass
        else:
            pkg = a
    shown = _intent_text(action, data, comp, extras, category)
    proc.out("Starting: %s\n" % shown)
    t0 = time.monotonic()
    with dev.lock:
        if home or (comp and comp.split("/")[0] == LAUNCHER):
            dev.go_home()
        elif comp:
            screen = _resolve_component(dev, comp)
            if screen is None:
                full = comp.replace("/.", "/%s." % comp.split("/")[0]) if "/" in comp else comp
                proc.err("Error type 3\nError: Activity class {%s} does not exist.\n" % full)
                return 1
            if stop:
                dev.force_stop(screen.package)
            if dev.foreground().screen is screen:
                proc.out("Warning: Activity not started, intent has been delivered to currently running top-most "
                         "instance.\n")
            elif dev.packages.get(screen.package) and dev.packages[screen.package].screen is screen:
                dev.launch(screen.package)
            else:
                dev.start(screen, new_task=dev.foreground_package != screen.package)
        elif data:
            scheme = urlsplit(data).scheme.lower()
            if scheme in ("http", "https") and CHROME in dev.packages:
                dev.open_url(data)
            elif scheme == "orvanta" and SAMPLE in dev.packages:
                target = urlsplit(data).netloc or "home"
                dev.launch(SAMPLE)
                if target in SCREENS and SCREENS[target].package == SAMPLE and dev.screen != target:
                    dev.start(SCREENS[target])
            else:
                proc.err("Error: Activity not started, unable to resolve %s\n"
                         % _intent_text(action, data, None).replace(" }", " flg=0x10000000 }"))
                return 1
        elif pkg and dev.packages.get(pkg) and dev.packages[pkg].launchable:
            dev.launch(pkg)
        else:
            proc.err("Error: Activity not started, unable to resolve %s\n"
                     % _intent_text(action, data, None).replace(" }", " flg=0x10000000 }"))
            return 1
    if wait:
        ms = int((time.monotonic() - t0) * 1000) + 120
        proc.out("Status: ok\nLaunchState: COLD\nActivity: %s\nTotalTime: %d\nWaitTime: %d\nComplete\n"
                 % (dev.foreground().component, ms, ms + 8))
    return 0


def _am_broadcast(proc, args):
    dev = proc.device
    action = None
    extras: dict = {}
    it = iter(args)
    for a in it:
        if a == "-a":
            action = next(it, None)
        elif a in ("--es", "--ei", "--ez", "--ef", "--el", "--ed"):
            k, v = next(it, ""), next(it, "")
            conv = {"--ei": int, "--el": int, "--ef": float, "--ed": float,
                    "--ez": lambda s: s.lower() == "true", "--es": str}[a]
            try:
                extras[k] = conv(v)
            except ValueError:
                proc.err("Exception occurred while executing 'broadcast':\njava.lang.NumberFormatException: "
                         "For input string: \"%s\"\n" % v)
                return 255
        elif a in ("-n", "-p", "-c", "-d", "--user"):
            next(it, None)
    intent = _intent_text(action, None, None, bool(extras))
    intent = intent.replace(" (has", " flg=0x400000 (has") if extras else intent.replace(" }", " flg=0x400000 }")
    proc.out("Broadcasting: %s\nBroadcast completed: result=0\n" % intent)
    with dev.lock:
        dev.broadcasts.append({"action": action, "extras": extras})
        if action == "com.orvanta.SET_LOCATION" and "lat" in extras and "lon" in extras:
            dev.location = (float(extras["lat"]), float(extras["lon"]))
    return 0


@command("am")
def _am(proc, args):
    if not args:
        proc.out("Activity manager (activity) commands:\n  help\n  start [-D] [-N] [-W] [-P <FILE>] ...\n")
        return 0
    sub, rest = args[0], args[1:]
    dev = proc.device
    if sub in ("start", "start-activity"):
        return _am_start(proc, rest)
    if sub == "force-stop":
        if rest:
            dev.force_stop([a for a in rest if not a.startswith("--")][0])
        return 0
    if sub == "kill":
        return 0
    if sub == "broadcast":
        return _am_broadcast(proc, rest)
    if sub == "stack" or sub == "task":
        return 0
    proc.err("Error: Unknown command: %s\n" % sub)
    return 255


KNOWN_PERMISSIONS = {
    "CAMERA", "RECORD_AUDIO", "ACCESS_FINE_LOCATION", "ACCESS_COARSE_LOCATION", "ACCESS_BACKGROUND_LOCATION",
    "READ_CONTACTS", "WRITE_CONTACTS", "READ_EXTERNAL_STORAGE", "WRITE_EXTERNAL_STORAGE", "POST_NOTIFICATIONS",
    "READ_MEDIA_IMAGES", "READ_MEDIA_VIDEO", "READ_MEDIA_AUDIO", "READ_PHONE_STATE", "CALL_PHONE",
    "READ_CALENDAR", "WRITE_CALENDAR", "SEND_SMS", "RECEIVE_SMS", "READ_SMS", "BODY_SENSORS",
    "BLUETOOTH_CONNECT", "BLUETOOTH_SCAN", "NEARBY_WIFI_DEVICES", "ACTIVITY_RECOGNITION",
}


@command("pm")
def _pm(proc, args):
    dev = proc.device
    if not args:
        proc.out("Package manager (package) commands:\n  help\n  list packages [-f] [-d] [-e] [-s] [-3] "
                 "[FILTER]\n  install [-r] PATH\n  uninstall PACKAGE\n  clear PACKAGE\n"
                 "  grant PACKAGE PERMISSION\n")
        return 0
    sub, rest = args[0], args[1:]
    if "--user" in rest:
        i = rest.index("--user")
        rest = rest[:i] + rest[i + 2:]
    if sub == "list" and rest and rest[0] == "packages":
        flags, names = _opts(rest[1:], "fdesi3uU")
        flt = names[0] if names else ""
        lines = []
        for name in dev.installed_packages:
            p = dev.packages[name]
            if "3" in flags and p.system or "s" in flags and not p.system or flt not in name:
                continue
            line = "package:" + ("%s=%s" % (p.path, name) if "f" in flags else name)
            if "U" in flags:
                line += " uid:%d" % p.uid
            lines.append(line)
        proc.out("".join(line + "\n" for line in lines))
        return 0
    if sub == "path":
        p = dev.packages.get(rest[0]) if rest else None
        if p is None:
            return 1
        proc.out("package:%s\n" % p.path)
        return 0
    if sub == "install":
        paths = [a for a in rest if not a.startswith("-")]
        if not paths:
            proc.err("Error: no package specified\n")
            return 1
        ok, msg = dev.install(paths[-1])
        if ok:
            proc.out(msg + "\n")
            return 0
        proc.err(msg + "\n")
        return 1
    if sub == "uninstall":
        names = [a for a in rest if not a.startswith("-")]
        if names and dev.uninstall(names[0]):
            proc.out("Success\n")
            return 0
        proc.err("Failure [DELETE_FAILED_INTERNAL_ERROR]\n")
        return 1
    if sub == "clear":
        if rest and rest[0] in dev.packages:
            dev.clear_data(rest[0])
            proc.out("Success\n")
            return 0
        proc.err("Failed\n")
        return 1
    if sub in ("grant", "revoke"):
        if len(rest) < 2:
            proc.err("Error: no permission specified\n")
            return 1
        pkg, perm = rest[0], rest[1]
        p = dev.packages.get(pkg)
        if p is None:
            return java_error(proc, sub, "java.lang.IllegalArgumentException", "Unknown package: %s" % pkg)
        short = perm.removeprefix("android.permission.")
        if not perm.startswith("android.permission.") or short not in KNOWN_PERMISSIONS:
            return java_error(proc, sub, "java.lang.IllegalArgumentException", "Unknown permission: %s" % perm)
        with dev.lock:
            (p.permissions.add if sub == "grant" else p.permissions.discard)(perm)
        return 0
    proc.err("Unknown command: %s\n" % sub)
    return 1


@command("cmd")
def _cmd(proc, args):
    table = {"package": _pm, "activity": _am, "window": _wm, "settings": _settings}
    if not args or args[0] not in table:
        proc.err("cmd: Can't find service: %s\n" % (args[0] if args else ""))
        return 20
    return table[args[0]](proc, args[1:])


@command("monkey")
def _monkey(proc, args):
    dev = proc.device
    pkgs = []
    count = None
    it = iter(args)
    for a in it:
        if a == "-p":
            pkgs.append(next(it, ""))
        elif a in ("-c", "--throttle", "-s", "--pct-touch", "--pct-motion"):
            next(it, None)
        elif a.startswith("-"):
            pass
        else:
            count = a
    proc.out("".join("  bash arg: %s\n" % a for a in args))
    proc.out("args: [%s]\n" % ", ".join(args))
    proc.out("".join(' arg: "%s"\n' % a for a in args))
    if count is None:
        proc.err("** Error: Count not specified\n")
        return 1
    proc.out("".join('data="%s"\n' % a for a in args if not a.startswith("-") and a != count))
    launchable = [p for p in pkgs if dev.packages.get(p) and dev.packages[p].launchable]
    if not launchable:
        proc.err("** No activities found to run, monkey aborted.\n")
        return 252
    dev.launch(launchable[0])
    proc.out("Events injected: 1\n## Network stats: elapsed time=24ms (0ms mobile, 0ms wifi, 24ms not connected)\n")
    return 0


# ---------------------------------------------------------------- dumpsys and top

def _record(act, task):
    return "ActivityRecord{%s u0 %s t%d}" % (act.token, act.component, task.id)


def _window_title(act):
    return "%s/%s" % (act.package, act.cls)


def _window_block(n, token, title, dev, act=None, task=None, owner_uid=10050, package="com.android.systemui",
                  ty="BASE_APPLICATION"):
    W, H = dev.display_size()
    lines = ["  Window #%d Window{%s u0 %s}:" % (n, token, title),
             "    mDisplayId=0 rootTaskId=%d mSession=Session{%s %d:u0a%d} mClient=android.os.BinderProxy@%s"
             % (task.id if task else 1, token[:5], dev.pid_of(package), owner_uid - 10000, token[::-1]),
             "    mOwnerUid=%d showForAllUsers=false package=%s appop=NONE" % (owner_uid, package),
             "    mAttrs={(0,0)(fillxfill) sim={adjust=resize} ty=%s fmt=TRANSLUCENT" % ty,
             "    Requested w=%d h=%d mLayoutSeq=%d" % (W, H, 300 + n),
             "    mHasSurface=true isReadyForDisplay()=true mWindowRemovalAllowed=false"]
    return lines


def _windows_dump(dev, visible_apps=False):
    """`dumpsys window windows`, or with visible_apps the windows of the app in front."""
    fg = dev.foreground()
    task = dev.tasks[-1]
    out = [] if visible_apps else ["WINDOW MANAGER WINDOWS (dumpsys window windows)"]
    n = 0
    if not visible_apps:
        out += _window_block(n, "3f1a2b", "NavigationBar0", dev, ty="NAVIGATION_BAR")
        out += _window_block(n + 1, "4e2b3c", "StatusBar", dev, ty="STATUS_BAR")
        n += 2
        if dev.keyboard_shown:
            out += _window_block(n, "5d3c4d", "InputMethod", dev, owner_uid=10080,
                                 package="com.android.inputmethod.latin", ty="INPUT_METHOD")
            n += 1
    focus = "Window{%s u0 %s}" % (fg.token[::-1][:7], _window_title(fg))
    fg_uid = dev.packages[fg.package].uid if fg.package in dev.packages else 10100
    if fg.overlay:
        tok = fg.token[::-1][:6] + "d"
        out += _window_block(n, tok, fg.package, dev, fg, task, fg_uid, fg.package, "APPLICATION")
        focus = "Window{%s u0 %s}" % (tok, fg.package)
        n += 1
    for t in ([task] if visible_apps else reversed(dev.tasks)):
        act = t.activities[-1]
        uid = dev.packages[act.package].uid if act.package in dev.packages else 10100
        out += _window_block(n, act.token[::-1][:7], _window_title(act), dev, act, t, uid, act.package)
        n += 1
    if visible_apps:
        return out
    out += ["", "  mTopFocusedDisplayId=0", "  mHasPermanentDpad=false"]
    if dev.keyboard_shown:
        out.append("  mInputMethodTarget in display# 0 %s" % focus)
    out += ["  mCurrentFocus=%s" % focus, "  mFocusedApp=%s" % _record(fg, task)]
    return out


def _activities_dump(dev):
    out = ["ACTIVITY MANAGER ACTIVITIES (dumpsys activity activities)",
           "Display #0 (activities from top to bottom):"]
    fg = dev.foreground()
    for task in reversed(dev.tasks):
        p = dev.packages.get(task.package)
        uid = p.uid if p else 10100
        typ = "home" if task.package == LAUNCHER else "standard"
        root = task.activities[0]
        top = task.activities[-1]
        out += ["  * Task{%s #%d type=%s A=%d:%s U=0 visible=%s visibleRequested=%s mode=fullscreen "
                "translucent=false sz=%d}" % (root.token[:7], task.id, typ, uid, task.package,
                                              str(top is fg).lower(), str(top is fg).lower(), len(task.activities)),
                "    mResumedActivity: %s" % (_record(top, task) if top is fg else "null"),
                "    intent={act=android.intent.action.MAIN cat=[android.intent.category.%s] flg=0x10200000 cmp=%s}"
                % ("HOME" if typ == "home" else "LAUNCHER", root.component)]
        for i in range(len(task.activities) - 1, -1, -1):
            a = task.activities[i]
            out += ["    * Hist  #%d: %s" % (i, _record(a, task)),
                    "      packageName=%s processName=%s" % (a.package, a.package),
                    "      launchedFromUid=2000 launchedFromPackage=com.android.shell userId=0",
                    "      state=%s stopped=%s finishing=false" % ("RESUMED" if a is fg else "STOPPED",
                                                                    str(a is not fg).lower())]
    task = dev.tasks[-1]
    out += ["", "  Resumed activities in task display areas (from top to bottom):",
            "    Resumed: %s" % _record(fg, task), "",
            "  ResumedActivity: %s" % _record(fg, task)]
    return out


def _meminfo(dev, pkg):
    pid = dev.pids.get(pkg)
    if pid is None or pkg not in dev.packages:
        return ["No process found for: %s" % pkg]
    base = 60000 + sum(pkg.encode()) * 13 % 40000
    if dev.foreground_package == pkg:
        base += 12000
    heap = base // 3
    return ["Applications Memory Usage (in Kilobytes):",
            "Uptime: %d Realtime: %d" % ((time.time() - dev.boot_time) * 1000, (time.time() - dev.boot_time) * 1000),
            "",
            "** MEMINFO in pid %d [%s] **" % (pid, pkg),
            "                   Pss  Private  Private  SwapPss      Rss     Heap     Heap     Heap",
            "                 Total    Dirty    Clean    Dirty    Total     Size    Alloc     Free",
            "                ------   ------   ------   ------   ------   ------   ------   ------",
            "  Native Heap %8d %8d %8d %8d %8d %8d %8d %8d" % (heap, heap - 80, 0, 24, heap + 1500, heap + 8000,
                                                               heap + 2000, 6000),
            "  Dalvik Heap %8d %8d %8d %8d %8d %8d %8d %8d" % (heap // 2, heap // 2 - 40, 0, 12, heap // 2 + 3000,
                                                               heap, heap // 2, heap // 2),
            "        .apk mmap %8d %8d %8d %8d %8d" % (base // 10, 0, base // 12, 0, base // 5),
            "        TOTAL %8d %8d %8d %8d %8d %8d %8d %8d" % (base, base * 6 // 10, base // 8, 36, base * 17 // 10,
                                                                heap * 2, heap + heap // 2, heap // 2),
            "",
            " App Summary",
            "                       Pss(KB)                        Rss(KB)",
            "                        ------                         ------",
            "           Java Heap: %9d %30d" % (heap // 2, heap // 2 + 3000),
            "         Native Heap: %9d %30d" % (heap, heap + 1500),
            "",
            "           TOTAL PSS: %9d            TOTAL RSS: %8d       TOTAL SWAP PSS: %8d"
            % (base, base * 17 // 10, 36),
            "",
            " Objects",
            "               Views:      %4d         ViewRootImpl:        1" % (40 + len(pkg)),
            "         AppContexts:        5           Activities:        %d" % sum(
                len(t.activities) for t in dev.tasks if t.package == pkg)]


@command("dumpsys")
def _dumpsys(proc, args):
    dev = proc.device
    if not args:
        proc.out("Currently running services:\n  activity\n  meminfo\n  package\n  window\n")
        return 0
    svc, rest = args[0], args[1:]
    with dev.lock:
        if svc == "activity":
            what = rest[0] if rest else "activities"
            if what in ("activities", "a"):
                lines = _activities_dump(dev)
            elif what == "top":
                fg = dev.foreground()
                task = dev.tasks[-1]
                p = dev.packages.get(fg.package)
                lines = ["TASK %d:%s id=%d userId=0" % (p.uid if p else 10100, task.package, task.id),
                         "  ACTIVITY %s %s pid=%d" % (fg.component, fg.token, dev.pid_of(fg.package)),
                         "    Local Activity %s State:" % fg.token[::-1],
                         "      mResumed=true mStopped=false mFinished=false",
                         "      mIsChangingConfigurations=false",
                         "    View Hierarchy:",
                         "      DecorView@%s[%s]" % (fg.token[:7], fg.cls.rsplit(".", 1)[-1])]
            elif what in ("processes", "p"):
                lines = ["ACTIVITY MANAGER RUNNING PROCESSES (dumpsys activity processes)"] + [
                    "  *APP* UID %d ProcessRecord{%x %d:%s/u0a%d}" % (
                        dev.packages[k].uid if k in dev.packages else 1000, v * 7, v, k,
                        (dev.packages[k].uid if k in dev.packages else 10000) - 10000)
                    for k, v in sorted(dev.pids.items())]
            else:
                lines = _activities_dump(dev)
        elif svc == "window":
            what = rest[0] if rest else "windows"
            if what in ("windows", "w"):
                lines = _windows_dump(dev)
            elif what in ("displays", "d"):
                W, H = dev.display_size()
                fg = dev.foreground()
                lines = ["WINDOW MANAGER DISPLAY CONTENTS (dumpsys window displays)",
                         "  Display: mDisplayId=0 rootTasks=%d" % len(dev.tasks),
                         "    init=%dx%d %ddpi mMinSizeOfResizeableTaskDp=220 cur=%dx%d app=%dx%d" % (
                             1080, 2400, dev.density(), W, H, W, H - 126),
                         "    deferred=false mLayoutNeeded=false mTouchExcludeRegion=SkRegion((0,0,%d,%d))" % (W, H),
                         "    mCurrentFocus=Window{%s u0 %s}" % (fg.token[::-1][:7], _window_title(fg)),
                         "    mFocusedApp=%s" % _record(fg, dev.tasks[-1]),
                         "    mDisplayRotation",
                         "      mRotation=%d mLastOrientation=-1" % dev.rotation()]
            elif what == "visible-apps":
                lines = _windows_dump(dev, visible_apps=True)
            else:
                lines = _windows_dump(dev)
        elif svc == "meminfo":
            pkgs = [a for a in rest if not a.startswith("-")]
            if pkgs:
                lines = _meminfo(dev, pkgs[0])
            else:
                lines = ["Applications Memory Usage (in Kilobytes):", "", "Total PSS by process:"]
                for pkg, pid in sorted(dev.pids.items()):
                    if pkg in dev.packages:
                        tot = _meminfo(dev, pkg)[10].split()[1]
                        lines.append("    %sK: %s (pid %d%s)" % (format(int(tot), ","), pkg, pid,
                                                                 " / activities" if any(
                                                                     t.package == pkg for t in dev.tasks) else ""))
                lines.append("Total RAM: 2,015,024K (status normal)")
        elif svc == "package" and rest:
            p = dev.packages.get(rest[0])
            if p is None:
                lines = ["Unable to find package: %s" % rest[0]]
            else:
                lines = ["Packages:", "  Package [%s] (%x):" % (p.name, p.uid * 31),
                         "    userId=%d" % p.uid, "    versionName=%s" % p.version,
                         "    codePath=%s" % p.path.rsplit("/", 1)[0],
                         "    runtime permissions:"] + [
                    "      %s: granted=true" % perm for perm in sorted(p.permissions)]
        elif svc in ("battery", "wifi", "bluetooth_manager", "input_method", "power", "display"):
            g = dev.settings["global"]
            lines = {"battery": ["Current Battery Service state:", "  AC powered: true", "  level: 100",
                                 "  status: 2", "  health: 2"],
                     "wifi": ["Wi-Fi is %s" % ("enabled" if g.get("wifi_on") == "1" else "disabled")],
                     "bluetooth_manager": ["  enabled: %s" % str(g.get("bluetooth_on") == "1").lower()],
                     "input_method": ["  mInputShown=%s" % str(dev.keyboard_shown).lower()],
                     "power": ["  mWakefulness=Awake"],
                     "display": ["  mScreenState=ON"]}[svc]
        else:
            proc.err("Can't find service: %s\n" % svc)
            return 0
    proc.out("\n".join(lines) + "\n")
    return 0


@command("top")
def _top(proc, args):
    dev = proc.device
    with dev.lock:
        fg = dev.foreground_package
        rows = []
        for pkg, pid in sorted(dev.pids.items(), key=lambda kv: kv[1]):
            name = "system_server" if pkg == "android" else pkg
            cpu = 12.5 if pkg == fg else 3.0 if pkg == "android" else 0.0
            rows.append((pid, pkg, name, cpu))
    if dev.top_style == "legacy":
        lines = ["", "User 5%, System 3%, IOW 0%, IRQ 0%",
                 "User 50 + Nice 0 + Sys 30 + Idle 900 + IOW 0 + IRQ 0 + SIRQ 0 = 980", "",
                 "  PID PR CPU% S  #THR     VSS     RSS PCY UID      Name"]
        for pid, pkg, name, cpu in rows:
            lines.append("%5d %2d %3d%% S %5d %7dK %7dK  fg %-8s %s" % (pid, 1, int(cpu), 40, 1234567, 98765,
                                                                        "u0_a123" if pkg != "android" else "system",
                                                                        name))
    else:
        lines = ["Tasks: 389 total,   1 running, 388 sleeping,   0 stopped,   0 zombie",
                 "  Mem:  2015024K total,  1834560K used,   180464K free,     8576K buffers",
                 " Swap:  1511264K total,   223232K used,  1288032K free,   820968K cached",
                 "400%cpu  16%user   0%nice   9%sys 373%idle   0%iow   2%irq   0%sirq   0%host",
                 "  PID USER         PR  NI VIRT  RES  SHR S[%CPU] %MEM     TIME+ ARGS"]
        for pid, pkg, name, cpu in rows:
            user = "system" if pkg == "android" else "u0_a%d" % ((dev.packages[pkg].uid - 10000)
                                                                 if pkg in dev.packages else 50)
            lines.append("%5d %-12s %2d %3d  14G 168M 102M S %4.1f   8.5   0:04.12 %s" % (
                pid, user, 10 if pkg == fg else 20, -10 if pkg == fg else 0, cpu, name))
        lines.append("%5d shell        20   0  10G 3.9M 3.2M R  0.0   0.1   0:00.01 top -n 1 -b" % 9999)
    proc.out("\n".join(lines) + "\n")
    return 0
