// The recorded script in the editor record_log: the header written once into the empty editor, the step
// appends (rewritten to the locked screen's object while a screen is locked), the copy to the clipboard and
// the save to the record file.
#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "common/string_literal.hpp"
#include "recorder/editor.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

const char* const kDefaultPackage = "com.android.settings";
const char* const kIndent = "    ";

// The first configured device's app package; the default package when there is none or the configuration
// cannot be read.
nb::object header_package(nb::handle self) {
    nb::object package = nb::str(kDefaultPackage);
    ignore_ordinary([&] {
        nb::object devices = field(self, "mobile").attr("_executor").attr("config").attr("devices");
        if (!truthy(devices)) return;
        nb::object first = devices[nb::int_(0)];
        if (!nb::hasattr(first, "app_package")) return;
        nb::object value = first.attr("app_package");
        if (truthy(value)) package = nb::str(value);
    });
    return package;
}

void update_log_preview(nb::handle self) {
    nb::object log = field(self, "record_log");
    log.attr("config")("state"_a = "normal");
    if (truthy(log.attr("get")("1.0", "end").attr("strip")())) return;  // the editor already holds a script
    // The package is configured text: written as a string literal, so a quote in it cannot break the script.
    std::string launch = py::str(py::string_literal(header_package(self)));
    std::string header = "# Orvanta Recorded Test Script\n"
                         "def test_recorded_flow(mobile):\n"
                         "    mobile.launch_app(" + launch + ")\n";
    log.attr("insert")("end", py::to_str(header));
    self.attr("update_gutter")();
}

// While a screen is locked, a step addressed to the test's `mobile` is addressed to the screen object's
// mobile instead; the line that makes the screen object, and any other line, stays as it is.
nb::object rewrite_for_locked_screen(nb::handle self, nb::object step) {
    nb::object variable = field(self, "current_screen_variable");
    if (!truthy(field(self, "is_screen_locked")) || !truthy(variable)) return step;
    if (truthy(step.attr("startswith")(variable + nb::str(" = ")))) return step;
    if (truthy(step.attr("startswith")("mobile.")))
        return variable + nb::str(".mobile.") + step[nb::slice(nb::int_(7), nb::none(), nb::none())];
    if (py::contains(step, nb::str(" = mobile.")))
        return step.attr("replace")(" = mobile.", nb::str(" = ") + variable + nb::str(".mobile."), 1);
    return step;
}

void append_line(nb::handle self, nb::object step) {
    nb::object log = field(self, "record_log");
    log.attr("config")("state"_a = "normal");
    nb::object content = log.attr("get")("1.0", "end");
    // Text typed on the last line without a line feed: the step starts a line of its own. (The content
    // always ends with the widget's own line feed: the last line holds text unless the content is that line
    // feed alone or ends with two.)
    if (!content.equal(nb::str("\n")) && !truthy(content.attr("endswith")("\n\n"))) log.attr("insert")("end", "\n");
    nb::object line = step;
    if (py::contains(content, nb::str("def test_")) && !truthy(step.attr("startswith")(kIndent)) &&
        !truthy(step.attr("startswith")("def ")))
        line = nb::str(kIndent) + step;
    log.attr("insert")("end-1c", line + nb::str("\n"));
    log.attr("see")("end");
    // The step lands below the pointer: setting it again keeps its line, redraws it and shows it.
    self.attr("set_pointer")(self.attr("get_current_pointer_line")());
    self.attr("update_gutter")();
}

void append_recorded_step(nb::handle self, nb::object step) { append_line(self, rewrite_for_locked_screen(self, step)); }

void append_global_recorded_step(nb::handle self, nb::object step) { append_line(self, step); }

void copy_to_clipboard(nb::handle self) {
    nb::object root = field(self, "root");
    nb::object text = field(self, "record_log").attr("get")("1.0", "end");
    root.attr("clipboard_clear")();
    root.attr("clipboard_append")(text);
    global("messagebox").attr("showinfo")("Success", "Recorded script copied to clipboard!");
}

// Scripts are UTF-8 on every system, with the platform's line endings. The text is encoded before the file
// is opened, so text that cannot be written never truncates an earlier save.
void save_recorded_file(nb::handle self) {
    nb::object path = field(self, "record_file");
    nb::object text = field(self, "record_log").attr("get")("1.0", "end");
    nb::object messagebox = global("messagebox");
    bool saved = catch_ordinary(
        [&] {
            text.attr("encode")("utf-8");
            nb::object file = py::import("builtins").attr("open")(path, "w", "encoding"_a = "utf-8");
            try_finally([&] { file.attr("write")(text); }, [&] { file.attr("close")(); });
        },
        [&](const std::string& reason) {
            messagebox.attr("showerror")("Error", py::to_str("Failed to save file: " + reason));
        });
    if (saved)
        messagebox.attr("showinfo")("Saved", nb::str("Script successfully saved to:\n") + nb::str(path));
}

}  // namespace

void bind_recorded_script(nb::class_<VisualRecorder>& cls) {
    cls.def("_update_log_preview", &update_log_preview, nb::sig("def _update_log_preview(self) -> None"))
        .def("append_recorded_step", &append_recorded_step, "step"_p,
             nb::sig("def append_recorded_step(self, step: str) -> None"),
             "Appends one line of test code to the script, addressed to the locked screen's object while a screen "
             "is locked.")
        .def("append_global_recorded_step", &append_global_recorded_step, "step"_p,
             nb::sig("def append_global_recorded_step(self, step: str) -> None"),
             "Appends one line of test code to the script as it is, also while a screen is locked.")
        .def("copy_to_clipboard", &copy_to_clipboard, nb::sig("def copy_to_clipboard(self) -> None"))
        .def("save_recorded_file", &save_recorded_file, nb::sig("def save_recorded_file(self) -> None"));
}

}  // namespace orvanta::recorder
