// A time limit for blocking waits (a child to end, a socket to answer).
// It is counted on Python's time.monotonic, looked up at each check, so a test with a fake clock can run
// it out without waiting; the same limit on the real steady clock ends the wait even when a fake clock
// stands still. Waiters block in short real slices between checks, with the GIL released.
//
// Every number of seconds becomes a clock value through the conversions below, which saturate: a negative
// time is none, and infinity (or any time longer than kForever) waits without end instead of overflowing
// into the past. NaN is refused.
#pragma once
#include <chrono>

namespace orvanta::clock {

using steady = std::chrono::steady_clock;

// Longer than any wait can mean (about 31 years), far inside the steady clock's range.
constexpr double kForever = 1e9;

// The steady-clock time `seconds` from now; steady::time_point::max() from kForever on. Pure C++ (no GIL
// needed): NaN throws std::invalid_argument, which reaches Python as ValueError.
steady::time_point after(double seconds);

// `seconds` as a poll() time-out in milliseconds, rounded, 0 for none, at most INT_MAX. NaN as after().
int poll_milliseconds(double seconds);

class Deadline {
public:
    // Starts the limit now; reads time.monotonic, so the GIL must be held. NaN raises ValueError.
    explicit Deadline(double seconds);

    // True once the limit has passed on either clock; GIL held.
    bool expired() const;

    // Real seconds to block before the next check: what is left, at most `max_slice`; GIL held.
    double slice(double max_slice = 0.05) const;

private:
    double python_end_;
    steady::time_point real_end_;
};

}  // namespace orvanta::clock
