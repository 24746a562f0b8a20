// orvanta.runtime.device_runner: the device engine ADBRuntime, which drives one Android device through adb.
#include "runtime/device_runner/core.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta::device_runner;

NB_MODULE(device_runner, m) {
    m.doc() = "The device engine: drives one Android device or emulator through the adb program.";

    // Time limits of one adb run, in seconds, read at every run: file transfers (install, push, pull) and
    // every other command. A run still going then is killed and fails with AdbTimeoutError.
    m.attr("ADB_TIMEOUT") = 60.0;
    m.attr("ADB_TRANSFER_TIMEOUT") = 600.0;

    RuntimeClass cls(m, "ADBRuntime", nb::dynamic_attr(),
                     "Drives one Android device or emulator through adb: screen dump and caches, locator "
                     "engine, taps, gestures, input, queries, device management and captures.");
    cls.def("__init__", &construct, "serial"_p = nb::none(), "adb_path"_p = nb::none(),
            "scrcpy_path"_p = nb::none(), "log_path"_p = nb::none(),
        nb::sig("def __init__(self, serial: str | None = None, adb_path: str | None = None, scrcpy_path: str | None = None, log_path: str | None = None) -> None"));

    bind_core(cls);
    bind_input(cls);
    bind_queries(cls);
    bind_waits(cls);
    bind_navigation(cls);
    bind_relational(cls);
    bind_screenshots(cls);
    bind_signature_camera(cls);
    bind_device_info(cls);
    bind_management(cls);
    bind_capture(cls);
    bind_media(cls);
    bind_location(cls);

    bind_child_process(m);
}
