"""pytest plugin: the simulated phone for tests (`pytest_plugins = ["devicesim.fixtures"]`).

Each test process (each xdist worker) runs one simulator server in a
background thread on a free loopback port, and exports
ANDROID_ADB_SERVER_PORT for the whole session, so every adb child of the run
talks to it and no adb client ever starts a real server. At the end of the
session, adb processes left on that port are ended; a real adb server found
there fails the run.

Fixtures:
  sim             function scope: the server reset to a fresh state
  sim_module      module scope: the same server, reset once per module
  project_dir     a temporary project folder with orvanta.yaml, as cwd
  recording_adb   a wrapper program for `adb_path` that logs its argv
  emulator_console  factory of emulator console stand-ins
  silent_adb_server  an adb server port that accepts connections and never answers
"""

from __future__ import annotations

import json
import os
import shutil
import socket
import stat
import sys
import threading
from pathlib import Path

import pytest

from . import guard
from .console import EmulatorConsole
from .server import SimServer

PORT_ENV = "ANDROID_ADB_SERVER_PORT"
LOG_ENV = "DEVICESIM_ADB_LOG"
SAMPLE_PACKAGE = "com.orvanta.sample"

PROJECT_YAML = """\
project_name: "Orvanta Project"
tools:
  adb_path: ''
  scrcpy_path: ''
  log_path: '.orvanta/logs'
output_dir: ".orvanta"
recordings_dir: ".orvanta/recordings"
screenshots_dir: ".orvanta/screenshots"
record_video: false
recording_retention_days: 5
timeout: 30
devices:
  - platform: "Android"
    device_name: "auto"
    udid: "{serial}"
    app_package: "{package}"
"""

WRAPPER = """\
#!{python}
# Records its arguments (one JSON line per call), then runs the real adb.
import json, os, sys
log = os.environ.get({log_env!r}) or {default_log!r}
with open(log, "a", encoding="utf-8") as f:
    f.write(json.dumps(sys.argv) + "\\n")
os.execv({real!r}, [{real!r}] + sys.argv[1:])
"""


class StrayAdbServer(RuntimeError):
    pass


@pytest.fixture(scope="session", autouse=True)
def devicesim_server():
    """The worker's simulator server (not reset); prefer `sim`."""
    server = SimServer().start()
    old = os.environ.get(PORT_ENV)
    os.environ[PORT_ENV] = str(server.port)
    try:
        yield server
    finally:
        server.close_clients()
        strays = guard.kill_strays(server.port)
        server.stop()
        strays += guard.kill_strays(server.port)
        if old is None:
            os.environ.pop(PORT_ENV, None)
        else:
            os.environ[PORT_ENV] = old
        servers = [p for p in strays if p.is_server]
        if servers:
            raise StrayAdbServer("an adb client started a real adb server on the simulator's port: %s"
                                 % [" ".join(p.argv) for p in servers])


@pytest.fixture
def sim(devicesim_server, monkeypatch):
    """The simulated phone, fresh: sample app's login screen in front, empty
    journal, no faults."""
    devicesim_server.reset()
    monkeypatch.setenv(PORT_ENV, str(devicesim_server.port))
    yield devicesim_server
    devicesim_server.close_clients()


@pytest.fixture(scope="module")
def sim_module(devicesim_server):
    """The simulated phone shared by a module's tests (call sim.reset() yourself)."""
    devicesim_server.reset()
    with pytest.MonkeyPatch.context() as mp:
        mp.setenv(PORT_ENV, str(devicesim_server.port))
        yield devicesim_server
    devicesim_server.close_clients()


@pytest.fixture
def project_dir(tmp_path, monkeypatch, devicesim_server):
    """A project folder whose orvanta.yaml points at the simulated phone; it is the working folder."""
    d = tmp_path / "project"
    d.mkdir()
    (d / "orvanta.yaml").write_text(PROJECT_YAML.format(serial=devicesim_server.serial, package=SAMPLE_PACKAGE),
                                    encoding="utf-8")
    monkeypatch.chdir(d)
    monkeypatch.setenv(PORT_ENV, str(devicesim_server.port))
    return d


def real_adb_path(exclude: Path | None = None) -> str:
    path = os.environ.get("PATH", "")
    if exclude is not None:
        path = os.pathsep.join(p for p in path.split(os.pathsep) if Path(p or ".").resolve() != exclude.resolve())
    found = shutil.which("adb", path=path)
    if not found:
        raise RuntimeError("the adb client is not installed")
    return os.path.realpath(found)


class RecordingAdb:
    """A program usable as `adb_path`: logs its argv to a JSON-lines file, then runs the real adb."""

    def __init__(self, folder: Path):
        folder.mkdir(parents=True, exist_ok=True)
        self.folder = folder
        self.log = folder / "calls.jsonl"
        self.path = str(folder / "adb")
        script = WRAPPER.format(python=sys.executable, log_env=LOG_ENV, default_log=str(self.log),
                                real=real_adb_path(folder))
        Path(self.path).write_text(script, encoding="utf-8")
        os.chmod(self.path, os.stat(self.path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)

    def calls(self, full: bool = False) -> list[list[str]]:
        """argv of each call in order, without the program itself (unless full)."""
        if not self.log.exists():
            return []
        out = []
        for line in self.log.read_text(encoding="utf-8").splitlines():
            if line.strip():
                argv = json.loads(line)
                out.append(argv if full else argv[1:])
        return out

    def clear(self) -> None:
        if self.log.exists():
            self.log.unlink()


@pytest.fixture
def recording_adb(tmp_path, monkeypatch):
    rec = RecordingAdb(tmp_path / "adb-recorder")
    monkeypatch.setenv(LOG_ENV, str(rec.log))
    return rec


@pytest.fixture
def emulator_console():
    """Factory: emulator_console(mode="ok", sim=None) -> console with .port,
    .serial ("emulator-<port>") and .received; with `sim`, a device of that
    serial is added and `geo fix` sets its location."""
    consoles = []

    def make(mode: str = "ok", sim=None):
        c = EmulatorConsole(mode).start()
        if sim is not None:
            c.device = sim.add_device(c.serial)
        consoles.append(c)
        return c

    yield make
    for c in consoles:
        c.stop()


class SilentAdbServer:
    """A loopback listener that accepts every connection and never answers: an adb server that hangs."""

    def __init__(self):
        self.sock = socket.create_server(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.accepted: list[socket.socket] = []
        self._thread = threading.Thread(target=self._accept, name="silent-adb-server", daemon=True)
        self._thread.start()

    def _accept(self) -> None:
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.accepted.append(conn)

    def close(self) -> None:
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self._thread.join(timeout=5)
        for conn in self.accepted:
            conn.close()


@pytest.fixture
def silent_adb_server(monkeypatch):
    """An adb server that accepts connections and never answers, made the adb clients' server for the test
    (ANDROID_ADB_SERVER_PORT): every adb run that needs the server waits until it is killed. `.port`,
    `.accepted` (the connections it took). Ask for it after `project_dir`, which points the port at the
    simulated phone."""
    server = SilentAdbServer()
    monkeypatch.setenv(PORT_ENV, str(server.port))
    yield server
    server.close()
