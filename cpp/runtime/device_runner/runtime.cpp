// Engine construction, tool path resolution, the adb runner and the helpers every operation shares.
#include <nanobind/stl/string.h>

#include <cerrno>

#include "common/process.hpp"
#include "common/pytext.hpp"
#include "common/quoting.hpp"
#include "runtime/device_runner/core.hpp"
#include "runtime/device_runner/device_failure.hpp"

namespace orvanta::device_runner {

using namespace nb::literals;

std::shared_ptr<const UiTree> ADBRuntime::parsed(nb::handle xml_text) {
    // This is a one-entry cache keyed on the identity of the dump object, not its value. An equal
    // but distinct str is parsed again.
    if (parsed_key_.is_valid() && parsed_key_.is(xml_text)) {
        // A cached failure is raised again from the stored message and position, without parsing
        // again.
        if (!parsed_tree_) throw ParseError(parsed_error_, parsed_error_line_, parsed_error_column_);
        return parsed_tree_;
    }
    std::string_view utf8;
    nb::handle source = xml_text;
    // The bytes recorded by remember_utf8 are used only when the dump is that same object. They
    // are also passed to parse_ui_dump as its source.
    if (utf8_key_.is_valid() && utf8_key_.is(xml_text)) {
        // The runner's own UTF-8 text of this str: the same bytes its encoding would give.
        source = utf8_text_;
        utf8 = std::string_view(PyBytes_AS_STRING(source.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(source.ptr())));
    } else if (nb::isinstance<nb::str>(xml_text)) {
        Py_ssize_t size = 0;
        // The UTF-8 buffer belongs to the str object and stays valid while xml_text is alive.
        const char* data = PyUnicode_AsUTF8AndSize(xml_text.ptr(), &size);
        if (!data) throw nb::python_error();
        utf8 = std::string_view(data, static_cast<size_t>(size));
    } else if (nb::isinstance<nb::bytes>(xml_text)) {
        nb::bytes data = nb::borrow<nb::bytes>(xml_text);
        utf8 = std::string_view(data.c_str(), data.size());
    } else {
        // Any type other than str or bytes raises TypeError with the message Python gives for the
        // same mistake.
        py::raise(PyExc_TypeError,
                  "a bytes-like object is required, not '" + py::str(nb::type_name(xml_text.type())) + "'");
    }
    // Parsing may run Python code (lower-casing), during which another thread can use this engine: the
    // cache entry is replaced only once the result is complete.
    std::shared_ptr<const UiTree> tree;
    try {
        tree = parse_ui_dump(utf8, source.ptr());
    } catch (const ParseError& error) {
        // The failure is cached before it is rethrown, so the next call with this dump takes the
        // fast path above.
        parsed_key_ = nb::borrow(xml_text);
        parsed_tree_.reset();
        parsed_error_ = error.what();
        parsed_error_line_ = error.line;
        parsed_error_column_ = error.column;
        throw;
    }
    parsed_key_ = nb::borrow(xml_text);
    parsed_tree_ = tree;
    return tree;
}

void ADBRuntime::remember_utf8(nb::handle xml_text, nb::handle utf8) {
    // Only the latest dump's: an earlier one's text is not kept alive.
    utf8_key_ = utf8.is_valid() ? nb::borrow(xml_text) : nb::object();
    utf8_text_ = nb::borrow(utf8);
}

std::shared_ptr<const UiTree> ADBRuntime::parsed_or_null(nb::handle xml_text) {
    std::shared_ptr<const UiTree> tree;
    // Errors that ignore_ordinary absorbs come back as a null pointer. Callers use this to treat
    // an unparsable dump as empty.
    ignore_ordinary([&] { tree = parsed(xml_text); });
    return tree;
}

nb::object run_adb(nb::handle self, const std::vector<std::string>& args) {
    nb::list list;
    // Each argument becomes a Python str, and the run goes through _run_adb on the Python object
    // so an override can take it over.
    for (const std::string& arg : args) list.append(py::to_str(arg));
    return self.attr("_run_adb")(list);
}

std::string shell_arg(nb::handle value) { return quoting::shell_quote(py::str(value)); }

std::string stdout_of(nb::handle completed) {
    nb::object out = completed.attr("stdout");
    // A None stdout reads as an empty string.
    return out.is_none() ? std::string() : py::str(out);
}

nb::object screen_hierarchy(nb::handle self, bool force_refresh) {
    // The force_refresh keyword is passed only when true, so the default call also works with an
    // override that lacks that parameter.
    if (!force_refresh) return self.attr("get_screen_hierarchy")();
    return self.attr("get_screen_hierarchy")("force_refresh"_a = true);
}

nb::object all_elements(nb::handle self) { return self.attr("get_all_elements")(); }

void invalidate(nb::handle self) { self.attr("invalidate_hierarchy_cache")(); }

void mark_screen_changed(nb::handle self) {
    set_field(self, "_screen_mutated", nb::bool_(true));
    ADBRuntime* engine = nullptr;
    // The conversion flag is false, so only an actual ADBRuntime instance has its counter raised.
    // The Python flag is set in every case.
    if (nb::try_cast<ADBRuntime*>(self, engine, false) && engine != nullptr) ++engine->screen_changes;
}

nb::object find_coordinates(nb::handle self, nb::handle target_text, nb::handle preferred_class,
                            bool force_refresh) {
    if (!force_refresh) return self.attr("find_coordinates")(target_text, preferred_class);
    return self.attr("find_coordinates")(target_text, preferred_class, "force_refresh"_a = true);
}

bool tap(nb::handle self, nb::handle target_text, nb::handle scroll_retry, nb::handle preferred_class) {
    return truthy(self.attr("tap")(target_text, scroll_retry, preferred_class));
}

void not_implemented(const char* operation) {
    py::raise(PyExc_NotImplementedError, std::string("ADBRuntime.") + operation);
}

namespace {

nb::object resolve_tool_path(Self self, nb::object provided_path, nb::object tool_name) {
    // A falsy path gives the bare tool name, which is then left to the system's program search.
    if (!truthy(provided_path)) return tool_name;
    // Any ordinary failure while expanding or testing the path leaves the configured text as it was.
    nb::object resolved;
    ignore_ordinary([&] {
        nb::module_ os_path = py::import("os.path");
        nb::object path_class = py::import("pathlib").attr("Path");
        nb::object expanded = os_path.attr("expandvars")(os_path.attr("expanduser")(provided_path));
        nb::object path = path_class(expanded).attr("resolve")();
        bool windows = truthy(self.h.attr("is_windows"));
        // The checks run in order: a folder holding the tool (with ".exe" on Windows), then a
        // file, then on Windows the path with ".exe" appended. For example, a folder
        // "~/sdk/platform-tools" on Linux that contains adb resolves to ".../platform-tools/adb".
        if (truthy(path.attr("is_dir")())) {
            std::string name = py::str(tool_name) + (windows ? ".exe" : "");
            nb::object candidate = path.attr("joinpath")(py::to_str(name));
            if (truthy(candidate.attr("exists")())) {
                resolved = nb::str(candidate);
                return;
            }
        }
        if (truthy(path.attr("is_file")())) {
            resolved = nb::str(path);
            return;
        }
        if (windows) {
            nb::str text = nb::str(path);
            if (!truthy(text.attr("lower")().attr("endswith")(".exe"))) {
                nb::object candidate = path_class(py::to_str(py::str(text) + ".exe"));
                if (truthy(candidate.attr("exists")())) resolved = nb::str(candidate);
            }
        }
    });
    // When no check succeeds, the configured value is returned exactly as given, without expansion
    // or resolution.
    return resolved.is_valid() ? resolved : provided_path;
}

// Every adb run of the engine comes here. A run that does not end within its limit is killed and fails
// with AdbTimeoutError; a run that failed because adb could not reach the device fails with
// DeviceUnreachableError. Any other exit status is the caller's to read.
nb::object run_adb_command(Self self, nb::object args) {
    nb::list full;
    // The full command is cmd_prefix followed by args. time_limit chooses the limit from the
    // arguments.
    for (nb::handle item : self.h.attr("cmd_prefix")) full.append(item);
    for (nb::handle item : args) full.append(item);
    double limit = time_limit(args);
    try {
        nb::object record = process::run(full, limit);
        raise_if_unreachable(self.h, args, record);
        return record;
    } catch (nb::python_error& error) {
        // TimeoutExpired is passed to raise_timed_out together with the limit that was applied.
        if (error.matches(py::import("subprocess").attr("TimeoutExpired"))) raise_timed_out(self.h, args, limit);
        // A configured adb folder without the program: say so, instead of "Permission denied".
        if (!error.matches(PyExc_OSError) || nb::len(full) == 0) throw;
        nb::object program = full[0];
        // Only an OSError whose program is a folder is rewritten. Every other error propagates
        // unchanged.
        if (!truthy(py::import("os").attr("path").attr("isdir")(program))) throw;
        nb::object missing = nb::borrow(PyExc_FileNotFoundError)(
            ENOENT, py::to_str("No adb program found in this folder"), nb::str(program));
        // The new FileNotFoundError carries ENOENT and the folder, and is chained from the
        // original error.
        py::raise_from(missing, error.value());
    }
}

}  // namespace

void construct(Self self, nb::object serial, nb::object adb_path, nb::object scrcpy_path, nb::object log_path) {
    // Placement new builds the native state in the instance's storage before any field is set.
    new (self.p) ADBRuntime();
    // Ready before the fields are set, so the constructor can call overridable methods on self.
    nb::inst_mark_ready(self.h);

    nb::handle h = self.h;

    set_field(h, "serial", serial);
    nb::object system = py::import("platform").attr("system")();
    // The order matters here: is_windows must exist before _resolve_tool_path reads it, and
    // adb_bin before cmd_prefix.
    set_field(h, "is_windows", nb::bool_(py::str(system) == "Windows"));
    nb::object adb_bin = h.attr("_resolve_tool_path")(adb_path, "adb");
    set_field(h, "adb_bin", adb_bin);
    set_field(h, "scrcpy_bin", h.attr("_resolve_tool_path")(scrcpy_path, "scrcpy"));
    nb::list prefix;
    prefix.append(adb_bin);
    // Without a serial, the prefix is just the adb program, and adb chooses the device.
    if (truthy(serial)) {
        prefix.append("-s");
        prefix.append(serial);
    }
    set_field(h, "cmd_prefix", prefix);
    set_field(h, "_mirror_proc", nb::none());
    set_field(h, "_network_proc", nb::none());
    set_field(h, "_log_proc", nb::none());

    nb::module_ os = py::import("os");
    // The default folder is relative to the working directory. exist_ok lets a repeated
    // construction reuse the folder.
    nb::object folder = truthy(log_path) ? log_path : nb::object(nb::str(".orvanta/logs"));
    os.attr("makedirs")(folder, "exist_ok"_a = true);
    set_field(h, "_network_file", os.attr("path").attr("join")(folder, "network_capture.log"));
    set_field(h, "_log_file", os.attr("path").attr("join")(folder, "general_capture.log"));

    // The dump cache starts empty with a last-dump time of zero, and the screen starts as
    // unchanged.
    set_field(h, "_cached_xml", nb::none());
    set_field(h, "_last_dump_time", nb::float_(0.0));
    set_field(h, "cache_ttl", nb::float_(3.0));
    set_field(h, "_known_coords", nb::dict());
    set_field(h, "_screen_mutated", nb::bool_(false));
}

void bind_runner(RuntimeClass& cls) {
    cls.def("_resolve_tool_path", &resolve_tool_path, "provided_path"_p, "tool_name"_p,
            "The program to start for a configured tool location (file, folder holding it, or name).",
        nb::sig("def _resolve_tool_path(self, provided_path, tool_name) -> str"));
    cls.def("_run_adb", &run_adb_command, "args"_p,
            "Run adb with cmd_prefix and args to its end; returns the completed-run record.",
        nb::sig("def _run_adb(self, args: list[str]) -> subprocess.CompletedProcess[str]"));
}

void bind_core(RuntimeClass& cls) {
    // Each group adds its methods to the same class. The runner group comes first.
    bind_runner(cls);
    bind_hierarchy(cls);
    bind_locator(cls);
    bind_gestures(cls);
}

}  // namespace orvanta::device_runner
