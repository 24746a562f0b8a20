// Running the script in the editor against the device: the line executor (one statement, its output captured,
// the device commands it queued sent) and run control (Next Step, Run/Continue, Stop). Steps and runs execute
// on a daemon worker thread that reads the editor directly and hands every widget change to the Tk thread.
#include <string>

#include "common/binding.hpp"
#include "common/clock.hpp"
#include "common/pytext.hpp"
#include "recorder/editor.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// The recorded test function's header: a step into it goes to its first body line instead of defining it.
const char* const kRecordedHeader = "def test_recorded_flow(mobile):";

// Posts a task to the Tk thread (after 0: tasks run in the order of posting).
void post(nb::handle self, std::function<void(nb::handle window)> task) { editor::later(self, "0", std::move(task)); }

void post_log(nb::handle self, nb::object text, bool is_error = false) {
    post(self, [text, is_error](nb::handle window) { window.attr("log_to_console")(text, nb::bool_(is_error)); });
}

void post_refresh(nb::handle self) {
    post(self, [](nb::handle window) { window.attr("refresh_screen")(); });
}

nb::object line_text(nb::handle log, long long line) {
    return log.attr("get")(editor::position(line, "0"), editor::position(line, "end"));
}

// The width of a line's leading blanks and tabs.
size_t indentation(const std::string& line) {
    size_t width = 0;
    while (width < line.size() && (line[width] == ' ' || line[width] == '\t')) ++width;
    return width;
}

bool blank(nb::handle text) { return !truthy(nb::borrow(text).attr("strip")()); }

// Runs the statement text with the interpreter's standard streams captured; returns (output, error output).
std::pair<nb::object, nb::object> run_captured(nb::handle self, nb::handle statement) {
    nb::module_ sys = py::import("sys"), io = py::import("io");
    nb::object out = io.attr("StringIO")(), err = io.attr("StringIO")();
    nb::object saved_out = sys.attr("stdout"), saved_err = sys.attr("stderr");
    sys.attr("stdout") = out;
    sys.attr("stderr") = err;
    try_finally(
        [&] {
            nb::object code = statements::compile(statement);
            py::import("builtins").attr("exec")(code, py::import(kModule).attr("__dict__"),
                                                field(self, "execution_context"));
            nb::object commands = field(self, "mobile").attr("_context").attr("commands");
            if (truthy(commands)) field(self, "mobile").attr("execute")();
        },
        [&] {
            sys.attr("stdout") = saved_out;
            sys.attr("stderr") = saved_err;
        });
    return {out.attr("getvalue")(), err.attr("getvalue")()};
}

// After a failed statement the queue holds what it left there; the next statement must send only its own
// commands, so they are dropped, and the console says so.
void drop_queued_commands(nb::handle self) {
    nb::object commands = field(self, "mobile").attr("_context").attr("commands");
    size_t count = nb::len(commands);
    if (count == 0) return;
    commands.attr("clear")();
    std::string message = "Dropped " + std::to_string(count) + " queued device command" + (count == 1 ? "" : "s") +
                          " left by the failed line.";
    post_log(self, py::to_str(message), true);
}

long long execute_line_and_update(nb::handle self, long long line) {
    post(self, [](nb::handle window) { field(window, "record_log").attr("tag_remove")("exec_error", "1.0", "end"); });
    nb::object log = field(self, "record_log");
    long long total = editor::line_count(log);
    nb::object raw = line_text(log, line);
    nb::object trimmed = raw.attr("strip")();
    std::string clean = py::str(trimmed);
    if (clean.empty()) return 1;
    if (clean == kRecordedHeader) return 1;  // stepped into: the body's lines run one by one

    long long consumed = 1;
    nb::object statement = raw;
    if (clean.back() == ':') {
        // The block: the lines below indented deeper than the header, and blank lines.
        size_t header_indent = indentation(py::str(raw));
        nb::list gathered;
        for (long long next = line + 1; next <= total; ++next) {
            nb::object text = line_text(log, next);
            if (!blank(text) && indentation(py::str(text)) <= header_indent) break;
            gathered.append(text);
            ++consumed;
        }
        statement = raw + nb::str("\n") + nb::str("\n").attr("join")(gathered);
    }
    if (clean.starts_with("#") || clean == "pass") return consumed;

    nb::object echo = trimmed;
    if (consumed > 1) echo = trimmed + py::to_str(" ... (+ " + std::to_string(consumed - 1) + " lines)");
    post_log(self, nb::str(">>> ") + echo);

    // A step of the recorded test is indented under its function: the statement runs dedented.
    nb::object source = py::import("textwrap").attr("dedent")(statement);
    try {
        std::pair<nb::object, nb::object> captured;
        console::with_engine_warnings(self, [&] { captured = run_captured(self, source); });
        auto& [output, errors] = captured;
        if (truthy(output)) post_log(self, output.attr("strip")());
        if (truthy(errors)) post_log(self, errors.attr("strip")(), true);
        post_refresh(self);
        return consumed;
    } catch (nb::python_error& error) {
        if (!is_ordinary(error)) throw;
        post_log(self, nb::str("Orvanta Error: ") + statements::failure_text(error.value()), true);
        drop_queued_commands(self);
        std::string from = editor::position(line, "0"), to = editor::position(line + consumed - 1, "end");
        post(self, [from, to](nb::handle window) { field(window, "record_log").attr("tag_add")("exec_error", from, to); });
        post_refresh(self);
        return 0;
    }
}

// ---------------------------------------------------------------- run control

void set_run_buttons(nb::handle self, bool running) {
    const char* start_state = running ? "disabled" : "normal";
    field(self, "btn_run").attr("config")("state"_a = start_state);
    field(self, "btn_next").attr("config")("state"_a = start_state);
    field(self, "btn_stop").attr("config")("state"_a = running ? "normal" : "disabled");
}

void set_status(nb::handle self, long long line, const char* state) {
    field(self, "lbl_status").attr("config")("text"_a = "Execution Pointer: Line " + std::to_string(line) + " (" +
                                             state + ")");
}

long long pointer_line(nb::handle self) { return nb::cast<long long>(py::to_int(field(self, "execution_pointer_line"))); }

// The completion task: the window idle again, the pointer where the worker left it, now showing "Idle".
void done(nb::handle window) {
    set_field(window, "is_executing", nb::bool_(false));
    set_run_buttons(window, false);
    window.attr("set_pointer")(window.attr("get_current_pointer_line")());
}

void post_pointer(nb::handle self, long long line) {
    post(self, [line](nb::handle window) { window.attr("set_pointer")(nb::int_(line)); });
}

// Starts `body` on a daemon worker thread holding the window weakly between uses; the completion task is
// posted on every path, also when the body raises (the error then ends the thread).
void start_run_worker(nb::handle self, std::function<void(nb::handle window)> body) {
    nb::object window_ref = py::import("weakref").attr("ref")(self);
    nb::object worker = nb::cpp_function(
        [window_ref, body] {
            nb::object window = window_ref();
            if (window.is_none()) return;
            try_finally([&] { body(window); }, [&] { post(window, done); });
        },
        nb::name("worker"));
    start_worker(self, worker);
}

void run_step(nb::handle self) {
    if (truthy(field(self, "is_executing"))) return;
    set_field(self, "is_executing", nb::bool_(true));
    set_run_buttons(self, true);
    set_status(self, pointer_line(self), "Stepping...");
    start_run_worker(self, [](nb::handle window) {
        long long consumed = nb::cast<long long>(window.attr("execute_line_and_update")(pointer_line(window)));
        if (consumed <= 0) return;
        long long next = pointer_line(window) + consumed;
        if (next > editor::line_count(field(window, "record_log"))) next = 1;
        post_pointer(window, next);
    });
}

void run_execution(nb::handle self) {
    if (truthy(field(self, "is_executing"))) return;
    set_field(self, "is_executing", nb::bool_(true));
    set_run_buttons(self, true);
    start_run_worker(self, [](nb::handle window) {
        long long current = nb::cast<long long>(py::to_int(window.attr("get_current_pointer_line")()));
        long long total = editor::line_count(field(window, "record_log"));
        while (truthy(field(window, "is_executing")) && current <= total) {
            post(window, [current](nb::handle owner) { set_status(owner, current, "Running..."); });
            long long consumed = nb::cast<long long>(window.attr("execute_line_and_update")(current));
            if (consumed == 0) break;  // the pointer stays on the failed statement
            current += consumed;
            if (current > total) {
                post_pointer(window, 1);
                break;
            }
            post_pointer(window, current);
            clock::sleep(field(window, "refresh_delay"));
            total = editor::line_count(field(window, "record_log"));
        }
    });
}

void stop_execution(nb::handle self) {
    set_field(self, "is_executing", nb::bool_(false));
    self.attr("log_to_console")("Execution stopped by user.");
    set_status(self, pointer_line(self), "Idle");
}

}  // namespace

void bind_script_runner(nb::class_<VisualRecorder>& cls) {
    cls.def("execute_line_and_update", &execute_line_and_update, "line_num"_a,
            nb::sig("def execute_line_and_update(self, line_num: int) -> int"),
            "Runs the statement starting at an editor line (a block header with its indented lines) and sends the "
            "device commands it queued; returns the lines it took, 0 when it failed. Runs on a worker thread.")
        .def("run_step", &run_step, nb::sig("def run_step(self) -> None"),
             "Next Step: runs the statement at the execution pointer on a worker thread and moves the pointer past it.")
        .def("run_execution", &run_execution, nb::sig("def run_execution(self) -> None"),
             "Run/Continue: runs statements from the pointer to the end of the script, a failure or a stop.")
        .def("stop_execution", &stop_execution, nb::sig("def stop_execution(self) -> None"),
             "Stop: a run ends before its next statement.");
}

}  // namespace orvanta::recorder
