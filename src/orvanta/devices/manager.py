"""Device discovery: the devices adb reports as connected and ready."""

import subprocess
from dataclasses import dataclass, field
from typing import cast

from orvanta._common import run
from orvanta.errors import AdbTimeoutError

# Seconds that `adb devices -l` may take (read at each call), a cold start of adb's server included; a server
# that does not answer by then is given up on with AdbTimeoutError.
ADB_TIMEOUT = 5.0


@dataclass
class DeviceInfo:
    id: str
    name: str
    state: str = "device"
    properties: dict[str, str] = field(default_factory=dict)


class DeviceManager:
    """Lists the devices that `adb devices -l` reports, run with the given adb executable."""

    def __init__(self, adb_path: str | None = "adb") -> None:
        self.adb_path = adb_path or "adb"

    def list_connected_devices(self) -> list[DeviceInfo]:
        """Devices in the state "device" (ready), in adb's order; `name` is the model, else the serial."""
        return [device for device in self.list_all_devices() if device.state == "device"]

    def list_all_devices(self) -> list[DeviceInfo]:
        """Every device `adb devices -l` lists, in adb's order, whatever its state ("device", "unauthorized",
        "offline", ...)."""
        limit = ADB_TIMEOUT
        try:
            result = cast("subprocess.CompletedProcess[str]", run([self.adb_path, "devices", "-l"], timeout=limit))
        except subprocess.TimeoutExpired:
            raise AdbTimeoutError(f"adb did not answer within {limit:g} s: `adb devices -l` was stopped (adb's "
                                  "server may hang: `adb kill-server` ends it)",
                                  command=["devices", "-l"], limit=limit) from None
        if result.returncode != 0:
            raise RuntimeError(f"adb devices failed (exit code {result.returncode}): {result.stderr.strip()}")
        devices = []
        for line in result.stdout.splitlines():
            words = line.split()
            if len(words) < 2 or line.startswith(("List of devices", "*")):
                continue
            properties = dict(word.split(":", 1) for word in words[2:] if ":" in word)
            devices.append(DeviceInfo(words[0], properties.get("model", words[0]), words[1], properties))
        return devices


__all__ = ["DeviceManager", "DeviceInfo", "ADB_TIMEOUT"]
