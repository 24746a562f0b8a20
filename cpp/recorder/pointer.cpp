// The execution pointer and the line-number gutter. The pointer is the editor tag exec_pointer over one
// line, the arrow row of the gutter and the status line; while no run is in progress it follows the
// insertion cursor, and a click on a gutter row moves it at any time. The gutter is rebuilt whole on every
// pointer move and text change, and kept at the editor's vertical position.
#include <cstdio>
#include <functional>
#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/editor.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;
using namespace nb::literals;

namespace editor {

long long line_of(nb::handle index) {
    nb::object text = nb::str(index);
    nb::object line = text.attr("split")(".")[nb::int_(0)];
    return nb::cast<long long>(py::to_int(line));
}

long long line_count(nb::handle text_widget) { return line_of(nb::borrow(text_widget).attr("index")("end-1c")); }

std::string position(long long line, const char* suffix) { return std::to_string(line) + "." + suffix; }

void later(nb::handle self, const char* delay, std::function<void(nb::handle window)> task) {
    static unsigned long long scheduled = 0;  // Tk thread only
    std::string name = "orvanta_later_" + std::to_string(++scheduled);
    nb::object app = field(self, "root").attr("tk");
    nb::object window = py::import("weakref").attr("ref")(self);
    nb::object run = nb::cpp_function(
        [window, task] {
            nb::object owner = window();
            if (owner.is_none()) return;
            try {
                task(owner);
            } catch (nb::python_error& error) {  // reported as tkinter reports a failed callback
                if (!is_ordinary(error)) throw;
                ignore_ordinary([&] {
                    field(owner, "root").attr("report_callback_exception")(error.type(), error.value(),
                                                                          error.traceback());
                });
            }
        },
        nb::name("later"));
    app.attr("createcommand")(name, run);
    app.attr("call")("after", delay, "catch {" + name + "}; rename " + name + " {}");
}

}  // namespace editor

namespace {

const char* const kArrowRow = " \u2794 ";

// The tag's first range when it has one and its line reads as a number, else the stored line.
nb::object get_current_pointer_line(nb::handle self) {
    nb::object ranges = field(self, "record_log").attr("tag_ranges")("exec_pointer");
    if (nb::len(ranges) > 0) {
        nb::object line;
        ignore_ordinary([&] { line = nb::int_(editor::line_of(ranges[nb::int_(0)])); });
        if (line.is_valid()) return line;
    }
    return field(self, "execution_pointer_line");
}

void set_pointer(nb::handle self, nb::handle line_num) {
    nb::object log = field(self, "record_log");
    log.attr("tag_remove")("exec_pointer", "1.0", "end");
    long long count = editor::line_count(log);
    nb::object index = nb::steal(PyNumber_Index(line_num.ptr()));  // an integer, as Python's operator.index
    if (!index.is_valid()) throw nb::python_error();
    int overflow = 0;
    long long line = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (line == -1 && PyErr_Occurred()) throw nb::python_error();
    if (line < 1 || overflow < 0) line = 1;
    if (line > count || overflow > 0) line = count;
    set_field(self, "execution_pointer_line", nb::int_(line));
    log.attr("tag_add")("exec_pointer", editor::position(line, "0"), editor::position(line, "end"));
    log.attr("see")(editor::position(line, "0"));
    const char* word = truthy(field(self, "is_executing")) ? "Running" : "Idle";
    field(self, "lbl_status")
        .attr("config")("text"_a = "Execution Pointer: Line " + std::to_string(line) + " (" + word + ")");
    self.attr("update_gutter")();
}

// " 7 ", " 42 ", " 100 ": the number right-aligned in two places between blanks; the pointer line's row is
// the arrow.
std::string gutter_rows(long long count, long long pointer) {
    std::string rows;
    char number[32];
    for (long long line = 1; line <= count; ++line) {
        if (line == pointer) {
            rows += kArrowRow;
        } else {
            std::snprintf(number, sizeof number, " %2lld ", line);
            rows += number;
        }
        rows += '\n';
    }
    return rows;
}

void update_gutter(nb::handle self) {
    nb::object gutter = field(self, "gutter");
    gutter.attr("config")("state"_a = "normal");
    gutter.attr("delete")("1.0", "end");
    long long count = editor::line_count(field(self, "record_log"));
    nb::object pointer_line = self.attr("get_current_pointer_line")();
    long long pointer = 0;  // no row carries the arrow unless the pointer line is a line of the script
    if (nb::isinstance<nb::int_>(pointer_line)) {
        try {
            pointer = nb::cast<long long>(pointer_line);
        } catch (const nb::cast_error&) {  // beyond long long: no line of any script
        }
    }
    gutter.attr("insert")("end", py::to_str(gutter_rows(count, pointer)));
    gutter.attr("config")("state"_a = "disabled");
    self.attr("sync_gutter_yview")();
}

// Puts the gutter row of the editor's first visible line at the same height as that line. (Equal view
// fractions would drift: the gutter holds one row more than the editor has lines, so over a long script its
// rows would lag the editor's lines by up to one row.)
void align_gutter(nb::handle self) {
    nb::object log = field(self, "record_log"), gutter = field(self, "gutter");
    std::string top = editor::position(editor::line_of(log.attr("index")("@0,0")), "0");
    gutter.attr("yview")(top);
    nb::object in_editor = log.attr("dlineinfo")(top), in_gutter = gutter.attr("dlineinfo")(top);
    if (in_editor.is_none() || in_gutter.is_none()) return;  // the line starts above the view (a wrapped line)
    nb::object offset = in_gutter[nb::int_(1)] - in_editor[nb::int_(1)];
    if (truthy(offset)) gutter.attr("yview_scroll")(offset, "pixels");
}

// Aligns the gutter now and again once Tk is idle: a handler bound to the editor runs before the text
// widget's own class binding, so a wheel turn that scrolls the editor has moved it only by then.
void sync_gutter_yview(nb::handle self, nb::handle) {
    align_gutter(self);
    editor::later(self, "idle", [](nb::handle owner) { ignore_ordinary([&] { align_gutter(owner); }); });
}

void on_editor_click(nb::handle self, nb::handle) {
    editor::later(self, "10", [](nb::handle owner) { owner.attr("_update_pointer_from_cursor")(); });
}

void update_pointer_from_cursor_if_idle(nb::handle self) {
    if (!truthy(field(self, "is_executing"))) self.attr("_update_pointer_from_cursor")();
}

void update_pointer_from_cursor(nb::handle self) {
    if (truthy(field(self, "is_executing"))) return;
    ignore_ordinary([&] {
        long long line = editor::line_of(field(self, "record_log").attr("index")("insert"));
        self.attr("set_pointer")(line);
    });
}

void on_gutter_click(nb::handle self, nb::handle event) {
    ignore_ordinary([&] {
        std::string at = '@' + py::str(event.attr("x")) + "," + py::str(event.attr("y"));
        long long line = editor::line_of(field(self, "gutter").attr("index")(at));
        self.attr("set_pointer")(line);
        self.attr("log_to_console")(nb::str("Execution pointer set to line ") +
                                    nb::str(field(self, "execution_pointer_line")) + nb::str("."));
    });
}

}  // namespace

void bind_pointer(nb::class_<VisualRecorder>& cls) {
    cls.def("get_current_pointer_line", &get_current_pointer_line,
            nb::sig("def get_current_pointer_line(self) -> int"),
            "The line the execution pointer stands on.")
        .def("set_pointer", &set_pointer, "line_num"_p, nb::sig("def set_pointer(self, line_num: int) -> None"),
             "Moves the execution pointer to a line of the script (clamped to its lines).")
        .def("update_gutter", &update_gutter, nb::sig("def update_gutter(self) -> None"))
        .def("sync_gutter_yview", &sync_gutter_yview, "event"_p = nb::none(),
             nb::sig("def sync_gutter_yview(self, event: object = None) -> None"))
        .def("on_editor_click", &on_editor_click, "event"_p, nb::sig("def on_editor_click(self, event: object) -> None"))
        .def("_update_pointer_from_cursor_if_idle", &update_pointer_from_cursor_if_idle,
             nb::sig("def _update_pointer_from_cursor_if_idle(self) -> None"))
        .def("_update_pointer_from_cursor", &update_pointer_from_cursor,
             nb::sig("def _update_pointer_from_cursor(self) -> None"))
        .def("on_gutter_click", &on_gutter_click, "event"_p, nb::sig("def on_gutter_click(self, event: object) -> None"));
}

}  // namespace orvanta::recorder
