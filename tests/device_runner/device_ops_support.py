"""Helpers shared by the device information, management, capture, media and location tests."""

import os
import threading
import time



def wait_until(condition, seconds=10.0):
    """Real-time polling for something another process does (not one of the engine's pauses)."""
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        if condition():
            return True
        threading.Event().wait(0.02)  # time.sleep may be faked by the test
    return condition()


def pid_gone(pid):
    """True when no process with this id exists, not even as a zombie waiting to be reaped."""
    return not os.path.exists(f"/proc/{pid}")
