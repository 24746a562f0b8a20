#include "runtime/executor/executor.hpp"

#include <nanobind/stl/string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/binding.hpp"
#include "common/clock.hpp"
#include "common/gil.hpp"
#include "common/folder_guard.hpp"
#include "common/log.hpp"
#include "common/pytext.hpp"

namespace orvanta::executor {

using namespace nb::literals;
using namespace orvanta::binding;

namespace {

nb::object ospath() { return py::import("os").attr("path"); }

bool exists(nb::handle path) { return truthy(ospath().attr("exists")(path)); }

nb::object path_join(nb::handle folder, nb::handle name) { return ospath().attr("join")(folder, name); }

// The whole seconds of the wall clock as decimal text.
std::string epoch_seconds() { return py::str(nb::int_(nb::float_(clock::time()))); }

}  // namespace

RunLock::RunLock(nb::handle self) : mutex_(nb::inst_ptr<RuntimeExecutor>(self)->run_mutex) {
    if (!mutex_.try_lock()) gil::released([&] { mutex_.lock(); });
}

RunLock::~RunLock() { mutex_.unlock(); }

void construct(Self self) {
    new (self.p) RuntimeExecutor();
    nb::inst_mark_ready(self.h);
    nb::handle h = self.h;
    nb::object pathlib_path = py::import("pathlib").attr("Path");

    nb::object config = py::import("orvanta.config.models").attr("load_config")();
    set_field(h, "config", config);
    nb::object output_dir = pathlib_path(config.attr("output_dir"));
    set_field(h, "output_dir", output_dir);
    set_field(h, "screenshot_dir", pathlib_path(config.attr("screenshots_dir")));
    set_field(h, "recording_dir", pathlib_path(config.attr("recordings_dir")));
    set_field(h, "temp_dir", output_dir.attr("joinpath")("temp"));

    // Loaded on every construction, also when a serial is configured.
    nb::object device_manager = py::import("orvanta.devices.manager").attr("DeviceManager");
    set_field(h, "translator", py::import("orvanta.runtime.translator").attr("Translator")());

    nb::object serial = nb::none();
    nb::object devices = config.attr("devices");
    if (truthy(devices)) {
        nb::object udid = devices[0].attr("udid");
        if (truthy(udid)) serial = udid;
    }

    nb::object tools = config.attr("tools");
    if (serial.is_none()) {
        nb::object adb_path = tools.attr("adb_path");
        if (!truthy(adb_path)) adb_path = nb::str("adb");
        nb::object found = device_manager("adb_path"_a = adb_path).attr("list_connected_devices")();
        if (truthy(found)) {
            nb::object first = found[0];
            serial = first.attr("id");
            log::info(py::utf8(py::pyformat("Auto-detected device: {} ({})", serial, first.attr("name"))));
        }
    }

    nb::object adb = py::import("orvanta.runtime.device_runner")
                         .attr("ADBRuntime")("serial"_a = serial, "adb_path"_a = tools.attr("adb_path"),
                                             "scrcpy_path"_a = tools.attr("scrcpy_path"));
    set_field(h, "adb", adb);
    log::debug(py::utf8(py::pyformat("ADB Binary: {}", adb.attr("adb_bin"))));
    log::debug(py::utf8(py::pyformat("Scrcpy Binary: {}", adb.attr("scrcpy_bin"))));

    set_field(h, "_session_active", nb::bool_(false));
    set_field(h, "_current_session_name", nb::none());
}

void start_session(nb::handle self) {
    RunLock lock(self);
    if (truthy(field(self, "_session_active"))) return;

    self.attr("cleanup_all")();
    // The two folders a session start empties are marked as the system's when it makes them; recordings are
    // only ever pruned.
    py::import("os").attr("makedirs")(field(self, "recording_dir"), "exist_ok"_a = true);
    for (const char* folder : {"screenshot_dir", "temp_dir"}) folders::make_own_folder(field(self, folder));
    set_field(self, "_current_session_name", py::to_str("test_session_" + epoch_seconds()));

    nb::object config = field(self, "config");
    if (truthy(config.attr("record_video"))) {
        field(self, "adb").attr("start_recording")();
        clock::sleep(1);
    }
    if (truthy(config.attr("press_home_on_start"))) {
        field(self, "adb").attr("press_home")();
        clock::sleep(1);
    }
    set_field(self, "_session_active", nb::bool_(true));
    log::info("Automation session started.");
}

void stop_session(nb::handle self) {
    RunLock lock(self);
    if (!truthy(field(self, "_session_active"))) return;

    try_finally(
        [&] {
            nb::object config = field(self, "config");
            if (truthy(config.attr("press_home_on_end"))) {
                field(self, "adb").attr("press_home")();
                clock::sleep(1);
            }
            if (truthy(config.attr("record_video"))) {
                clock::sleep(1);
                nb::object name = field(self, "_current_session_name") + nb::str(".mp4");
                field(self, "adb").attr("stop_recording")(nb::str(path_join(field(self, "recording_dir"), name)));
            }
        },
        [&] {
            set_field(self, "_session_active", nb::bool_(false));
            set_field(self, "_current_session_name", nb::none());
            log::info("Automation session ended.");
        });
}

void cleanup_all(nb::handle self) {
    nb::object temp_dir = field(self, "temp_dir");
    nb::object screenshot_dir = field(self, "screenshot_dir");
    // Both folders are checked before anything is deleted: each must be one the system may empty.
    folders::check_not_link(field(self, "output_dir"), "output_dir");
    folders::check_emptiable(temp_dir, "output_dir");
    folders::check_emptiable(screenshot_dir, "screenshots_dir");
    folders::empty_folder(temp_dir);
    folders::empty_folder(screenshot_dir);
    self.attr("purge_old_recordings")();
}

// Recordings older than recording_retention_days go at each session start. Only the system's own are
// candidates: the session's test_session_<seconds>.mp4 and the record step's recording_<seconds>.mp4, regular
// files only; whatever else the folder holds (a user's videos, links, folders) is never looked at twice. An
// entry that cannot be read is skipped, and a failed deletion is ignored.
void purge_old_recordings(nb::handle self) {
    nb::object folder = field(self, "recording_dir");
    if (!exists(folder)) return;

    nb::object retention = field(self, "config").attr("recording_retention_days");
    int enough = PyObject_RichCompareBool(retention.ptr(), nb::int_(1).ptr(), Py_GE);
    if (enough < 0) throw nb::python_error();
    if (!enough) {  // NaN too
        py::raise(PyExc_ValueError,
                  py::pyformat("orvanta.yaml: 'recording_retention_days' must be 1 or more (the days a recording "
                               "is kept), got {!r}",
                               retention));
    }
    nb::object cutoff = nb::float_(clock::time()) - retention * nb::int_(86400);
    nb::module_ os = py::import("os");
    nb::object own_name =
        py::import("re").attr("compile")(R"((?:test_session|recording)_[0-9]+\.mp4)").attr("fullmatch");
    nb::object is_regular = py::import("stat").attr("S_ISREG");
    for (nb::handle name : os.attr("listdir")(folder)) {
        if (!truthy(own_name(name))) continue;
        nb::object path = path_join(folder, name);
        nb::object modified;
        bool readable = ignore_ordinary([&] {
            nb::object status = os.attr("lstat")(path);
            if (truthy(is_regular(status.attr("st_mode")))) modified = status.attr("st_mtime");
        });
        if (!readable || !modified.is_valid()) continue;
        int older = PyObject_RichCompareBool(modified.ptr(), cutoff.ptr(), Py_LT);  // strictly older
        if (older < 0) throw nb::python_error();
        if (!older) continue;
        ignore_ordinary([&] { os.attr("remove")(path); });  // a failed deletion is ignored
    }
}

namespace {

// Does PyYAML's C emitter write this flow exactly as its Python emitter does? It does for plain data: dicts
// whose keys are short names ([A-Za-z0-9_], 1 to 64 characters), lists, printable ASCII texts, numbers,
// booleans and None, no container twice. Longer or empty keys, other characters (which both emitters escape
// and fold differently) and other objects go through the Python emitter.
bool c_emitter_writes_it_alike(nb::handle flow) {
    auto name_like = [](nb::handle key) {
        if (!PyUnicode_CheckExact(key.ptr()) || !PyUnicode_IS_ASCII(key.ptr())) return false;
        Py_ssize_t n = PyUnicode_GET_LENGTH(key.ptr());
        if (n < 1 || n > 64) return false;
        const char* text = reinterpret_cast<const char*>(PyUnicode_DATA(key.ptr()));
        for (Py_ssize_t i = 0; i < n; ++i) {
            char c = text[i];
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
                return false;
        }
        return true;
    };
    auto printable = [](nb::handle text) {
        if (!PyUnicode_IS_ASCII(text.ptr())) return false;
        const char* data = reinterpret_cast<const char*>(PyUnicode_DATA(text.ptr()));
        for (Py_ssize_t i = 0, n = PyUnicode_GET_LENGTH(text.ptr()); i < n; ++i)
            if (data[i] < 0x20 || data[i] == 0x7F) return false;
        return true;
    };
    std::vector<PyObject*> pending{flow.ptr()}, seen;
    while (!pending.empty()) {
        PyObject* item = pending.back();
        pending.pop_back();
        if (item == Py_None || PyBool_Check(item) || PyLong_CheckExact(item) || PyFloat_CheckExact(item)) continue;
        if (PyUnicode_CheckExact(item)) {
            if (!printable(item)) return false;
            continue;
        }
        if (!PyDict_CheckExact(item) && !PyList_CheckExact(item)) return false;
        if (std::find(seen.begin(), seen.end(), item) != seen.end()) return false;  // an alias
        seen.push_back(item);
        if (PyList_CheckExact(item)) {
            for (Py_ssize_t i = 0, n = PyList_GET_SIZE(item); i < n; ++i) pending.push_back(PyList_GET_ITEM(item, i));
            continue;
        }
        PyObject *key, *value;
        Py_ssize_t at = 0;
        while (PyDict_Next(item, &at, &key, &value)) {
            if (!name_like(key)) return false;
            pending.push_back(value);
        }
    }
    return true;
}

// yaml.dump(flow, file, default_flow_style=False), through PyYAML's C emitter when it writes the same text.
void write_flow(nb::handle flow, nb::handle file) {
    nb::module_ yaml = py::import("yaml");
    nb::object c_dumper = nb::getattr(yaml, "CDumper", nb::none());
    if (!c_dumper.is_none() && c_emitter_writes_it_alike(flow))
        yaml.attr("dump")(flow, file, "Dumper"_a = c_dumper, "default_flow_style"_a = false);
    else
        yaml.attr("dump")(flow, file, "default_flow_style"_a = false);
}

}  // namespace

nb::object generate_flow_file(nb::handle self, nb::handle context) {
    nb::object flow = field(self, "translator").attr("translate_flow")(context);

    nb::object made =
        py::import("tempfile").attr("mkstemp")("suffix"_a = ".yaml", "dir"_a = field(self, "temp_dir"));
    py::import("os").attr("close")(made[0]);
    nb::object path = nb::str(made[1]);

    try {
        nb::object file = py::import("builtins").attr("open")(path, "w");
        try_finally([&] { write_flow(flow, file); },
                    [&] { file.attr("close")(); });
    } catch (nb::python_error& error) {
        if (!is_ordinary(error)) throw;
        // The partial file goes; when that deletion fails, its error is what the caller sees.
        cleanup_and_rethrow([&] {
            if (exists(path)) py::import("os").attr("remove")(path);
        });
    }
    return path;
}

void execute(nb::handle self, nb::handle context) {
    RunLock lock(self);

    bool was_auto_started = false;
    if (!truthy(field(self, "_session_active"))) {
        self.attr("start_session")();
        was_auto_started = true;
    }

    nb::object flow_file;
    try {
        flow_file = self.attr("generate_flow_file")(context);
    } catch (nb::python_error&) {
        // A session opened for this run is closed before the error reaches the caller.
        if (!was_auto_started) throw;
        cleanup_and_rethrow([&] { self.attr("stop_session")(); });
    }

    try_finally(
        [&] {
            nb::list classes = dispatch_classes();
            for (nb::handle cmd : context.attr("commands")) dispatch(self, classes, cmd);
        },
        [&] {
            if (truthy(flow_file) && exists(flow_file)) {
                // A failed deletion is ignored.
                ignore_ordinary([&] { py::import("os").attr("remove")(flow_file); });
            }
            if (was_auto_started) self.attr("stop_session")();
        });
    context.attr("clear")();
}

}  // namespace orvanta::executor
