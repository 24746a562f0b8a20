// The output console under the run bar: one log_to_console call is one line (text and a line feed) in the
// normal, the warning or the error colour. The console is read-only except while a line is written. Called
// from a worker thread, the write is handed to the Tk thread and done there in posting order.
#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/editor.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;
using namespace nb::literals;

namespace console {

void with_engine_warnings(nb::handle self, const std::function<void()>& body, bool as_errors) {
    nb::object logger = py::import("loguru").attr("logger");
    nb::object thread = py::import("threading").attr("get_ident")();
    nb::list messages;
    nb::object append = messages.attr("append");
    nb::object sink = nb::cpp_function([append](nb::handle message) { append(message.attr("record")["message"]); });
    nb::object this_thread_only = nb::cpp_function(
        [thread](nb::handle record) { return record["thread"].attr("id").equal(thread); });
    nb::object handler = logger.attr("add")(sink, "level"_a = "WARNING", "filter"_a = this_thread_only,
                                            "format"_a = "{message}", "colorize"_a = false);
    try_finally(body, [&] {
        logger.attr("remove")(handler);
        // A window closed meanwhile has no console to show them in.
        for (nb::handle message : messages)
            ignore_ordinary([&] {
                if (as_errors) self.attr("log_to_console")(message, "is_error"_a = true);
                else self.attr("log_to_console")(message, "is_warning"_a = true);
            });
    });
}

}  // namespace console

namespace {

// The Studio's Tk root lives on the interpreter's main thread.
bool on_tk_thread() {
    nb::module_ threading = py::import("threading");
    return threading.attr("get_ident")().equal(threading.attr("main_thread")().attr("ident"));
}

struct Kind {
    const char* tag;
    const char* colour;
};

void log_to_console(nb::handle self, nb::handle text, nb::handle is_error, nb::handle is_warning) {
    if (!on_tk_thread()) {
        nb::object owner = nb::borrow(self), line = nb::borrow(text), error = nb::borrow(is_error),
                   warning = nb::borrow(is_warning);
        field(self, "root").attr("after")(
            0, nb::cpp_function(
                   [owner, line, error, warning] {
                       if (truthy(warning)) owner.attr("log_to_console")(line, error, "is_warning"_a = warning);
                       else owner.attr("log_to_console")(line, error);
                   },
                   nb::name("log_to_console_on_tk_thread")));
        return;
    }
    nb::object console = field(self, "output_console");
    console.attr("config")("state"_a = "normal");
    Kind kind = truthy(is_error)     ? Kind{"error", "#FF5555"}
                : truthy(is_warning) ? Kind{"warning", "#F59E0B"}
                                     : Kind{"normal", "#88FF88"};
    console.attr("tag_config")(kind.tag, "foreground"_a = kind.colour);
    console.attr("insert")("end", nb::borrow(text) + nb::str("\n"), kind.tag);
    console.attr("see")("end");
    console.attr("config")("state"_a = "disabled");
}

}  // namespace

void bind_output_console(nb::class_<VisualRecorder>& cls) {
    cls.def("log_to_console", &log_to_console, "text"_p, "is_error"_p = false, "is_warning"_p = false,
            nb::sig("def log_to_console(self, text: str, is_error: bool = False, is_warning: bool = False) -> None"),
            "Writes one line to the Studio's output console, in the error colour when is_error is true, else in the "
            "warning colour when is_warning is true. Safe from any thread: off the Tk thread the write is posted "
            "to it.");
}

}  // namespace orvanta::recorder
