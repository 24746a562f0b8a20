// App and device management of ADBRuntime: thin wrappers around one or two adb commands each. Those that
// change what the screen shows (launches, stops, rotation) mark it changed, so the next read dumps afresh.
// Values from outside that reach the device shell go through shell_arg(); the host-side adb commands
// (install, uninstall, connect, disconnect) take them as plain arguments, since adb passes those on itself.
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "common/clock.hpp"
#include "common/log.hpp"
#include "common/pytext.hpp"
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

namespace {

// An install or uninstall that adb reports failed fails its step in adb's words (AdbCommandError).
nb::object install_app(nb::handle self, nb::handle apk_path) {
    // The -r flag lets adb replace an already installed copy of the package, so a reinstall over
    // an existing app keeps going. The path is passed as a plain host argument, never through
    // shell_arg().
    log::info("Installing app from: " + py::str(apk_path));
    std::vector<std::string> args = {"install", "-r", py::str(apk_path)};
    nb::object result = run_adb(self, args);
    // failure_of() yields adb's failure text only when the run failed. The log and the success
    // line are reached only when it yields nothing or when raise_if_failed() returns.
    if (std::optional<std::string> failure = failure_of(result)) {
        log::error("Installation failed: " + *failure);
        raise_if_failed(self, nb::cast(args), result);
    }
    log::success("App installed successfully.");
    return nb::bool_(true);
}

nb::object uninstall_app(nb::handle self, nb::handle package) {
    log::info("Uninstalling app: " + py::str(package));
    std::vector<std::string> args = {"uninstall", py::str(package)};
    nb::object result = run_adb(self, args);
    // The screen is marked changed before the possible raise, so even a failed uninstall makes the
    // next read dump afresh.
    mark_screen_changed(self);
    raise_if_failed(self, nb::cast(args), result);
    return nb::bool_(true);
}

void force_stop(nb::handle self, nb::handle package) {
    log::info("Force stopping app: " + py::str(package));
    // Only the package reaches the device shell, quoted by shell_arg(). The adb result is not
    // checked, so a stop that fails on the device raises nothing here.
    run_adb(self, {"shell", "am", "force-stop", shell_arg(package)});
    mark_screen_changed(self);
}

void clear_app_data(nb::handle self, nb::handle package) {
    log::info("Clearing app data: " + py::str(package));
    run_adb(self, {"shell", "pm", "clear", shell_arg(package)});
    mark_screen_changed(self);
}

// A bare name such as "camera" is a platform permission: android.permission.CAMERA.
nb::object full_permission_name(nb::handle permission) {
    // PySequence_Contains gives -1 with a Python error set, 1 when the text holds a dot and 0
    // otherwise. For example, "com.example.MY_PERM" is kept as is, while "read_contacts" becomes
    // android.permission.READ_CONTACTS.
    int dotted = PySequence_Contains(permission.ptr(), nb::str(".").ptr());
    if (dotted < 0) throw nb::python_error();
    if (dotted == 1) return nb::borrow(permission);
    return nb::str("android.permission.") + permission.attr("upper")();
}

void grant_permissions(nb::handle self, nb::handle package, nb::handle permissions) {
    log::info("Granting permissions to " + py::str(package) + ": " + py::str(permissions));
    // The package is quoted once and reused. Each permission costs one pm grant run, no result is
    // checked, and an empty permissions list runs nothing.
    std::string quoted_package = shell_arg(package);
    for (nb::handle permission : permissions) {
        run_adb(self, {"shell", "pm", "grant", quoted_package, shell_arg(full_permission_name(permission))});
    }
}

void set_orientation(nb::handle self, nb::handle orientation) {
    log::info("Setting orientation to: " + py::str(orientation));
    // The comparison ignores case, so "Portrait" gives user_rotation 0. Every other value, such as
    // "landscape" or a misspelling, gives 1.
    bool portrait = nb::str(orientation).attr("lower")().equal(nb::str("portrait"));
    std::string value = portrait ? "0" : "1";
    // Auto-rotation is switched off before user_rotation is written, because Android honours
    // user_rotation only while accelerometer_rotation is 0.
    run_adb(self, {"shell", "settings", "put", "system", "accelerometer_rotation", "0"});
    run_adb(self, {"shell", "content", "insert", "--uri", "content://settings/system", "--bind",
                   "name:s:user_rotation", "--bind", "value:i:" + value});
    mark_screen_changed(self);
    // The call returns only after a fixed one-second pause that follows the rotation commands.
    clock::sleep(1.0);
}

void toggle_service(nb::handle self, const char* service, const char* label, nb::handle enabled) {
    // Any Python-truthy value enables the service, so 1 or "no" also gives "enable". The service
    // name reaches the shell unquoted; only literals are passed from the bindings.
    std::string state = truthy(enabled) ? "enable" : "disable";
    log::info(std::string("Setting ") + label + " to: " + state);
    run_adb(self, {"shell", "svc", service, state});
}

void connect_device(nb::handle self, nb::handle serial) {
    log::info("Connecting to device: " + py::str(serial));
    run_adb(self, {"connect", py::str(serial)});
}

void disconnect_device(nb::handle self, nb::handle serial) {
    // A falsy serial, None or "", falls back to the engine's serial field. When both are falsy,
    // adb disconnect runs with no target.
    nb::object target = truthy(serial) ? nb::borrow(serial) : field(self, "serial");
    log::info("Disconnecting device: " + py::str(target));
    if (truthy(target)) run_adb(self, {"disconnect", py::str(target)});
    else run_adb(self, {"disconnect"});
}

void launch_app(nb::handle self, nb::handle package) {
    // A missing or empty package launches com.android.chrome. monkey with the LAUNCHER category
    // and one event starts the package's launcher activity.
    nb::object pkg = truthy(package) ? nb::borrow(package) : nb::object(nb::str("com.android.chrome"));
    log::info("Launching app: " + py::str(pkg));
    run_adb(self, {"shell", "monkey", "-p", shell_arg(pkg), "-c", "android.intent.category.LAUNCHER", "1"});
    mark_screen_changed(self);
}

void navigate(nb::handle self, nb::handle url) {
    log::info("Navigating to: " + py::str(url));
    // The URL is sent as the data of a VIEW intent, so the device picks the app that handles it.
    // The call then waits three seconds before returning.
    run_adb(self, {"shell", "am", "start", "-a", "android.intent.action.VIEW", "-d", shell_arg(url)});
    mark_screen_changed(self);
    clock::sleep(3.0);
}

}  // namespace

// Each binding unwraps Self to its handle and forwards to the function above. The nb::sig strings
// set the Python signature shown, and disconnect_device and launch_app default their argument to
// None.
void bind_management(RuntimeClass& cls) {
    using namespace nb::literals;
    cls.def("install_app", [](Self self, nb::object apk_path) { return install_app(self.h, apk_path); },
            "apk_path"_p,
        nb::sig("def install_app(self, apk_path: str) -> bool"));
    cls.def("uninstall_app", [](Self self, nb::object package) { return uninstall_app(self.h, package); },
            "package"_p,
        nb::sig("def uninstall_app(self, package: str) -> bool"));
    cls.def("force_stop", [](Self self, nb::object package) { force_stop(self.h, package); }, "package"_p,
        nb::sig("def force_stop(self, package: str) -> None"));
    cls.def("clear_app_data", [](Self self, nb::object package) { clear_app_data(self.h, package); },
            "package"_p,
        nb::sig("def clear_app_data(self, package: str) -> None"));
    cls.def(
        "grant_permissions",
        [](Self self, nb::object package, nb::object permissions) { grant_permissions(self.h, package, permissions); },
        "package"_p, "permissions"_p,
        nb::sig("def grant_permissions(self, package: str, permissions: list[str]) -> None"));
    cls.def("set_orientation", [](Self self, nb::object orientation) { set_orientation(self.h, orientation); },
            "orientation"_p,
        nb::sig("def set_orientation(self, orientation: str) -> None"));
    cls.def("toggle_wifi", [](Self self, nb::object enabled) { toggle_service(self.h, "wifi", "Wi-Fi", enabled); },
            "enabled"_p,
        nb::sig("def toggle_wifi(self, enabled: bool) -> None"));
    cls.def("toggle_bluetooth",
            [](Self self, nb::object enabled) { toggle_service(self.h, "bluetooth", "Bluetooth", enabled); },
            "enabled"_p,
        nb::sig("def toggle_bluetooth(self, enabled: bool) -> None"));
    cls.def("connect_device", [](Self self, nb::object serial) { connect_device(self.h, serial); },
            "serial"_p,
        nb::sig("def connect_device(self, serial: str) -> None"));
    cls.def("disconnect_device", [](Self self, nb::object serial) { disconnect_device(self.h, serial); },
            "serial"_p = nb::none(),
        nb::sig("def disconnect_device(self, serial: str | None = None) -> None"));
    cls.def("launch_app", [](Self self, nb::object package) { launch_app(self.h, package); },
            "package"_p = nb::none(),
        nb::sig("def launch_app(self, package=None) -> None"));
    cls.def("navigate", [](Self self, nb::object url) { navigate(self.h, url); }, "url"_p,
        nb::sig("def navigate(self, url) -> None"));
}

}  // namespace orvanta::device_runner
