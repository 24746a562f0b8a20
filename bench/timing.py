"""Timing helpers shared by the benchmarks: contenders timed call by call in turn, so machine noise hits all
of them alike, and their repeats summed up as min / median / max."""

import statistics
import time


def alternate(contenders, repeats, prepare=None):
    """Times each contender `repeats` times, one call of each in turn (A B C A B C ...). `contenders` maps a
    name to a function of no arguments; `prepare(name)`, when given, runs untimed before each call. Returns
    {name: [seconds of each call]}."""
    times = {name: [] for name in contenders}
    for _ in range(repeats):
        for name, function in contenders.items():
            if prepare is not None:
                prepare(name)
            start = time.perf_counter()
            function()
            times[name].append(time.perf_counter() - start)
    return times


def spread(values, scale=1e3):
    """'min / median / max' of the values times `scale` (milliseconds by default)."""
    return f"{min(values) * scale:.2f} / {statistics.median(values) * scale:.2f} / {max(values) * scale:.2f}"


def print_spreads(heading, times, scale=1e3):
    """The heading, then each contender's 'min / median / max' on a line of its own, names aligned."""
    print(heading)
    width = max(len(name) for name in times) + 2
    for name, values in times.items():
        print(f"{name:<{width}}{spread(values, scale)}")


def median(values):
    return statistics.median(values)


def ratio(slower, faster):
    """Median over median of two contenders' timed calls."""
    return statistics.median(slower) / statistics.median(faster)
