// Screenshots and image search of ADBRuntime.
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

void bind_screenshots(RuntimeClass& cls) {
    using namespace nb::literals;
    cls.def("find_by_image", [](Self, nb::object, nb::object) -> nb::object { not_implemented("find_by_image"); },
            "template_path"_a.none(), "threshold"_a.none() = 0.8);
    cls.def("take_screenshot", [](Self, nb::object) -> nb::object { not_implemented("take_screenshot"); },
            "local_path"_a.none());
    cls.def("capture_element_screenshot", [](Self, nb::object, nb::object) -> nb::object { not_implemented("capture_element_screenshot"); },
            "target_text"_a.none(), "local_path"_a.none());
}

}  // namespace orvanta::device_runner
