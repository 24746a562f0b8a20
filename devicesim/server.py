"""An adb server stand-in: speaks the adb host protocol on a loopback port,
so the real `adb` client (found through ANDROID_ADB_SERVER_PORT) drives the
simulated devices exactly as it would drive a phone.

It answers `host:version` with the client's own protocol version, so the
client never replaces it with a real server; `host:kill` is accepted and
ignored."""

from __future__ import annotations

import socket
import struct
import threading
import time
import traceback
from dataclasses import dataclass, field

from .commands import COMMANDS
from .device import Device
from .shell import Shell
from .sockets import hard_close

ADB_SERVER_VERSION = 41
DEFAULT_SERIAL = "emulator-5554"
# No "cmd", "abb" or "abb_exec": the client then installs by push plus `pm install`.
FEATURES = "shell_v2,stat_v2,fixed_push_mkdir,apex,fixed_push_symlink_timestamp,remount_shell"
UNAUTHORIZED = ("device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\n"
                "Try 'adb kill-server' if that seems wrong.\n"
                "Otherwise check for a confirmation dialog on your device.")
HUGE_DEFAULT = 1 << 20
S_IFDIR, S_IFREG = 0o040000, 0o100000

ID_STDIN, ID_STDOUT, ID_STDERR, ID_EXIT, ID_CLOSE_STDIN, ID_WINDOW = range(6)


@dataclass
class JournalEntry:
    serial: str | None
    service: str
    command: str | None
    time: float


class Faults:
    """Switches a test flips at run time.

    dump_fails: `uiautomator dump` prints "ERROR: could not get idle state."
        and exits 1, leaving any earlier dump file in place.
    screencap_fails: `screencap` prints "Capturing failed." and exits 1,
        leaving any earlier screenshot file in place.
    slow: {command kind: seconds}; a kind is a device command's name
        ("uiautomator"), its name and first argument ("input tap"), "sync"
        for each file transfer request, or a host service ("host:devices").
    huge_output: False, a byte count (True = 1 MiB) appended as filler lines
        to the output of every shell command, or {command kind: byte count}.
    crlf: device output lines end with CR LF.
    invalid_utf8: invalid UTF-8 bytes are put into device output (at its start
        and before every line end).
    offline: True (every device), a serial, or a collection of serials that
        report "offline".
    no_github_result: the browser's search result pages leave out their
        github.com result, so no "github.com" text is on the screen.
    unplug_on: a command kind (as for `slow`); the next such shell command
        unplugs its device as it starts: the device leaves the list and the
        connection closes before the command runs (the adb client then exits
        0 with no output, as it does when a cable is pulled mid-command).
    dump_output: "empty", "cut" (the first half), "garbled" (not XML) or
        "null_root" ("ERROR: null root node ..." printed, exit status 0, no
        file written): what `uiautomator dump` leaves instead of the screen.
    """

    def __init__(self):
        self.clear()

    def clear(self):
        self.dump_fails = False
        self.screencap_fails = False
        self.slow: dict[str, float] = {}
        self.huge_output = False
        self.crlf = False
        self.invalid_utf8 = False
        self.offline = False
        self.no_github_result = False
        self.unplug_on: str | None = None
        self.dump_output: str | None = None

    def is_offline(self, serial: str) -> bool:
        off = self.offline
        if off is True:
            return True
        if not off:
            return False
        if isinstance(off, str):
            return off == serial
        return serial in off

    def unplugs(self, *kinds: str) -> bool:
        """True (once) when a command of one of the kinds should unplug its device."""
        if self.unplug_on in kinds:
            self.unplug_on = None
            return True
        return False

    def delay(self, *kinds: str) -> float:
        for k in kinds:
            if k in self.slow:
                return float(self.slow[k])
        return 0.0

    def huge_for(self, kind: str) -> int:
        h = self.huge_output
        if isinstance(h, dict):
            h = h.get(kind, 0)
        if h is True:
            return HUGE_DEFAULT
        return int(h or 0)


class _Closed(Exception):
    pass


@dataclass(eq=False)
class _Conn:
    sock: socket.socket
    cancel: threading.Event = field(default_factory=threading.Event)

    def recv_exact(self, n: int) -> bytes:
        buf = bytearray()
        while len(buf) < n:
            try:
                chunk = self.sock.recv(n - len(buf))
            except OSError:
                raise _Closed()
            if not chunk:
                raise _Closed()
            buf += chunk
        return bytes(buf)

    def send(self, data: bytes) -> None:
        try:
            self.sock.sendall(data)
        except OSError:
            self.cancel.set()
            raise _Closed()

    def okay(self, payload: bytes | str | None = None) -> None:
        if payload is None:
            self.send(b"OKAY")
        else:
            if isinstance(payload, str):
                payload = payload.encode()
            self.send(b"OKAY" + b"%04x" % len(payload) + payload)

    def fail(self, msg: str) -> None:
        data = msg.encode()
        self.send(b"FAIL" + b"%04x" % len(data) + data)


class SimServer:
    """The simulated adb server with its devices, journal and fault switches.

    Use start()/stop(), or as a context manager. Tests read `journal` and
    flip `faults` directly; `reset()` returns to a fresh state."""

    def __init__(self, port: int = 0, serial: str = DEFAULT_SERIAL, host: str = "127.0.0.1"):
        self.host = host
        self.requested_port = port
        self.serial = serial
        self.port: int | None = None
        self.faults = Faults()
        self._lock = threading.RLock()
        self._journal: list[JournalEntry] = []
        self._conns: set[_Conn] = set()
        self._sock: socket.socket | None = None
        self._thread: threading.Thread | None = None
        self._stopping = threading.Event()
        self._ids = 0
        self.devices: dict[str, Device] = {}
        self.transport_ids: dict[str, int] = {}
        self.add_device(serial)

    # ------------------------------------------------------------ lifecycle

    def start(self) -> "SimServer":
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((self.host, self.requested_port))
        s.listen(256)
        self._sock = s
        self.port = s.getsockname()[1]
        self._stopping.clear()
        self._thread = threading.Thread(target=self._accept_loop, name="devicesim-accept", daemon=True)
        self._thread.start()
        return self

    def stop(self) -> None:
        self._stopping.set()
        if self._sock is not None:
            hard_close(self._sock)  # wakes the thread blocked in accept()
        self.close_clients()
        if self._thread is not None:
            self._thread.join(timeout=5)
        self._sock = None

    def __enter__(self):
        return self.start() if self._sock is None else self

    def __exit__(self, *exc):
        self.stop()

    def reset(self) -> None:
        """Fresh state: one device (login screen of the sample app in front),
        empty journal, no faults, no open client connections."""
        self.close_clients()
        with self._lock:
            for d in self.devices.values():
                d.stop_all()
            self.devices.clear()
            self.transport_ids.clear()
            self._ids = 0
            self._journal.clear()
            self.faults.clear()
        self.add_device(self.serial)

    def close_clients(self) -> None:
        """Close every open client connection (adb children then exit) and
        end the device processes they were running."""
        with self._lock:
            conns = list(self._conns)
            for d in self.devices.values():
                d.stop_all()
        for c in conns:
            c.cancel.set()
            hard_close(c.sock)

    # ------------------------------------------------------------ test API

    def add_device(self, serial: str, state: str = "device") -> Device:
        with self._lock:
            dev = Device(serial, state)
            dev.faults = self.faults
            self.devices[serial] = dev
            self._ids += 1
            self.transport_ids[serial] = self._ids
            return dev

    def remove_device(self, serial: str) -> None:
        with self._lock:
            dev = self.devices.pop(serial, None)
            self.transport_ids.pop(serial, None)
        if dev is not None:
            dev.stop_all()

    def device(self, serial: str | None = None) -> Device:
        with self._lock:
            return self.devices[serial or self.serial]

    @property
    def journal(self) -> list[JournalEntry]:
        with self._lock:
            return list(self._journal)

    def journal_commands(self, serial: str | None = None) -> list[str]:
        """Device command lines of shell and exec requests, in order."""
        return [e.command for e in self.journal
                if e.command is not None and (e.service.startswith("shell") or e.service.startswith("exec:"))
                and (serial is None or e.serial == serial)]

    def clear_journal(self) -> None:
        with self._lock:
            self._journal.clear()

    def _record(self, serial, service, command=None) -> None:
        with self._lock:
            self._journal.append(JournalEntry(serial, service, command, time.time()))

    def state_of(self, dev: Device) -> str:
        return "offline" if self.faults.is_offline(dev.serial) else dev.state

    # ------------------------------------------------------------ connections

    def _accept_loop(self) -> None:
        while not self._stopping.is_set():
            try:
                sock, _ = self._sock.accept()
            except OSError:
                if self._stopping.is_set():
                    return
                continue
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            conn = _Conn(sock)
            with self._lock:
                self._conns.add(conn)
            threading.Thread(target=self._serve, args=(conn,), name="devicesim-conn", daemon=True).start()

    def _serve(self, conn: _Conn) -> None:
        try:
            self._handle(conn)
        except _Closed:
            pass
        except Exception as e:  # keep the server alive; tell the client
            try:
                conn.fail("devicesim internal error: %s" % e)
            except _Closed:
                pass
            traceback.print_exc()
        finally:
            with self._lock:
                self._conns.discard(conn)
            conn.cancel.set()
            hard_close(conn.sock)  # also wakes a reader blocked in recv

    def _read_request(self, conn: _Conn) -> str:
        n = int(conn.recv_exact(4), 16)
        return conn.recv_exact(n).decode("utf-8", "surrogateescape")

    def _select(self, serial: str | None, kind: str = "any"):
        """(device, error message) for a transport request."""
        with self._lock:
            if serial is not None:
                dev = self.devices.get(serial)
                if dev is None:
                    return None, "device '%s' not found" % serial
            else:
                cands = list(self.devices.values()) if kind != "usb" else []
                if not cands:
                    return None, "no devices/emulators found"
                if len(cands) > 1:
                    return None, "more than one device/emulator"
                dev = cands[0]
            state = self.state_of(dev)
        if state == "offline":
            return None, "device offline"
        if state == "unauthorized":
            return None, UNAUTHORIZED
        return dev, None

    def _handle(self, conn: _Conn) -> None:
        dev: Device | None = None
        while True:
            svc = self._read_request(conn)
            if svc.startswith("host:tport:") or svc.startswith("host:transport"):
                host_request = svc[len("host:"):]
                serial, kind = None, "any"
                if host_request.startswith("tport:serial:"):
                    serial = host_request[len("tport:serial:"):]
                elif host_request.startswith("transport:"):
                    serial = host_request[len("transport:"):]
                elif host_request.startswith("tport:"):
                    kind = host_request[len("tport:"):]
                elif host_request.startswith("transport-"):
                    kind = host_request[len("transport-"):]
                dev, err = self._select(serial, kind)
                if err:
                    self._record(serial, svc)
                    conn.fail(err)
                    return
                if host_request.startswith("tport:"):
                    conn.send(b"OKAY" + struct.pack("<Q", self.transport_ids.get(dev.serial, 1)))
                else:
                    conn.okay()
                continue
            if svc.startswith("host"):
                self._host_service(conn, svc)
                return
            if dev is None:
                dev, err = self._select(None)
                if err:
                    self._record(None, svc)
                    conn.fail(err)
                    return
            self._device_service(conn, dev, svc)
            return

    # ------------------------------------------------------------ host services

    def _host_service(self, conn: _Conn, svc: str) -> None:
        prefix, _, rest = svc.partition(":")
        serial = None
        if prefix == "host-serial":
            # host-serial:<serial>:<request>; a serial may itself contain ':'
            serial, _, rest = rest.rpartition(":")
            if not serial:
                serial, rest = rest, ""
        self._record(serial, svc)
        delay = self.faults.delay("host:" + rest.split(":", 1)[0])
        if delay:
            conn.cancel.wait(delay)
        req = rest
        if req == "version":
            conn.okay("%04x" % ADB_SERVER_VERSION)
        elif req == "kill":
            conn.okay()  # never goes away: the run's fixtures own this server
        elif req in ("devices", "devices-l"):
            conn.okay(self._device_list(req == "devices-l"))
        elif req == "track-devices":
            data = self._device_list(False).encode()
            conn.send(b"OKAY" + b"%04x" % len(data) + data)
            while not conn.cancel.is_set():  # until the client hangs up
                try:
                    if not conn.sock.recv(4096):
                        return
                except OSError:
                    return
        elif req in ("features", "get-state", "get-serialno", "get-devpath"):
            dev, err = self._select(serial)
            if req == "get-state" and dev is None and serial and serial in self.devices:
                conn.okay(self.state_of(self.devices[serial]))
                return
            if err:
                conn.fail(err)
                return
            conn.okay({"features": FEATURES, "get-state": "device", "get-serialno": dev.serial,
                       "get-devpath": "unknown"}[req])
        elif req == "host-features":
            conn.okay(FEATURES)
        elif req.startswith("connect:"):
            conn.okay(self._connect(req[len("connect:"):]))
        elif req.startswith("disconnect:"):
            msg, ok = self._disconnect(req[len("disconnect:"):])
            conn.okay(msg) if ok else conn.fail(msg)
        elif req in ("list-forward", "reverse:list-forward"):
            conn.okay("")
        elif req == "kill-forward-all":
            conn.okay()
        else:
            conn.fail("unknown host service")

    def _device_list(self, long: bool) -> str:
        lines = []
        with self._lock:
            for serial, dev in self.devices.items():
                state = self.state_of(dev)
                if long:
                    line = "%-22s %s" % (serial, state)
                    if state == "device":
                        p = dev.props
                        line += " product:%s model:%s device:%s" % (
                            p.get("ro.product.name", ""), p.get("ro.product.model", "").replace(" ", "_"),
                            p.get("ro.product.device", ""))
                    line += " transport_id:%d" % self.transport_ids.get(serial, 0)
                else:
                    line = "%s\t%s" % (serial, state)
                lines.append(line + "\n")
        return "".join(lines)

    def _connect(self, target: str) -> str:
        if not target:
            return "empty address"
        if ":" not in target.rsplit("]", 1)[-1]:
            target += ":5555"
        host, _, port = target.rpartition(":")
        if not port.isdigit():
            return "failed to resolve host: '%s'" % host
        with self._lock:
            if target in self.devices:
                return "already connected to %s" % target
        self.add_device(target)
        return "connected to %s" % target

    def _disconnect(self, target: str):
        with self._lock:
            if not target:
                for s in [s for s in self.devices if ":" in s]:
                    self.remove_device(s)
                return "disconnected everything", True
            if ":" not in target:
                target += ":5555"
            if target not in self.devices or ":" not in target:
                return "no such device '%s'" % target, False
        self.remove_device(target)
        return "disconnected %s" % target, True

    # ------------------------------------------------------------ device services

    def _device_service(self, conn: _Conn, dev: Device, svc: str) -> None:
        if svc.startswith("shell"):
            head, _, command = svc.partition(":")
            opts = head.split(",")[1:]
            self._record(dev.serial, svc, command or None)
            conn.okay()
            self._run_shell(conn, dev, command, v2="v2" in opts, pty="pty" in opts or (
                not command and "raw" not in opts))
        elif svc.startswith("exec:"):
            command = svc[len("exec:"):]
            self._record(dev.serial, svc, command)
            conn.okay()
            self._run_shell(conn, dev, command, v2=False, pty=False)
        elif svc == "sync:":
            self._record(dev.serial, svc)
            conn.okay()
            self._sync(conn, dev)
        elif svc.startswith("reboot"):
            self._record(dev.serial, svc)
            conn.okay()
        elif svc.startswith("root:"):
            self._record(dev.serial, svc)
            conn.okay()
            conn.send(b"adbd cannot run as root in production builds\n")
        else:
            self._record(dev.serial, svc)
            conn.fail("closed")

    def _run_shell(self, conn: _Conn, dev: Device, command: str, v2: bool, pty: bool) -> None:
        faults = self.faults
        first = [True]
        stdin_buf = bytearray()
        stdin_cond = threading.Condition()
        stdin_closed = [False]

        def transform(data: bytes) -> bytes:
            if pty or faults.crlf:
                data = data.replace(b"\n", b"\r\n")
            if faults.invalid_utf8:
                data = data.replace(b"\n", b"\xff\xfe\n")
                if first[0]:
                    data = b"\xfe\xff" + data
            first[0] = False
            return data

        send_lock = threading.Lock()

        def writer(ident):
            def write(data: bytes):
                if not data:
                    return
                data = transform(data)
                with send_lock:
                    if v2:
                        for i in range(0, len(data), 65536):
                            part = data[i:i + 65536]
                            conn.send(bytes([ident]) + struct.pack("<I", len(part)) + part)
                    else:
                        conn.send(data)
            return write

        def reader():
            # v2: stdin packets; a closed socket means the client went away.
            try:
                while not conn.cancel.is_set():
                    if v2:
                        hdr = conn.recv_exact(5)
                        n = struct.unpack("<I", hdr[1:])[0]
                        data = conn.recv_exact(n) if n else b""
                        if hdr[0] == ID_STDIN:
                            with stdin_cond:
                                stdin_buf.extend(data)
                                stdin_cond.notify_all()
                        elif hdr[0] == ID_CLOSE_STDIN:
                            with stdin_cond:
                                stdin_closed[0] = True
                                stdin_cond.notify_all()
                    else:
                        data = conn.sock.recv(65536)
                        if not data:
                            with stdin_cond:
                                stdin_closed[0] = True
                                stdin_cond.notify_all()
                            return  # half-closed or gone: cannot tell apart without protocol
                        with stdin_cond:
                            stdin_buf.extend(data)
                            stdin_cond.notify_all()
            except (_Closed, OSError):
                conn.cancel.set()
                with stdin_cond:
                    stdin_closed[0] = True
                    stdin_cond.notify_all()
                dev.logcat.wake()

        threading.Thread(target=reader, name="devicesim-stdin", daemon=True).start()

        out, err = writer(ID_STDOUT), writer(ID_STDERR if v2 else ID_STDOUT)
        current = [""]

        def before(args):
            current[0] = args[0]
            kind2 = " ".join(args[:2])
            if faults.unplugs(kind2, args[0]):
                # The cable is pulled as the command starts: the device leaves the list and the
                # connection breaks before the command runs.
                self.remove_device(dev.serial)
                conn.cancel.set()
                try:
                    conn.sock.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                raise _Closed()
            delay = faults.delay(kind2, args[0])
            if delay:
                conn.cancel.wait(delay)
            if conn.cancel.is_set():
                from .shell import ExitShell
                raise ExitShell(130)

        def after_huge(sh_out):
            n = faults.huge_for(current[0]) if current[0] else 0
            if n:
                line = b"devicesim huge output filler ........................................\n"
                block = line * (65536 // len(line))
                sent = 0
                while sent < n and not conn.cancel.is_set():
                    chunk = block[:n - sent]
                    sh_out(chunk)
                    sent += len(chunk)

        sh = Shell(dev, COMMANDS, out, err, env={"PATH": "/system/bin", "PWD": "/"},
                   cancelled=conn.cancel.is_set, wait=lambda s: conn.cancel.wait(s), before_command=before,
                   faults=faults)
        try:
            if command.strip():
                status = sh.run(command)
                after_huge(out)
            else:
                status = self._interactive(conn, sh, stdin_buf, stdin_cond, stdin_closed, pty, out)
            if v2:
                conn.send(bytes([ID_EXIT]) + struct.pack("<I", 1) + bytes([status & 0xFF]))
        except _Closed:
            pass

    def _interactive(self, conn, sh, buf, cond, closed, pty, out) -> int:
        prompt = b"emulator64_x86_64:/ $ "
        status = 0
        if pty:
            out(prompt)
        while True:
            with cond:
                while b"\n" not in buf and not closed[0] and not conn.cancel.is_set():
                    cond.wait(0.2)
                if b"\n" in buf:
                    idx = buf.index(b"\n")
                    line = bytes(buf[:idx])
                    del buf[:idx + 1]
                elif buf:
                    line = bytes(buf)
                    buf.clear()
                else:
                    return status
            text = line.decode("utf-8", "surrogateescape").rstrip("\r")
            if text.strip() in ("exit", "logout"):
                return status
            if text.strip():
                self._record(sh.device.serial, "shell-input", text)
                status = sh.run(text)
            if pty:
                out(prompt)

    # ------------------------------------------------------------ file sync

    def _stat(self, dev: Device, path: str):
        """(mode, size, mtime) or None."""
        data = dev.read_file(path)
        if data is not None:
            return S_IFREG | 0o660, len(data), int(dev.mtimes.get(dev.norm(path), time.time()))
        if dev.is_dir(path):
            return S_IFDIR | 0o771, 4096, int(dev.boot_time)
        return None

    def _sync(self, conn: _Conn, dev: Device) -> None:
        while True:
            hdr = conn.recv_exact(8)
            rid, n = hdr[:4], struct.unpack("<I", hdr[4:])[0]
            if rid == b"QUIT":
                return
            if n > 1024 * 1024:
                conn.send(b"FAIL" + struct.pack("<I", 17) + b"path too long\0\0\0\0")
                return
            arg = conn.recv_exact(n).decode("utf-8", "surrogateescape") if n else ""
            self._record(dev.serial, "sync:", "%s %s" % (rid.decode("ascii", "replace"), arg))
            delay = self.faults.delay("sync")
            if delay:
                conn.cancel.wait(delay)
            if rid == b"STAT":
                st = self._stat(dev, arg)
                conn.send(b"STAT" + struct.pack("<III", *(st or (0, 0, 0))))
            elif rid in (b"STA2", b"LST2"):
                st = self._stat(dev, arg)
                if st is None:
                    conn.send(rid + struct.pack("<IQQIIIIQqqq", 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0))
                else:
                    mode, size, mtime = st
                    conn.send(rid + struct.pack("<IQQIIIIQqqq", 0, 0xfd00, abs(hash(arg)) & 0xFFFFFF, mode, 1,
                                                0, 1015, size, mtime, mtime, mtime))
            elif rid == b"LIST":
                names = dev.list_dir(arg) or []
                for name in names:
                    full = arg.rstrip("/") + "/" + name
                    mode, size, mtime = self._stat(dev, full) or (0, 0, 0)
                    nb = name.encode()
                    conn.send(b"DENT" + struct.pack("<IIII", mode, size, mtime, len(nb)) + nb)
                conn.send(b"DONE" + struct.pack("<IIII", 0, 0, 0, 0))
            elif rid == b"RECV":
                data = dev.read_file(arg)
                if data is None:
                    msg = b"Is a directory" if dev.is_dir(arg) else b"No such file or directory"
                    conn.send(b"FAIL" + struct.pack("<I", len(msg)) + msg)
                    continue
                for i in range(0, len(data), 65536):
                    part = data[i:i + 65536]
                    conn.send(b"DATA" + struct.pack("<I", len(part)) + part)
                conn.send(b"DONE" + struct.pack("<I", 0))
            elif rid == b"SEND":
                path, _, _mode = arg.rpartition(",")
                path = path or arg
                chunks = []
                mtime = None
                while True:
                    h = conn.recv_exact(8)
                    cid, cn = h[:4], struct.unpack("<I", h[4:])[0]
                    if cid == b"DATA":
                        chunks.append(conn.recv_exact(cn))
                    elif cid == b"DONE":
                        mtime = cn
                        break
                    else:
                        msg = b"invalid data message"
                        conn.send(b"FAIL" + struct.pack("<I", len(msg)) + msg)
                        return
                problem = None
                norm = dev.norm(path)
                if dev.is_dir(norm):
                    problem = "Is a directory"
                elif any(norm.startswith(p + "/") for p in ("/system", "/vendor", "/proc", "/dev", "/etc")):
                    problem = "Read-only file system"
                if problem:
                    msg = ("couldn't create file: %s" % problem).encode()
                    conn.send(b"FAIL" + struct.pack("<I", len(msg)) + msg)
                    continue
                dev.write_file(path, b"".join(chunks), mtime=mtime)
                conn.send(b"OKAY" + struct.pack("<I", 0))
            else:
                msg = b"unknown sync request"
                conn.send(b"FAIL" + struct.pack("<I", len(msg)) + msg)
                return
