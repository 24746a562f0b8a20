#include "common/environment.hpp"

namespace orvanta::env {

nb::object get(const char* name, nb::handle fallback) {
    nb::object environ = nb::module_::import_("os").attr("environ");
    return environ.attr("get")(name, fallback);
}

nb::str text(const char* name) { return nb::str(get(name, nb::str(""))); }

}  // namespace orvanta::env
