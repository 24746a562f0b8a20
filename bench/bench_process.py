"""The process runner against subprocess.run of the same program, both capturing and decoding its output.

Timed call by call in turn (runner, subprocess.run, runner, ...); the ratio is of the medians."""

import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from timing import alternate, print_spreads, ratio  # noqa: E402

from orvanta import _common

PROGRAM = ["/bin/echo", "ready"]
REPEATS = 300
GOAL = 1.0  # runner median / subprocess.run median


def main():
    print(__doc__.splitlines()[0])
    contenders = {
        "runner": lambda: _common.run(PROGRAM),
        "subprocess.run": lambda: subprocess.run(PROGRAM, capture_output=True, text=True),
    }
    first = {name: function() for name, function in contenders.items()}
    assert (first["runner"].returncode, first["runner"].stdout, first["runner"].stderr) == \
        (first["subprocess.run"].returncode, first["subprocess.run"].stdout, first["subprocess.run"].stderr)
    alternate(contenders, 20)  # warm both
    times = alternate(contenders, REPEATS)
    print_spreads(f"us per run of {' '.join(PROGRAM)}, min / median / max of {REPEATS}", times, 1e6)
    print(f"ratio runner / subprocess.run = {ratio(times['runner'], times['subprocess.run']):.2f} "
          f"(goal: <= {GOAL:.2f})")


if __name__ == "__main__":
    main()
