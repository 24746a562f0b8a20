// orvanta.api.mobile: the programming interface through which tests drive the device.
#include "bindings.hpp"

namespace nb = nanobind;
using namespace orvanta::mobile;

NB_MODULE(mobile, m) {
    m.doc() = "Mobile API: queued device actions, queries, checks and fluent element helpers.";

    // Names the module offers besides its classes: the time functions of its polling loops and the logger.
    nb::module_ time = nb::module_::import_("time");
    m.attr("time") = time.attr("time");
    m.attr("sleep") = time.attr("sleep");
    m.attr("logger") = nb::module_::import_("loguru").attr("logger");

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
