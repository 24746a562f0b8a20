#include "mobile.hpp"

#include "common/pytext.hpp"

namespace orvanta::mobile {

nb::object record_class(const char* name) {
    return py::import("orvanta.commands.core").attr(name);
}

nb::object context_of(nb::handle mobile) { return mobile.attr("_context"); }

nb::object engine_of(nb::handle mobile) { return mobile.attr("_executor").attr("adb"); }

void flush(nb::handle mobile) { mobile.attr("execute")(); }

namespace {

// `time` or `sleep` of this module, as it is now.
nb::object own(const char* name) { return py::import("orvanta.api.mobile").attr(name); }

}  // namespace

bool poll(nb::handle timeout, const std::function<bool()>& attempt, const std::function<void()>& after_pause) {
    const nb::object start = own("time")();
    while (true) {
        if (attempt()) return true;
        if (own("time")() - start >= timeout) return false;
        own("sleep")(0.5);
        if (after_pause) after_pause();
    }
}

}  // namespace orvanta::mobile
