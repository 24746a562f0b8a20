/*
 * Turns seconds into steady-clock points and poll time-outs, and keeps a Deadline's two ends, one
 * on Python's time.monotonic and one on the steady clock. expired and slice read both, so
 * whichever clock runs out first ends the wait.
 */
#include "common/deadline.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "common/clock.hpp"
#include "common/pytext.hpp"

namespace orvanta::clock {

namespace {

// Python's words for a NaN time (time.sleep, threading's waits).
constexpr const char* kNaN = "Invalid value NaN (not a number)";

}  // namespace

steady::time_point after(double seconds) {
    if (std::isnan(seconds)) throw std::invalid_argument(kNaN);
    steady::time_point now = steady::now();
    if (seconds <= 0) return now;
    // Catching huge values here keeps the duration_cast below from overflowing into the past.
    if (seconds >= kForever) return steady::time_point::max();
    return now + std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(seconds));
}

int poll_milliseconds(double seconds) {
    if (std::isnan(seconds)) throw std::invalid_argument(kNaN);
    if (seconds <= 0) return 0;
    // Adds half a millisecond before truncating: 0.0014 s gives 1, 0.0015 s gives 2, and 3e6 s
    // (3e9 ms) is capped at INT_MAX.
    double milliseconds = seconds * 1000.0 + 0.5;
    return milliseconds >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(milliseconds);
}

Deadline::Deadline(double seconds) {
    if (std::isnan(seconds)) py::raise(PyExc_ValueError, kNaN);
    python_end_ = monotonic() + seconds;
    real_end_ = after(seconds);
}

bool Deadline::expired() const {
    return steady::now() >= real_end_ || monotonic() >= python_end_;
}

double Deadline::slice(double max_slice) const {
    double real_left = std::chrono::duration<double>(real_end_ - steady::now()).count();
    double python_left = python_end_ - monotonic();
    // The smaller remainder wins, then is clamped: with 0.02 real and 1.0 Python seconds left and
    // max_slice 0.05 the result is 0.02; an end already passed gives 0.
    return std::clamp(std::min(real_left, python_left), 0.0, max_slice);
}

}  // namespace orvanta::clock
