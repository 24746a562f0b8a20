// The output console under the run bar: one log_to_console call is one line (text and a line feed) in the
// normal or the error colour. The console is read-only except while a line is written. Called from a worker
// thread, the write is handed to the Tk thread and done there in posting order.
#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/editor.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// The Studio's Tk root lives on the interpreter's main thread.
bool on_tk_thread() {
    nb::module_ threading = py::import("threading");
    return threading.attr("get_ident")().equal(threading.attr("main_thread")().attr("ident"));
}

void log_to_console(nb::handle self, nb::handle text, nb::handle is_error) {
    if (!on_tk_thread()) {
        nb::object owner = nb::borrow(self), line = nb::borrow(text), error = nb::borrow(is_error);
        field(self, "root").attr("after")(
            0, nb::cpp_function([owner, line, error] { owner.attr("log_to_console")(line, error); },
                                nb::name("log_to_console_on_tk_thread")));
        return;
    }
    nb::object console = field(self, "output_console");
    console.attr("config")("state"_a = "normal");
    bool error = truthy(is_error);
    const char* tag = error ? "error" : "normal";
    console.attr("tag_config")(tag, "foreground"_a = error ? "#FF5555" : "#88FF88");
    console.attr("insert")("end", nb::borrow(text) + nb::str("\n"), tag);
    console.attr("see")("end");
    console.attr("config")("state"_a = "disabled");
}

}  // namespace

void bind_output_console(nb::class_<VisualRecorder>& cls) {
    cls.def("log_to_console", &log_to_console, "text"_p, "is_error"_p = false,
            nb::sig("def log_to_console(self, text: str, is_error: bool = False) -> None"),
            "Writes one line to the Studio's output console, in the error colour when is_error is true. Safe from "
            "any thread: off the Tk thread the write is posted to it.");
}

}  // namespace orvanta::recorder
