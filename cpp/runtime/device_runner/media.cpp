// Screen recording and mirroring of ADBRuntime.
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

void bind_media(RuntimeClass& cls) {
    using namespace nb::literals;
    cls.def("start_mirroring", [](Self) -> nb::object { not_implemented("start_mirroring"); });
    cls.def("stop_mirroring", [](Self) -> nb::object { not_implemented("stop_mirroring"); });
    cls.def("start_recording", [](Self) -> nb::object { not_implemented("start_recording"); });
    cls.def("stop_recording", [](Self, nb::object) -> nb::object { not_implemented("stop_recording"); },
            "local_path"_a.none());
}

}  // namespace orvanta::device_runner
