"""Timing helpers shared by the benchmarks."""

import time


def best_of(function, rounds):
    """The shortest of `rounds` timed calls of `function`, in seconds."""
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return min(times)
