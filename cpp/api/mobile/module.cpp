// orvanta.api.mobile: the programming interface through which tests drive the device.
#include <nanobind/stl/string.h>

#include <string>

#include "bindings.hpp"
#include "common/clock.hpp"
#include "common/pytext.hpp"

namespace nb = nanobind;
using namespace orvanta;
using namespace orvanta::mobile;

namespace {

// What `from source import *` binds: the names in __all__, else every name without a leading underscore.
void export_public_names(nb::module_& target, nb::module_ source) {
    const bool listed = nb::hasattr(source, "__all__");
    nb::object names = listed ? source.attr("__all__") : py::import("builtins").attr("dir")(source);
    for (nb::handle name : names) {
        if (!listed && py::utf8(name).starts_with("_")) continue;
        nb::setattr(target, name, nb::getattr(source, name));
    }
}

}  // namespace

NB_MODULE(mobile, m) {
    m.doc() = "Mobile API: queued device actions, queries, checks and fluent element helpers.";

    // Names the module offers besides its classes, imported when it loads (a failed import fails this one):
    // the time functions of its polling loops, the logger, every public command record name, the queue and the executor.
    // `time` and `sleep` hand each call to the time module's function of the moment, so a fake clock
    // installed there reaches the polling loops too.
    py::import("time");
    m.def("time", []() -> nb::object { return py::import("time").attr("time")(); }, nb::sig("def time() -> float"),
          "The wall-clock time in seconds since the epoch (time.time).");
    m.def("sleep", [](nb::object seconds) { clock::sleep(seconds); }, "seconds"_p,
          nb::sig("def sleep(seconds: float) -> None"), "Pauses for the given seconds (time.sleep).");
    m.attr("logger") = py::import("loguru").attr("logger");
    export_public_names(m, py::import("orvanta.commands.core"));
    m.attr("FlowContext") = py::import("orvanta.runtime.queue").attr("FlowContext");
    m.attr("RuntimeExecutor") = py::import("orvanta.runtime.executor").attr("RuntimeExecutor");

    nb::class_<SignatureAPI> signature(m, "SignatureAPI", nb::dynamic_attr());
    nb::class_<RelationalAPI> relational(m, "RelationalAPI", nb::dynamic_attr());
    nb::class_<DropdownAPI> dropdown(m, "DropdownAPI", nb::dynamic_attr());
    nb::class_<ToggleAPI> toggle(m, "ToggleAPI", nb::dynamic_attr());
    nb::class_<ElementAPI> element(m, "ElementAPI", nb::dynamic_attr());
    nb::class_<Mobile> mobile(m, "Mobile", nb::dynamic_attr(), "Core Mobile API for the Orvanta framework.");

    Classes classes{m, signature, relational, dropdown, toggle, element, mobile};
    bind_facade(classes);
    bind_app_actions(classes);
    bind_element_actions(classes);
    bind_queries(classes);
    bind_checks(classes);
    bind_reports(classes);
    bind_element_api(classes);
    bind_builders(classes);
}
