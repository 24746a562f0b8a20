// Signature drawing, photo capture and camera switch of ADBRuntime.
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

void bind_signature_camera(RuntimeClass& cls) {
    using namespace nb::literals;
    cls.def("draw_signature", [](Self, nb::object) -> nb::object { not_implemented("draw_signature"); },
            "target_text"_a.none() = nb::none());
    cls.def("capture_photo", [](Self) -> nb::object { not_implemented("capture_photo"); });
    cls.def("switch_camera", [](Self) -> nb::object { not_implemented("switch_camera"); });
}

}  // namespace orvanta::device_runner
