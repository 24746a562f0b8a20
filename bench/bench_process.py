"""The process runner against subprocess.run of the same program, measured side by side."""

import subprocess
import time

from orvanta import _common

PROGRAM = ["/bin/true"]
ROUNDS = 200


def timed(function):
    start = time.perf_counter()
    for _ in range(ROUNDS):
        function()
    return (time.perf_counter() - start) / ROUNDS


def main():
    # Warm both paths, then alternate so machine noise hits both alike.
    timed(lambda: _common.run(PROGRAM))
    timed(lambda: subprocess.run(PROGRAM, capture_output=True, text=True))
    ours, theirs = [], []
    for _ in range(3):
        ours.append(timed(lambda: _common.run(PROGRAM)))
        theirs.append(timed(lambda: subprocess.run(PROGRAM, capture_output=True, text=True)))
    runner, python = min(ours), min(theirs)
    print(f"process runner {runner * 1e6:8.1f} us per run of /bin/true")
    print(f"subprocess.run {python * 1e6:8.1f} us per run of /bin/true")
    print(f"ratio runner/subprocess.run = {runner / python:.2f} (goal: <= 1.00)")


if __name__ == "__main__":
    main()
