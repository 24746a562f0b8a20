"""Finds adb processes that belong to a simulator port: leftover clients of
a test, and above all a real adb server ("fork-server") that an adb client
started on that port because the simulator was not answering."""

from __future__ import annotations

import os
import signal
import time
from dataclasses import dataclass


@dataclass
class AdbProcess:
    pid: int
    argv: list[str]

    @property
    def is_server(self) -> bool:
        return "fork-server" in self.argv


def _read(path: str) -> bytes:
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def adb_processes(port: int) -> list[AdbProcess]:
    """adb processes (Linux /proc) tied to `port`: by ANDROID_ADB_SERVER_PORT
    in their environment, or by a "tcp:PORT" server socket address in argv."""
    found = []
    if not os.path.isdir("/proc"):
        return found
    server_socket = "tcp:%d" % port
    env_entry = b"ANDROID_ADB_SERVER_PORT=%d" % port
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        raw = _read("/proc/%s/cmdline" % name)
        if not raw:
            continue
        argv = [a.decode("utf-8", "replace") for a in raw.split(b"\0") if a]
        if not argv or os.path.basename(argv[0]) != "adb":
            continue
        mine = any(a == server_socket or a.endswith(":" + server_socket[4:]) and a.startswith("tcp:") for a in argv)
        if not mine:
            mine = env_entry in _read("/proc/%s/environ" % name).split(b"\0")
        if mine:
            found.append(AdbProcess(int(name), argv))
    return found


def kill_strays(port: int, grace: float = 2.0) -> list[AdbProcess]:
    """End the adb processes tied to `port` (TERM, then KILL); returns them."""
    procs = adb_processes(port)
    for p in procs:
        try:
            os.kill(p.pid, signal.SIGTERM)
        except OSError:
            pass
    deadline = time.monotonic() + grace
    for p in procs:
        while time.monotonic() < deadline and _alive(p.pid):
            time.sleep(0.02)
        if _alive(p.pid):
            try:
                os.kill(p.pid, signal.SIGKILL)
            except OSError:
                pass
    return procs


def _alive(pid: int) -> bool:
    stat = _read("/proc/%d/stat" % pid)
    if not stat:
        return False
    state = stat.rsplit(b")", 1)[-1].split()[0:1]
    return state != [b"Z"]


STRAY_SERVER_NOTE = "An adb client started a real adb server on the simulator's port; it has been stopped."


def stop_server(server) -> bool:
    """Stops a simulator server and ends the adb clients left on its port (background log captures and
    recordings end with their connections). True when one of them was a real adb server."""
    server.close_clients()
    strays = kill_strays(server.port)
    server.stop()
    strays += kill_strays(server.port)
    return any(process.is_server for process in strays)
