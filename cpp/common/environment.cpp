/*
 * Each call looks the variable up in os.environ afresh; text builds on get with an empty fallback.
 */
#include "common/environment.hpp"
#include "common/pytext.hpp"

namespace orvanta::env {

nb::object get(const char* name, nb::handle fallback) {
    nb::object environ = py::import("os").attr("environ");
    return environ.attr("get")(name, fallback);
}

nb::str text(const char* name) { return nb::str(get(name, nb::str(""))); }

}  // namespace orvanta::env
