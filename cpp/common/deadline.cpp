#include "common/deadline.hpp"

#include <algorithm>

#include "common/clock.hpp"

namespace orvanta::clock {

Deadline::Deadline(double seconds)
    : python_end_(monotonic() + seconds),
      real_end_(std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(std::max(seconds, 0.0)))) {}

bool Deadline::expired() const {
    return std::chrono::steady_clock::now() >= real_end_ || monotonic() >= python_end_;
}

double Deadline::slice(double max_slice) const {
    double real_left = std::chrono::duration<double>(real_end_ - std::chrono::steady_clock::now()).count();
    double python_left = python_end_ - monotonic();
    return std::clamp(std::min(real_left, python_left), 0.0, max_slice);
}

}  // namespace orvanta::clock
