"""Stand-in for the Android emulator console (loopback TCP, text lines).

Modes:
  ok      banner and "OK", then answers commands; `geo fix LON LAT` -> "OK"
  silent  accepts connections, never sends anything (records what it gets)
  refuse  nothing listens on the port: connections are refused
  close   accepts and closes at once, before sending anything
  error   banner and "OK", then answers every command with a KO line
"""

from __future__ import annotations

import socket
import threading

from .sockets import hard_close

BANNER = b"Android Console: type 'help' for a list of commands\r\nOK\r\n"
MODES = ("ok", "silent", "refuse", "close", "error")


class EmulatorConsole:
    def __init__(self, mode: str = "ok", device=None):
        if mode not in MODES:
            raise ValueError("mode must be one of %s" % (MODES,))
        self.mode = mode
        self.device = device
        self.port: int | None = None
        self.received: list[str] = []
        self.location: tuple[float, float] | None = None  # (lon, lat) as geo fix gives them
        self._sock: socket.socket | None = None
        self._stop = threading.Event()
        self._conns: list[socket.socket] = []
        self._lock = threading.Lock()

    @property
    def serial(self) -> str:
        """The emulator serial whose console this is."""
        return "emulator-%d" % self.port

    def start(self) -> "EmulatorConsole":
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", 0))
        self.port = s.getsockname()[1]
        if self.mode == "refuse":
            s.close()  # the port stays free, so a connection is refused
            return self
        s.listen(16)
        self._sock = s
        threading.Thread(target=self._accept, name="devicesim-console", daemon=True).start()
        return self

    def stop(self) -> None:
        self._stop.set()
        if self._sock is not None:
            hard_close(self._sock)
        with self._lock:
            for c in self._conns:
                hard_close(c)

    def __enter__(self):
        return self.start() if self.port is None else self

    def __exit__(self, *exc):
        self.stop()

    def _accept(self) -> None:
        while not self._stop.is_set():
            try:
                c, _ = self._sock.accept()
            except OSError:
                return
            if self.mode == "close":
                c.close()
                continue
            with self._lock:
                self._conns.append(c)
            threading.Thread(target=self._serve, args=(c,), daemon=True).start()

    def _serve(self, c: socket.socket) -> None:
        buf = b""
        try:
            if self.mode != "silent":
                c.sendall(BANNER)
            while not self._stop.is_set():
                data = c.recv(4096)
                if not data:
                    return
                buf += data
                while b"\n" in buf:
                    line, buf = buf.split(b"\n", 1)
                    text = line.decode("ascii", "replace").rstrip("\r")
                    with self._lock:
                        self.received.append(text)
                    if self.mode == "silent":
                        continue
                    reply = self._answer(text)
                    if reply is None:
                        return
                    c.sendall(reply)
        except OSError:
            pass
        finally:
            try:
                c.close()
            except OSError:
                pass

    def _answer(self, line: str):
        words = line.split()
        if not words:
            return b""
        if self.mode == "error":
            return b"KO: bad GPS fix arguments\r\n" if words[0] == "geo" else b"KO: unknown command\r\n"
        cmd = words[0].lower()
        if cmd in ("quit", "exit"):
            return None
        if cmd == "help":
            return b"Android console commands:\r\n    help|h|?         Print a list of commands\r\n" \
                   b"    geo              Geo-location commands\r\n    quit|exit        quit control session\r\nOK\r\n"
        if cmd == "auth":
            return b"OK\r\n"
        if cmd == "geo" and len(words) >= 4 and words[1] == "fix":
            try:
                lon, lat = float(words[2]), float(words[3])
            except ValueError:
                return b"KO: bad GPS fix arguments\r\n"
            self.location = (lon, lat)
            if self.device is not None:
                self.device.location = (lat, lon)
            return b"OK\r\n"
        if cmd == "geo":
            return b"KO: missing sub-command\r\n"
        return b"KO: unknown command, try 'help'\r\n"
