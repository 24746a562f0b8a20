// Time through Python's time module, looked up at every call so tests can install a fake clock.
#pragma once
#include <nanobind/nanobind.h>

namespace orvanta::clock {

// time.sleep(seconds). When time.sleep is the time module's own function and the pause a plain number it can
// count, the pause runs here with the GIL released through gil::released (a daemon thread still pausing when the
// interpreter ends then never comes back into Python), and a signal's exception ends it as it ends time.sleep.
// Any other time.sleep (a test's fake clock) or value (negative, NaN, not a number) goes to time.sleep as given.
void sleep(double seconds);
void sleep(nanobind::handle seconds);

double time();
double monotonic();

}  // namespace orvanta::clock
