// Element state and attribute queries of ADBRuntime.
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

void bind_queries(RuntimeClass& cls) {
    using namespace nb::literals;
    cls.def("is_enabled", [](Self, nb::object) -> nb::object { not_implemented("is_enabled"); },
            "target_text"_a.none());
    cls.def("_add_visual_attributes", [](Self, nb::object) -> nb::object { not_implemented("_add_visual_attributes"); },
            "el"_a.none());
    cls.def("get_element_attributes", [](Self, nb::object) -> nb::object { not_implemented("get_element_attributes"); },
            "target"_a.none());
    cls.def("get_focused_element", [](Self) -> nb::object { not_implemented("get_focused_element"); });
    cls.def("is_present", [](Self, nb::object) -> nb::object { not_implemented("is_present"); },
            "target_text"_a.none());
    cls.def("is_checked", [](Self, nb::object) -> nb::object { not_implemented("is_checked"); },
            "target_text"_a.none());
}

}  // namespace orvanta::device_runner
