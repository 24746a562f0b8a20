/*
 * Provides the lookups bindings use to reach a Mobile's queue, its device engine and the command
 * record classes, each read anew on every call, plus the polling loop that element navigation
 * retries through.
 */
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

// `time` and `sleep` of this module, as they are now.
inline constexpr py::Module this_module{"orvanta.api.mobile"};

}  // namespace

bool poll(nb::handle timeout, const std::function<bool()>& attempt, const std::function<void()>& after_pause) {
    // E.g. timeout 1.2 with instant misses: attempts run at 0, 0.5, 1.0 and 1.5 s elapsed, and the
    // fourth miss ends the loop since 1.5 >= 1.2.
    const nb::object start = this_module.attr("time")();
    while (true) {
        if (attempt()) return true;
        if (this_module.attr("time")() - start >= timeout) return false;
        this_module.attr("sleep")(0.5);
        if (after_pause) after_pause();
    }
}

}  // namespace orvanta::mobile
