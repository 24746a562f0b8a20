// orvanta.waits: what the module's two files share.
#pragma once
#include <nanobind/nanobind.h>

#include "common/pytext.hpp"

namespace orvanta::waits {

namespace nb = nanobind;

// A name of the module (WebDriverWait, ec, TimeoutException, WaitTimeoutError, logger), read at every call so
// tests can replace it.
inline constexpr py::Module this_module{"orvanta.waits"};

// The module's own conditions: each is a new callable taking the driver, made for one call of its wait.
nb::object exact_match(nb::object locator, nb::object text);
nb::object all_visible(nb::list locators);
nb::object all_gone(nb::list locators);
nb::object any_visible(nb::list locators);
nb::object context_contains(nb::object substring);
nb::object activity_contains(nb::object partial_name);
nb::object toast_contains(nb::object text_substring);

}  // namespace orvanta::waits
