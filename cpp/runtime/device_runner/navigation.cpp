// Element text and tree navigation of ADBRuntime.
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

void bind_navigation(RuntimeClass& cls) {
    using namespace nb::literals;
    cls.def("get_element_text", [](Self, nb::object) -> nb::object { not_implemented("get_element_text"); },
            "target_text"_a.none());
    cls.def("get_element_text_recursive", [](Self, nb::object) -> nb::object { not_implemented("get_element_text_recursive"); },
            "target_text"_a.none());
    cls.def("find_focused_coordinates", [](Self) -> nb::object { not_implemented("find_focused_coordinates"); });
    cls.def("get_parent_locator", [](Self, nb::object) -> nb::object { not_implemented("get_parent_locator"); },
            "target"_a.none());
    cls.def("get_child_locator", [](Self, nb::object, nb::object) -> nb::object { not_implemented("get_child_locator"); },
            "target"_a.none(), "index"_a.none());
    cls.def("get_children_locators", [](Self, nb::object) -> nb::object { not_implemented("get_children_locators"); },
            "target"_a.none());
    cls.def("get_siblings_locators", [](Self, nb::object) -> nb::object { not_implemented("get_siblings_locators"); },
            "target"_a.none());
    cls.def("get_sibling_locator", [](Self, nb::object, nb::object) -> nb::object { not_implemented("get_sibling_locator"); },
            "target"_a.none(), "index"_a.none());
}

}  // namespace orvanta::device_runner
