// Time through Python's time module, looked up at every call so tests can install a fake clock.
// time.sleep releases the GIL by itself.
#pragma once

namespace orvanta::clock {

void sleep(double seconds);
double time();
double monotonic();

}  // namespace orvanta::clock
