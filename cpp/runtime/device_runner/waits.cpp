// Waits of ADBRuntime.
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

void bind_waits(RuntimeClass& cls) {
    using namespace nb::literals;
    cls.def("wait_element", [](Self, nb::object, nb::object, nb::object) -> nb::object { not_implemented("wait_element"); },
            "target_text"_a.none(), "condition"_a.none() = "visible", "timeout"_a.none() = 30);
    cls.def("wait_for_loader_disappear", [](Self, nb::object) -> nb::object { not_implemented("wait_for_loader_disappear"); },
            "timeout"_a.none() = 30);
    cls.def("wait_for_page_ready", [](Self, nb::object, nb::object) -> nb::object { not_implemented("wait_for_page_ready"); },
            "timeout"_a.none() = 30, "stability_ms"_a.none() = 1000);
}

}  // namespace orvanta::device_runner
