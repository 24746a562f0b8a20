#include "runtime/executor/executor.hpp"

#include <nanobind/stl/string.h>

#include <string>

#include "common/clock.hpp"
#include "common/folder_guard.hpp"
#include "common/log.hpp"
#include "common/pytext.hpp"

namespace orvanta::executor {

using namespace nb::literals;

namespace {

nb::object ospath() { return py::import("os").attr("path"); }

bool exists(nb::handle path) { return nb::cast<bool>(ospath().attr("exists")(path)); }

nb::object path_join(nb::handle folder, nb::handle name) { return ospath().attr("join")(folder, name); }

// The whole seconds of the wall clock as decimal text.
std::string epoch_seconds() { return py::str(nb::int_(nb::float_(clock::time()))); }

bool is_ordinary_error(const nb::python_error& error) { return error.matches(PyExc_Exception); }

// Calls `cleanup` while `pending` is on its way to the caller. When the cleanup itself raises, its error wins
// (as a finally block's would) and carries `pending` as its __context__.
template <typename Cleanup>
void cleanup_then_rethrow(nb::python_error& pending, Cleanup cleanup) {
    try {
        cleanup();
    } catch (nb::python_error& cleanup_error) {
        nb::handle replacement = cleanup_error.value();
        if (replacement.attr("__context__").is_none()) replacement.attr("__context__") = pending.value();
        throw;
    }
    throw pending;
}

// Deletes a folder with everything in it and makes it again, when it exists (callers check it first).
void reset_folder(nb::handle folder) {
    if (!exists(folder)) return;
    py::import("shutil").attr("rmtree")(folder);
    py::import("os").attr("makedirs")(folder, "exist_ok"_a = true);
}

}  // namespace

RunLock::RunLock(RuntimeExecutor& executor) : mutex_(executor.run_mutex) {
    if (!mutex_.try_lock()) {
        nb::gil_scoped_release released;
        mutex_.lock();
    }
}

RunLock::~RunLock() { mutex_.unlock(); }

RuntimeExecutor& native(nb::handle self) { return nb::cast<RuntimeExecutor&>(self); }

void construct(RuntimeExecutor& ex) {
    nb::object pathlib_path = py::import("pathlib").attr("Path");

    ex.config = py::import("orvanta.config.models").attr("load_config")();
    ex.output_dir = pathlib_path(ex.config.attr("output_dir"));
    ex.screenshot_dir = pathlib_path(ex.config.attr("screenshots_dir"));
    ex.recording_dir = pathlib_path(ex.config.attr("recordings_dir"));
    ex.temp_dir = ex.output_dir.attr("joinpath")("temp");

    // Loaded on every construction, also when a serial is configured.
    nb::object device_manager = py::import("orvanta.devices.manager").attr("DeviceManager");
    ex.translator = py::import("orvanta.runtime.translator").attr("Translator")();

    nb::object serial = nb::none();
    nb::object devices = ex.config.attr("devices");
    if (nb::bool_(devices)) {
        nb::object udid = devices[0].attr("udid");
        if (nb::bool_(udid)) serial = udid;
    }

    nb::object tools = ex.config.attr("tools");
    if (serial.is_none()) {
        nb::object adb_path = tools.attr("adb_path");
        if (!nb::bool_(adb_path)) adb_path = nb::str("adb");
        nb::object found = device_manager("adb_path"_a = adb_path).attr("list_connected_devices")();
        if (nb::bool_(found)) {
            nb::object first = found[0];
            serial = first.attr("id");
            log::info(py::pyformat("Auto-detected device: {} ({})", serial, first.attr("name")));
        }
    }

    ex.adb = py::import("orvanta.runtime.device_runner")
                 .attr("ADBRuntime")("serial"_a = serial, "adb_path"_a = tools.attr("adb_path"),
                                     "scrcpy_path"_a = tools.attr("scrcpy_path"));
    log::debug(py::pyformat("ADB Binary: {}", ex.adb.attr("adb_bin")));
    log::debug(py::pyformat("Scrcpy Binary: {}", ex.adb.attr("scrcpy_bin")));

    ex.session_active = nb::bool_(false);
    ex.current_session_name = nb::none();
}

void start_session(nb::handle self) {
    RuntimeExecutor& ex = native(self);
    RunLock lock(ex);
    if (nb::bool_(ex.session_active)) return;

    self.attr("cleanup_all")();
    nb::object makedirs = py::import("os").attr("makedirs");
    for (nb::handle folder : {ex.screenshot_dir, ex.recording_dir, ex.temp_dir}) makedirs(folder, "exist_ok"_a = true);
    ex.current_session_name = nb::str(("test_session_" + epoch_seconds()).c_str());

    nb::object config = ex.config;
    if (nb::bool_(config.attr("record_video"))) {
        ex.adb.attr("start_recording")();
        clock::sleep(1);
    }
    if (nb::bool_(config.attr("press_home_on_start"))) {
        ex.adb.attr("press_home")();
        clock::sleep(1);
    }
    ex.session_active = nb::bool_(true);
    log::info("Automation session started.");
}

void stop_session(nb::handle self) {
    RuntimeExecutor& ex = native(self);
    RunLock lock(ex);
    if (!nb::bool_(ex.session_active)) return;

    auto finish = [&] {
        ex.session_active = nb::bool_(false);
        ex.current_session_name = nb::none();
        log::info("Automation session ended.");
    };
    try {
        nb::object config = ex.config;
        if (nb::bool_(config.attr("press_home_on_end"))) {
            ex.adb.attr("press_home")();
            clock::sleep(1);
        }
        if (nb::bool_(config.attr("record_video"))) {
            clock::sleep(1);
            nb::object video = path_join(ex.recording_dir, ex.current_session_name + nb::str(".mp4"));
            ex.adb.attr("stop_recording")(nb::str(video));
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void cleanup_all(nb::handle self) {
    RuntimeExecutor& ex = native(self);
    // Both folders are checked before anything is deleted.
    folders::check_removable(ex.temp_dir, "output_dir");
    folders::check_removable(ex.screenshot_dir, "screenshots_dir");
    reset_folder(ex.temp_dir);
    reset_folder(ex.screenshot_dir);
    self.attr("purge_old_recordings")();
}

void purge_old_recordings(nb::handle self) {
    RuntimeExecutor& ex = native(self);
    nb::object folder = ex.recording_dir;
    if (!exists(folder)) return;

    nb::object cutoff = nb::float_(clock::time()) - ex.config.attr("recording_retention_days") * nb::int_(86400);
    nb::module_ os = py::import("os");
    nb::object fnmatch = py::import("fnmatch").attr("fnmatch");
    for (nb::handle name : os.attr("listdir")(folder)) {
        if (!nb::cast<bool>(fnmatch(name, "*.mp4"))) continue;
        nb::object path = path_join(folder, name);
        nb::object modified = ospath().attr("getmtime")(path);  // a failure here propagates
        int older = PyObject_RichCompareBool(modified.ptr(), cutoff.ptr(), Py_LT);  // strictly older
        if (older < 0) throw nb::python_error();
        if (!older) continue;
        try {
            os.attr("remove")(path);
        } catch (nb::python_error& error) {
            if (!is_ordinary_error(error)) throw;  // a failed deletion is ignored
        }
    }
}

nb::object generate_flow_file(nb::handle self, nb::handle context) {
    RuntimeExecutor& ex = native(self);
    nb::object flow = ex.translator.attr("translate_flow")(context);

    nb::object made = py::import("tempfile").attr("mkstemp")("suffix"_a = ".yaml", "dir"_a = ex.temp_dir);
    py::import("os").attr("close")(made[0]);
    nb::object path = nb::str(made[1]);

    try {
        nb::object file = py::import("builtins").attr("open")(path, "w");
        try {
            py::import("yaml").attr("dump")(flow, file, "default_flow_style"_a = false);
        } catch (nb::python_error& error) {
            cleanup_then_rethrow(error, [&] { file.attr("close")(); });
        }
        file.attr("close")();
    } catch (nb::python_error& error) {
        if (!is_ordinary_error(error)) throw;
        // The partial file goes; when that deletion fails, its error is what the caller sees.
        cleanup_then_rethrow(error, [&] {
            if (exists(path)) py::import("os").attr("remove")(path);
        });
    }
    return path;
}

void execute(nb::handle self, nb::handle context) {
    RuntimeExecutor& ex = native(self);
    RunLock lock(ex);

    bool was_auto_started = false;
    if (!nb::bool_(ex.session_active)) {
        self.attr("start_session")();
        was_auto_started = true;
    }

    nb::object flow_file;
    try {
        flow_file = self.attr("generate_flow_file")(context);
    } catch (nb::python_error& error) {
        // A session opened for this run is closed before the error reaches the caller.
        if (!was_auto_started) throw;
        cleanup_then_rethrow(error, [&] { self.attr("stop_session")(); });
    }

    auto finish = [&] {
        if (nb::bool_(flow_file) && exists(flow_file)) {
            try {
                py::import("os").attr("remove")(flow_file);
            } catch (nb::python_error& error) {
                if (!is_ordinary_error(error)) throw;  // a failed deletion is ignored
            }
        }
        if (was_auto_started) self.attr("stop_session")();
    };
    try {
        nb::list classes = dispatch_classes();
        for (nb::handle cmd : context.attr("commands")) dispatch(self, classes, cmd);
    } catch (nb::python_error& error) {
        cleanup_then_rethrow(error, finish);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    context.attr("clear")();
}

}  // namespace orvanta::executor
