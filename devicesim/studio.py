"""Orvanta Studio on the simulated phone: `python -m devicesim.studio [--output FILE]` (`make studio`).

Starts the simulated adb server on a free loopback port, points the adb client at it, opens Orvanta Studio in
the example project (examples/, whose orvanta.yaml takes the first attached device) on the user's display, and
when the Studio ends stops the server and ends the adb clients left on its port. Without a display the Studio
falls back to its console recorder. The exit status is the Studio's.
"""

from __future__ import annotations

import argparse
import os
import sys
from pathlib import Path

from . import guard
from .server import SimServer

ROOT = Path(__file__).resolve().parent.parent
PROJECT = ROOT / "examples"


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="python -m devicesim.studio",
                                     description="Open Orvanta Studio on the simulated phone.")
    parser.add_argument("--output", metavar="FILE",
                        help="file of the recorded test script (default: recorded_test.py in examples/)")
    args = parser.parse_args(argv)
    output = os.path.abspath(args.output) if args.output else None

    server = SimServer(port=0).start()
    os.environ["ANDROID_ADB_SERVER_PORT"] = str(server.port)
    try:
        print(f"Simulated phone listening on 127.0.0.1:{server.port} (ANDROID_ADB_SERVER_PORT={server.port})")
        print(f"Opening Orvanta Studio in {PROJECT.relative_to(ROOT)}/", flush=True)
        os.chdir(PROJECT)
        from orvanta.recorder import main as studio

        code = studio(output=output)
    finally:
        stray_server = guard.stop_server(server)
    if stray_server:
        print(guard.STRAY_SERVER_NOTE)
        code = code or 1
    print("The simulated phone is stopped.")
    return code


if __name__ == "__main__":
    sys.exit(main())
