// orvanta.deferred_checks: the classes of the module, made at import in this order.
#pragma once
#include <nanobind/nanobind.h>

#include "common/pytext.hpp"

namespace orvanta::deferred_checks {

namespace nb = nanobind;

// AssertionFailure (frozen record) and SoftAssertionError (with its failure report).
void add_records(nb::module_& module);

// SoftAssert, the collector, with its checks.
void add_collector(nb::module_& module);

// A module-level name of orvanta.deferred_checks, looked up when used so tests can replace it.
inline constexpr py::Module this_module{"orvanta.deferred_checks"};

}  // namespace orvanta::deferred_checks
