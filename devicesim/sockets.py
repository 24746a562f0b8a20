"""Socket helpers shared by the simulated adb server and the emulator console."""

from __future__ import annotations

import socket


def hard_close(sock: socket.socket) -> None:
    """Shut a socket down, then close it.

    Shutting down first wakes a thread blocked in accept() or recv() on it, which close() alone does not."""
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    try:
        sock.close()
    except OSError:
        pass
