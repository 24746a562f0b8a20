"""Start the simulated phone by hand: `python -m devicesim [--port N]`."""

from __future__ import annotations

import argparse
import signal
import sys
import threading

from .console import EmulatorConsole
from .device import make_apk
from .server import DEFAULT_SERIAL, SimServer


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(prog="python -m devicesim",
                                 description="Run a simulated Android phone behind the adb protocol.")
    ap.add_argument("--port", type=int, default=0, help="loopback port (default: a free one)")
    ap.add_argument("--serial", default=DEFAULT_SERIAL, help="serial of the first device")
    ap.add_argument("--device", action="append", default=[], metavar="SERIAL[=STATE]",
                    help="another device, state device/offline/unauthorized")
    ap.add_argument("--console", action="store_true", help="also start an emulator console stand-in")
    ap.add_argument("--make-apk", nargs=2, metavar=("FILE", "PACKAGE"),
                    help="write an installable test APK and exit")
    args = ap.parse_args(argv)
    if args.make_apk:
        print(make_apk(args.make_apk[0], args.make_apk[1]))
        return 0
    server = SimServer(port=args.port, serial=args.serial).start()
    for device_arg in args.device:
        serial, _, state = device_arg.partition("=")
        server.add_device(serial, state or "device")
    console = None
    if args.console:
        console = EmulatorConsole(device=server.device()).start()
    print("devicesim listening on 127.0.0.1:%d" % server.port)
    print("export ANDROID_ADB_SERVER_PORT=%d" % server.port)
    if console:
        print("emulator console on 127.0.0.1:%d" % console.port)
    sys.stdout.flush()
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: done.set())
    try:
        while not done.wait(0.5):
            pass
    except KeyboardInterrupt:
        pass
    finally:
        if console:
            console.stop()
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
