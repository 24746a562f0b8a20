"""Simulated Android phone behind the real adb host protocol (test and demo
infrastructure; not part of the installed package)."""

from .console import EmulatorConsole
from .device import Device, make_apk
from .server import DEFAULT_SERIAL, Faults, JournalEntry, SimServer

__all__ = ["SimServer", "Device", "Faults", "JournalEntry", "EmulatorConsole", "make_apk", "DEFAULT_SERIAL"]
