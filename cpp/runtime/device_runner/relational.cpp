// Relational element search of ADBRuntime.
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

void bind_relational(RuntimeClass& cls) {
    using namespace nb::literals;
    cls.def("find_relative_element_data", [](Self, nb::object, nb::object, nb::object, nb::object) -> nb::object { not_implemented("find_relative_element_data"); },
            "anchor_text"_a.none(), "relation"_a.none(), "target_type"_a.none() = nb::none(), "target_text"_a.none() = nb::none());
    cls.def("find_relative_element", [](Self, nb::object, nb::object, nb::object, nb::object) -> nb::object { not_implemented("find_relative_element"); },
            "anchor_text"_a.none(), "relation"_a.none(), "target_type"_a.none() = nb::none(), "target_text"_a.none() = nb::none());
}

}  // namespace orvanta::device_runner
