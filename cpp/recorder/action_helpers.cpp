// What the recorder actions share: the selection and its locators read at the press, string literals for
// recorded lines, device functions, the hand-over to the runner and the recording.
#include <deque>
#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "common/string_literal.hpp"
#include "recorder/actions.hpp"

namespace orvanta::recorder::actions {

using namespace orvanta::binding;
using namespace nb::literals;

// A None or empty selection, such as an empty dict, counts as nothing selected.
bool has_selection(nb::handle self) { return truthy(field(self, "selected_element")); }

// The value is turned into a str first, so numbers and other objects are quoted as their text.
nb::str literal(nb::handle value) { return py::string_literal(nb::str(value)); }

// Each part goes through str before joining, so concat({"x=", 5}) gives "x=5".
nb::str concat(std::initializer_list<nb::handle> parts) {
    nb::list pieces;
    for (nb::handle part : parts) pieces.append(nb::str(part));
    return nb::borrow<nb::str>(nb::str("").attr("join")(pieces));
}

// The match ignores case and tests "button" first. "android.widget.ImageButton" gives "button",
// "EditText" gives "input", and a missing class gives "" and so "element".
const char* kind_word(nb::handle element) {
    nb::object lowered = nb::str(element.attr("get")("class", "")).attr("lower")();
    if (py::contains(lowered, nb::str("button"))) return "button";
    if (py::contains(lowered, nb::str("edit")) || py::contains(lowered, nb::str("input"))) return "input";
    return "element";
}

// The window is held, not its mobile. The function reads "mobile" when it runs, so it uses
// whatever device object is set at that time.
nb::object device_function(nb::handle self, std::function<void(nb::handle mobile)> body) {
    nb::object owner = nb::borrow(self);
    return nb::cpp_function([owner, body]() { body(field(owner, "mobile")); }, nb::name("device_action"));
}

void record(nb::handle self, nb::handle line) { self.attr("append_recorded_step")(line); }

void say_busy(nb::handle self) {
    self.attr("log_to_console")(
        "Busy: the last action or screen capture is still running; this press was not performed or recorded.",
        "is_error"_a = true);
}

bool run_or_say_busy(nb::handle self, nb::handle action) {
    if (truthy(self.attr("_run_async_action")(action))) return true;
    say_busy(self);
    return false;
}

// A press the runner refuses leaves no recorded line; only an accepted action is recorded.
void run_and_record(nb::handle self, nb::handle action, nb::handle line) {
    if (run_or_say_busy(self, action)) record(self, line);
}

nb::object ask_string(nb::handle self, const char* title, const char* prompt, nb::handle initial) {
    nb::object dialog = this_module.attr("simpledialog").attr("askstring");
    // With no initial value, initialvalue is left out of the call rather than passed as None.
    if (initial.is_none()) return dialog(title, prompt, "parent"_a = field(self, "root"));
    return dialog(title, prompt, "initialvalue"_a = initial, "parent"_a = field(self, "root"));
}

void def_action(nb::class_<VisualRecorder>& cls, const char* name, void (*method)(nb::handle), const char* doc) {
    // A deque never moves its elements on emplace_back, unlike a growing vector. So each c_str
    // pointer handed to nb::sig stays valid for the module's life.
    static std::deque<std::string> signatures;  // nb::sig texts live as long as the module
    const std::string& signature = signatures.emplace_back(std::string("def ") + name + "(self) -> None");
    cls.def(name, method, nb::sig(signature.c_str()), doc);
}

}  // namespace orvanta::recorder::actions
