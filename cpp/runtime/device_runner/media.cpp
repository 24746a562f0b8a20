// Screen recording and mirroring of ADBRuntime. The recording runs on the device (screenrecord into a
// fixed device file) under an adb child that ends by itself; the mirror is a desktop program (scrcpy)
// kept in _mirror_proc. Both children are started directly, never through a command interpreter.
#include <nanobind/stl/string.h>

#include "common/clock.hpp"
#include "common/gil.hpp"
#include "common/log.hpp"
#include "common/process.hpp"
#include "common/pytext.hpp"
#include "common/text_decode.hpp"
#include "runtime/device_runner/bindings.hpp"
#include "runtime/device_runner/child_handle.hpp"

namespace orvanta::device_runner {

namespace {

using namespace nb::literals;

constexpr const char* kDeviceVideo = "/sdcard/orvanta_rec.mp4";

void start_recording(nb::handle self) {
    ADBRuntime* engine = nb::inst_ptr<ADBRuntime>(self);
    // Both would write the one device file, and the stop of either would end both.
    if (engine->recording && !engine->recording->returncode()) {
        py::raise(py::import("orvanta.errors").attr("OrvantaError"),
                  "A screen recording is already running on this device (record_video: true in orvanta.yaml "
                  "records every session): stop it before starting another.");
    }
    log::info("Starting screen recording on device...");
    std::vector<std::string> argv = texts_of(field(self, "cmd_prefix"));
    for (const char* arg : {"shell", "screenrecord", kDeviceVideo, "--time-limit", "180"}) argv.push_back(arg);
    // Not stopped through its handle: it ends once the device-side recorder stops, and its watcher reaps it.
    nb::object child =
        start_child(argv, process::Stream::inherited(), process::Stream::inherited(), process::Stream::inherited());
    engine->recording = native_child(child);
    clock::sleep(2.0);
}

void stop_recording(nb::handle self, nb::handle local_path) {
    log::info("Stopping recording and saving to: " + py::str(local_path));
    run_adb(self, {"shell", "pkill", "-INT", "screenrecord"});
    nb::inst_ptr<ADBRuntime>(self)->recording.reset();
    clock::sleep(2.0);
    std::string path = py::str(local_path);
    // The video leaves the phone only once it is here.
    if (std::optional<std::string> failure = failure_of(run_adb(self, {"pull", kDeviceVideo, path}))) {
        log::error(std::string("Recording not saved: ") + kDeviceVideo + " could not be copied to '" + path +
                   "': " + *failure);
        return;
    }
    run_adb(self, {"shell", "rm", kDeviceVideo});
}

void start_mirroring(nb::handle self) {
    nb::object scrcpy_bin = field(self, "scrcpy_bin");
    std::string program = py::str(scrcpy_bin);
    log::info("Launching live desktop mirror via: " + program);
    if (program != "scrcpy" && !truthy(py::import("os").attr("path").attr("exists")(scrcpy_bin))) {
        log::error("scrcpy executable not found at: " + program);
        return;
    }
    catch_ordinary([&] {
        std::vector<std::string> argv = {program, "--window-title", "Orvanta Live Mirror", "--always-on-top",
                                         "--stay-awake"};
        nb::object serial = field(self, "serial");
        if (truthy(serial)) {
            argv.push_back("-s");
            argv.push_back(py::str(serial));
        }
        nb::object proc =
            start_child(argv, process::Stream::inherited(), process::Stream::null_device(), process::Stream::piped());
        set_field(self, "_mirror_proc", proc);
        clock::sleep(1.0);
        std::shared_ptr<process::Child> child = native_child(proc);
        if (!proc.attr("poll")().is_none()) {
            std::string error_output;
            if (child) error_output = gil::released([&] { return child->read_error_output(); });
            nb::object message = py::to_str(text::decode_output(error_output)).attr("strip")();
            log::error("scrcpy failed to start: " + py::str(message));
            set_field(self, "_mirror_proc", nb::none());
        } else {
            // A mirror that keeps running must never block on a full error pipe.
            if (child) child->discard_error_output();
            log::success("scrcpy launched successfully.");
        }
    }, [&](const std::string& message) {
        log::error("Error starting mirroring: " + message);
        log::warning("Ensure '" + program + "' is installed and accessible.");
    });
}

void stop_mirroring(nb::handle self) {
    nb::object proc = field(self, "_mirror_proc");
    if (proc.is_none()) return;
    log::info("Closing live mirror...");
    catch_ordinary([&] {
        if (truthy(field(self, "is_windows"))) {
            // The whole tree of the mirror, forcibly.
            process::run(std::vector<std::string>{"taskkill", "/F", "/T", "/PID", py::str(proc.attr("pid"))});
        } else {
            proc.attr("terminate")();
            proc.attr("wait")("timeout"_a = 2);
        }
    }, [&](const std::string& message) {
        log::debug("Error closing mirror process: " + message);
        ignore_ordinary([&] { proc.attr("kill")(); });
    });
    set_field(self, "_mirror_proc", nb::none());
}

}  // namespace

void bind_media(RuntimeClass& cls) {
    using namespace nb::literals;
    cls.def("start_mirroring", [](Self self) { start_mirroring(self.h); },
        nb::sig("def start_mirroring(self) -> None"));
    cls.def("stop_mirroring", [](Self self) { stop_mirroring(self.h); },
        nb::sig("def stop_mirroring(self) -> None"));
    cls.def("start_recording", [](Self self) { start_recording(self.h); },
        nb::sig("def start_recording(self) -> None"));
    cls.def("stop_recording", [](Self self, nb::object local_path) { stop_recording(self.h, local_path); },
            "local_path"_p,
        nb::sig("def stop_recording(self, local_path) -> None"));
}

}  // namespace orvanta::device_runner
