// Log and network capture of ADBRuntime: long-lived `adb logcat` children writing into files, and the
// queries over the captured or freshly dumped device log.
// Capture files are read as UTF-8 with undecodable bytes dropped, like every adb output, so a line cut in
// the middle of a character or an app's binary output never makes a query fail.
#include <nanobind/stl/string.h>

#include <string_view>

#include "common/log.hpp"
#include "common/pytext.hpp"
#include "common/text_decode.hpp"
#include "runtime/device_runner/bindings.hpp"
#include "runtime/device_runner/child_handle.hpp"

namespace orvanta::device_runner {

namespace {

using namespace nb::literals;

// What tells the two captures apart.
struct CaptureKind {
    const char* start_message;
    const char* stop_message;
    const char* stop_operation;  // the method a start calls first, through self
    const char* file_field;      // the default capture file
    const char* proc_field;      // the running child
    std::vector<std::string> logcat_args;
    std::string ADBRuntime::*started_file;  // where the engine notes the file of its capture (or nullptr)
};

const CaptureKind kNetwork{"Starting persistent network capture...", "Stopping network capture.",
                           "stop_network_capture", "_network_file", "_network_proc",
                           {"logcat", "OkHttp:I", "Retrofit:I", "Volley:I", "chromium:I", "*:S"},
                           &ADBRuntime::network_capture_file};
const CaptureKind kGeneral{"Starting background logcat capture...", "Stopping background logcat capture.",
                           "stop_log_capture", "_log_file", "_log_proc", {"logcat", "*:V"}, nullptr};

nb::object os_path() { return py::import("os").attr("path"); }

bool file_exists(nb::handle path) { return truthy(os_path().attr("exists")(path)); }

nb::object start_capture(nb::handle self, nb::handle custom_path, const CaptureKind& kind) {
    log::info(kind.start_message);
    nb::object target = truthy(custom_path) ? nb::borrow(custom_path) : field(self, kind.file_field);
    py::import("pathlib").attr("Path")(target).attr("parent").attr("mkdir")("parents"_a = true, "exist_ok"_a = true);
    self.attr(kind.stop_operation)();  // which removes the general capture's file: before ours is opened
    // The file before the clear: a target that cannot be written ends the start with the phone's log intact.
    nb::object file = py::import("builtins").attr("open")(target, "wb");
    // Once the child holds the file, only the child writes to it: ours is closed on every path.
    try_finally(
        [&] {
            run_adb(self, {"logcat", "-c"});
            std::vector<std::string> argv = texts_of(field(self, "cmd_prefix"));
            argv.insert(argv.end(), kind.logcat_args.begin(), kind.logcat_args.end());
            int fd = nb::cast<int>(file.attr("fileno")());
            set_field(self, kind.proc_field,
                      start_child(argv, process::Stream::inherited(), process::Stream::file(fd),
                                  process::Stream::to_stdout()));
            if (kind.started_file) nb::inst_ptr<ADBRuntime>(self)->*kind.started_file = py::utf8(nb::str(target));
        },
        [&] { file.attr("close")(); });
    return nb::bool_(true);
}

void stop_capture(nb::handle self, const CaptureKind& kind) {
    nb::object proc = field(self, kind.proc_field);
    if (!proc.is_none()) {
        log::info(kind.stop_message);
        proc.attr("terminate")();
        set_field(self, kind.proc_field, nb::none());
    }
}

void stop_log_capture(nb::handle self) {
    stop_capture(self, kGeneral);
    nb::object log_file = field(self, "_log_file");
    // The ending child may still hold the file; the next start truncates it anyway.
    ignore_ordinary([&] {
        if (file_exists(log_file)) py::import("os").attr("remove")(log_file);
    });
}

// The lines of a capture file: UTF-8 with undecodable bytes dropped, split at LF, CR LF and lone CR.
std::vector<std::string> file_lines(nb::handle path) {
    nb::bytes data = nb::cast<nb::bytes>(py::import("pathlib").attr("Path")(path).attr("read_bytes")());
    std::string text = text::decode_output(std::string_view(data.c_str(), data.size()));
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return lines;
}

// The pieces of a one-shot dump's output split at every "\n" (the piece after a final "\n" included).
std::vector<std::string> dump_lines(nb::handle self, const std::vector<std::string>& args) {
    std::string text = stdout_of(run_adb(self, args));
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.emplace_back(text, start);
            return lines;
        }
        lines.emplace_back(text, start, end - start);
        start = end + 1;
    }
}

// The default capture file's lines while it exists, else those of a one-shot dump.
std::vector<std::string> source_lines(nb::handle self, const char* file_field,
                                      const std::vector<std::string>& dump_args) {
    nb::object path = field(self, file_field);
    if (file_exists(path)) return file_lines(path);
    return dump_lines(self, dump_args);
}

nb::str stripped(std::string_view line) { return py::to_str(strip_unicode(line)); }

nb::object get_logs(nb::handle self, nb::handle filters) {
    std::vector<std::string> lines = source_lines(self, "_log_file", {"logcat", "-d"});
    nb::list result;
    if (filters.is_none() || !truthy(filters)) {
        for (const std::string& line : lines) result.append(stripped(line));
        return result;
    }
    // Case-insensitive substring test: both sides lower-cased the way Python lower-cases them.
    std::vector<std::string> needles;
    for (nb::handle filter : filters) needles.push_back(py::utf8(filter.attr("lower")()));
    for (const std::string& line : lines) {
        std::string lowered = lower_text(line);
        for (const std::string& needle : needles) {
            if (lowered.find(needle) != std::string::npos) {
                result.append(stripped(line));
                break;
            }
        }
    }
    return result;
}

// The network capture file, when this engine started a capture into it: a file left by an earlier run is
// none of this one's calls. Otherwise a one-shot dump of the phone's log.
std::vector<std::string> network_lines(nb::handle self) {
    std::vector<std::string> dump_args = {"logcat", "-d"};
    dump_args.insert(dump_args.end(), kNetwork.logcat_args.begin() + 1, kNetwork.logcat_args.end());
    const std::string& started = nb::inst_ptr<ADBRuntime>(self)->network_capture_file;
    nb::object path = field(self, kNetwork.file_field);
    if (!started.empty() && py::utf8(nb::str(path)) == started) return source_lines(self, kNetwork.file_field, dump_args);
    return dump_lines(self, dump_args);
}

nb::object get_api_calls(nb::handle self) {
    nb::list result;
    for (const std::string& line : network_lines(self)) {
        if (line.find("-->") != std::string::npos || line.find("http") != std::string::npos ||
            line.find("URL") != std::string::npos) {
            result.append(stripped(line));
        }
    }
    return result;
}

nb::object get_crash_logs(nb::handle self) {
    log::info("Checking for crash logs...");
    std::vector<std::string> lines = dump_lines(self, {"logcat", "-b", "crash", "-d"});
    bool blank = true;
    for (const std::string& line : lines) {
        if (!strip_unicode(line).empty()) {
            blank = false;
            break;
        }
    }
    if (blank) lines = dump_lines(self, {"logcat", "-d", "*:E"});
    nb::list result;
    for (const std::string& line : lines) {
        if (line.find("FATAL") != std::string::npos || line.find("Exception") != std::string::npos) {
            result.append(py::to_str(line));
        }
    }
    return result;
}

}  // namespace

void bind_capture(RuntimeClass& cls) {
    using namespace nb::literals;
    cls.def("start_network_capture",
            [](Self self, nb::object custom_path) { return start_capture(self.h, custom_path, kNetwork); },
            "custom_path"_p = nb::none(),
        nb::sig("def start_network_capture(self, custom_path=None) -> bool"));
    cls.def("stop_network_capture", [](Self self) { stop_capture(self.h, kNetwork); },
        nb::sig("def stop_network_capture(self) -> None"));
    cls.def("start_log_capture",
            [](Self self, nb::object custom_path) { return start_capture(self.h, custom_path, kGeneral); },
            "custom_path"_p = nb::none(),
        nb::sig("def start_log_capture(self, custom_path=None) -> bool"));
    cls.def("stop_log_capture", [](Self self) { stop_log_capture(self.h); },
        nb::sig("def stop_log_capture(self) -> None"));
    cls.def("get_logs", [](Self self, nb::object filters) { return get_logs(self.h, filters); },
            "filters"_p = nb::none(),
        nb::sig("def get_logs(self, filters: list[str] | None = None) -> list[str]"));
    cls.def("get_api_calls", [](Self self) { return get_api_calls(self.h); },
        nb::sig("def get_api_calls(self) -> list[str]"));
    cls.def("get_crash_logs", [](Self self) { return get_crash_logs(self.h); },
        nb::sig("def get_crash_logs(self) -> list[str]"));
}

}  // namespace orvanta::device_runner
