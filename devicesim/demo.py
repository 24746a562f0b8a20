"""The demo: runs the example suite of examples/ against the simulated phone and shows its evidence.

`python -m devicesim.demo [pytest arguments]`: starts the simulated adb server on a free loopback port,
runs pytest in the example project with ANDROID_ADB_SERVER_PORT pointing at it (so the real `adb` client
talks to the simulated phone and never starts a server of its own), copies the run's console output into
the project's data folder, lists the screenshots, logs and reports the run left there, then stops the
server and ends the adb clients the run left on its port. The exit status is pytest's, or 1 when an adb
client started a real adb server on the simulator's port.
"""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

from . import guard
from .server import SimServer

ROOT = Path(__file__).resolve().parent.parent
PROJECT = ROOT / "examples"
DATA = PROJECT / ".orvanta"
RUN_LOG = DATA / "demo_run.log"
REPORT = DATA / "report.xml"


def run_suite(port: int, pytest_args: list[str]) -> int:
    """Runs pytest in the example project; its output goes to the console and to RUN_LOG."""
    env = dict(os.environ, ANDROID_ADB_SERVER_PORT=str(port), PYTHONUNBUFFERED="1")
    command = [sys.executable, "-m", "pytest", "-p", "no:cacheprovider", "-o", "timeout=300",
               f"--junitxml={REPORT}", *pytest_args]
    DATA.mkdir(parents=True, exist_ok=True)
    with open(RUN_LOG, "w", encoding="utf-8") as log:
        process = subprocess.Popen(command, cwd=PROJECT, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True, errors="replace")
        try:
            for line in process.stdout:
                sys.stdout.write(line)
                log.write(line)
            return process.wait()
        finally:
            if process.poll() is None:
                process.terminate()
                process.wait()


def evidence_lines() -> list[str]:
    """One line per file the run left in the project's data folder, grouped by kind."""
    lines = []
    groups = [("Screenshots", DATA / "screenshots", "*.png"), ("Recordings", DATA / "recordings", "*.mp4"),
              ("Device logs", DATA / "logs", "*.log")]
    for title, folder, pattern in groups:
        files = sorted(folder.glob(pattern)) if folder.is_dir() else []
        if not files:
            continue
        lines.append(f"{title} ({folder.relative_to(ROOT)}/):")
        lines += [f"  {path.name}  ({path.stat().st_size} bytes)" for path in files]
    lines.append("Run log and test report:")
    lines += [f"  {path.relative_to(ROOT)}" for path in (RUN_LOG, REPORT) if path.exists()]
    return lines


def main(argv: list[str] | None = None) -> int:
    pytest_args = sys.argv[1:] if argv is None else argv
    server = SimServer(port=0).start()
    try:
        print(f"Simulated phone listening on 127.0.0.1:{server.port} (ANDROID_ADB_SERVER_PORT={server.port})")
        print(f"Running the example suite in {PROJECT.relative_to(ROOT)}/", flush=True)
        code = run_suite(server.port, pytest_args)
    finally:
        stray_server = guard.stop_server(server)
    if stray_server:
        print(guard.STRAY_SERVER_NOTE)
        code = code or 1
    print()
    print("Evidence of the run:")
    for line in evidence_lines():
        print(line)
    print("The simulated phone is stopped.")
    return code


if __name__ == "__main__":
    sys.exit(main())
