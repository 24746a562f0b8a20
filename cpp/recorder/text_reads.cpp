// The text reads: the text of the selected element, or of it and its descendants, read from the device on a
// worker thread of their own (not the runner), shown in a message box and recorded once the read succeeded;
// each ends with an ordinary screen refresh.
#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/actions.hpp"

namespace orvanta::recorder::actions {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

struct Read {
    const char* query;      // the Mobile query
    const char* variable;   // the recorded variable
    const char* title;      // of the result box
    const char* retrieved;  // first words of the result message
    const char* failed;     // first words of the error message
    bool busy_cursor;       // the busy cursor at the press
};

constexpr Read kText{"get_text", "text", "Get Text Result", "Retrieved text for ", "Failed to get text: ", true};
constexpr Read kAllText{"get_all_text", "all_text", "Get All Text Result", "Retrieved text (including children) for ",
                        "Failed to get all text: ", false};

void hand_back(nb::handle self, nb::object step) { field(self, "root").attr("after")(0, step); }

// On the Tk thread: record the read, show the value (the box holds the refresh back), refresh.
void show_result(nb::handle self, const Read& read, const Target& target, nb::handle value) {
    nb::str line = target.relational
                       ? concat({text(read.variable), text(" = "), target.chosen, text("."), text(read.query), text("()")})
                       : concat({text(read.variable), text(" = mobile."), text(read.query), text("("),
                                 literal(target.chosen), text(")")});
    record(self, line);
    nb::str message = concat({text(read.retrieved), text("\""), target.chosen, text("\":\n\n'"), value, text("'")});
    this_module.attr("messagebox").attr("showinfo")(read.title, message, "parent"_a = field(self, "root"));
    self.attr("refresh_screen")();
}

void show_error(nb::handle self, const Read& read, nb::handle reason) {
    this_module.attr("messagebox").attr("showerror")("Error", concat({text(read.failed), reason}),
                                           "parent"_a = field(self, "root"));
    self.attr("refresh_screen")();
}

void query(nb::handle self, const Read& read, const Target& target, nb::handle asked) {
    nb::object owner = nb::borrow(self);
    nb::object step;
    try {
        nb::object value = field(self, "mobile").attr(read.query)(asked);
        step = nb::cpp_function([owner, &read, target, value]() { show_result(owner, read, target, value); },
                                nb::name("text_read_result"));
    } catch (nb::python_error& error) {
        if (!is_ordinary(error)) throw;
        nb::object reason = nb::str(error.value());
        step = nb::cpp_function([owner, &read, reason]() { show_error(owner, read, reason); },
                                nb::name("text_read_error"));
    } catch (const std::exception& error) {
        nb::object reason = py::to_str(error.what());
        step = nb::cpp_function([owner, &read, reason]() { show_error(owner, read, reason); },
                                nb::name("text_read_error"));
    }
    ignore_ordinary([&] { hand_back(self, step); });  // the window may have closed meanwhile
}

void start_read(nb::handle self, const Read& read) {
    if (!has_selection(self)) return;
    Target target = take_target(self);
    nb::object asked = target.live;
    if (read.busy_cursor) {
        nb::object root = field(self, "root");
        root.attr("config")("cursor"_a = "watch");
        root.attr("update")();
    }
    nb::object owner = nb::borrow(self);
    nb::object worker = nb::cpp_function([owner, &read, target, asked]() { query(owner, read, target, asked); },
                                         nb::name("text_read_worker"));
    start_worker(self, worker);
}

void action_get_text(nb::handle self) { start_read(self, kText); }
void action_get_all_text(nb::handle self) { start_read(self, kAllText); }

}  // namespace

void bind_text_reads(nb::class_<VisualRecorder>& cls) {
    def_action(cls, "action_get_text", &action_get_text,
               "Reads the selected element's text from the device, shows it and records the read.");
    def_action(cls, "action_get_all_text", &action_get_all_text,
               "Reads the text of the selected element and its descendants, shows it and records the read.");
}

}  // namespace orvanta::recorder::actions
