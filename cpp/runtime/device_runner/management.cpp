// App and device management of ADBRuntime.
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

void bind_management(RuntimeClass& cls) {
    using namespace nb::literals;
    cls.def("install_app", [](Self, nb::object) -> nb::object { not_implemented("install_app"); },
            "apk_path"_a.none());
    cls.def("uninstall_app", [](Self, nb::object) -> nb::object { not_implemented("uninstall_app"); },
            "package"_a.none());
    cls.def("force_stop", [](Self, nb::object) -> nb::object { not_implemented("force_stop"); },
            "package"_a.none());
    cls.def("clear_app_data", [](Self, nb::object) -> nb::object { not_implemented("clear_app_data"); },
            "package"_a.none());
    cls.def("grant_permissions", [](Self, nb::object, nb::object) -> nb::object { not_implemented("grant_permissions"); },
            "package"_a.none(), "permissions"_a.none());
    cls.def("set_orientation", [](Self, nb::object) -> nb::object { not_implemented("set_orientation"); },
            "orientation"_a.none());
    cls.def("toggle_wifi", [](Self, nb::object) -> nb::object { not_implemented("toggle_wifi"); },
            "enabled"_a.none());
    cls.def("toggle_bluetooth", [](Self, nb::object) -> nb::object { not_implemented("toggle_bluetooth"); },
            "enabled"_a.none());
    cls.def("connect_device", [](Self, nb::object) -> nb::object { not_implemented("connect_device"); },
            "serial"_a.none());
    cls.def("disconnect_device", [](Self, nb::object) -> nb::object { not_implemented("disconnect_device"); },
            "serial"_a.none() = nb::none());
    cls.def("launch_app", [](Self, nb::object) -> nb::object { not_implemented("launch_app"); },
            "package"_a.none() = nb::none());
    cls.def("navigate", [](Self, nb::object) -> nb::object { not_implemented("navigate"); },
            "url"_a.none());
}

}  // namespace orvanta::device_runner
