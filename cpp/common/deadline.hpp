// A time limit for blocking waits (a child to end, a socket to answer).
// It is counted on Python's time.monotonic, looked up at each check, so a test with a fake clock can run
// it out without waiting; the same limit on the real steady clock ends the wait even when a fake clock
// stands still. Waiters block in short real slices between checks, with the GIL released.
#pragma once
#include <chrono>

namespace orvanta::clock {

class Deadline {
public:
    // Starts the limit now; reads time.monotonic, so the GIL must be held.
    explicit Deadline(double seconds);

    // True once the limit has passed on either clock; GIL held.
    bool expired() const;

    // Real seconds to block before the next check: what is left, at most `max_slice`; GIL held.
    double slice(double max_slice = 0.05) const;

private:
    double python_end_;
    std::chrono::steady_clock::time_point real_end_;
};

}  // namespace orvanta::clock
