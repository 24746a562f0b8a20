// Device information and foreground app of ADBRuntime.
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

void bind_device_info(RuntimeClass& cls) {
    using namespace nb::literals;
    cls.def("get_device_info", [](Self) -> nb::object { not_implemented("get_device_info"); });
    cls.def("get_current_app_info", [](Self) -> nb::object { not_implemented("get_current_app_info"); });
    cls.def("get_all_active_screens", [](Self) -> nb::object { not_implemented("get_all_active_screens"); });
    cls.def("get_performance_stats", [](Self, nb::object) -> nb::object { not_implemented("get_performance_stats"); },
            "package"_a.none());
}

}  // namespace orvanta::device_runner
