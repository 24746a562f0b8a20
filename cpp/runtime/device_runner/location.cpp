// Location of ADBRuntime.
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

void bind_location(RuntimeClass& cls) {
    using namespace nb::literals;
    cls.def("set_location", [](Self, nb::object, nb::object) -> nb::object { not_implemented("set_location"); },
            "lat"_a.none(), "lon"_a.none());
}

}  // namespace orvanta::device_runner
