// Log and network capture of ADBRuntime.
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

void bind_capture(RuntimeClass& cls) {
    using namespace nb::literals;
    cls.def("start_network_capture", [](Self, nb::object) -> nb::object { not_implemented("start_network_capture"); },
            "custom_path"_a.none() = nb::none());
    cls.def("stop_network_capture", [](Self) -> nb::object { not_implemented("stop_network_capture"); });
    cls.def("start_log_capture", [](Self, nb::object) -> nb::object { not_implemented("start_log_capture"); },
            "custom_path"_a.none() = nb::none());
    cls.def("stop_log_capture", [](Self) -> nb::object { not_implemented("stop_log_capture"); });
    cls.def("get_logs", [](Self, nb::object) -> nb::object { not_implemented("get_logs"); },
            "filters"_a.none() = nb::none());
    cls.def("get_api_calls", [](Self) -> nb::object { not_implemented("get_api_calls"); });
    cls.def("get_crash_logs", [](Self) -> nb::object { not_implemented("get_crash_logs"); });
}

}  // namespace orvanta::device_runner
