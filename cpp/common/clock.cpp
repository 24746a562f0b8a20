#include "common/clock.hpp"

#include <nanobind/nanobind.h>
#include "common/pytext.hpp"

namespace nb = nanobind;

namespace orvanta::clock {

static nb::object time_module() { return py::import("time"); }

void sleep(double seconds) { time_module().attr("sleep")(seconds); }

double time() { return nb::cast<double>(time_module().attr("time")()); }

double monotonic() { return nb::cast<double>(time_module().attr("monotonic")()); }

}  // namespace orvanta::clock
