#include "mobile.hpp"

#include "common/clock.hpp"

namespace orvanta::mobile {

nb::object record_class(const char* name) {
    return nb::module_::import_("orvanta.commands.core").attr(name);
}

nb::object context_of(nb::handle mobile) { return mobile.attr("_context"); }

nb::object engine_of(nb::handle mobile) { return mobile.attr("_executor").attr("adb"); }

void flush(nb::handle mobile) { mobile.attr("execute")(); }

bool poll(nb::handle timeout, const std::function<bool()>& attempt, const std::function<void()>& after_pause) {
    const double start = clock::time();
    while (true) {
        if (attempt()) return true;
        if (nb::float_(clock::time() - start) >= timeout) return false;
        clock::sleep(0.5);
        if (after_pause) after_pause();
    }
}

}  // namespace orvanta::mobile
