// The element actions: tap, double tap, long press, clear, fill and wait on the selected element, performed
// through the runner and recorded, and the element handle, only recorded.
//
// A plain locator gives mobile.<operation>("<locator>"); relational code gives the code followed by the
// handle's call (<code>.tap()). Which of them is recorded, and where the device acts, take_target settles.
#include <string_view>

#include "common/binding.hpp"
#include "recorder/actions.hpp"

namespace orvanta::recorder::actions {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// mobile.<operation>("<locator>"<tail>) or <code>.<operation>(<handle arguments>)
nb::str element_line(const Target& target, const char* operation, nb::handle tail, nb::handle handle_arguments) {
    if (target.relational) return concat({target.chosen, text("."), text(operation), text("("), handle_arguments, text(")")});
    return concat({text("mobile."), text(operation), text("("), literal(target.chosen), tail, text(")")});
}

// One call on `mobile` with the live target (and `value`), then the queue run on the device.
void perform(nb::handle self, const Target& target, const char* operation, nb::handle line,
             nb::object value = nb::object()) {
    nb::object live = target.live;
    nb::object action = device_function(self, [operation, live, value](nb::handle mobile) {
        nb::object queued = value.is_valid() ? mobile.attr(operation)(live, value) : mobile.attr(operation)(live);
        queued.attr("execute")();
    });
    run_and_record(self, action, line);
}

// The class the engine prefers when it looks the target up for the operation (clear and fill go to a field).
const char* preferred_class(std::string_view operation) {
    return operation == "clear" || operation == "fill" ? "EditText" : nullptr;
}

template <const char* Operation>
void simple_action(nb::handle self) {
    if (!has_selection(self)) return;
    Target target = take_target(self, preferred_class(Operation));
    perform(self, target, Operation, element_line(target, Operation, text(""), text("")));
}

constexpr char kTap[] = "tap";
constexpr char kDoubleTap[] = "double_tap";
constexpr char kLongPress[] = "long_press";
constexpr char kClear[] = "clear";
constexpr char kWait[] = "wait_for_element";

void action_fill(nb::handle self) {
    if (!has_selection(self)) return;
    nb::object value = ask_string(self, "Input", "Enter text to fill in the field:", nb::none());
    if (value.is_none()) return;  // cancelled or closed
    Target target = take_target(self, preferred_class("fill"));
    nb::str quoted = literal(value);
    perform(self, target, "fill", element_line(target, "fill", concat({text(", "), quoted}), quoted), value);
}

void action_get_element(nb::handle self) {
    if (!has_selection(self)) return;
    Target target = take_target(self);
    nb::object element = field(self, "selected_element");
    nb::str line = target.relational ? concat({text("element = "), target.chosen})
                                     : concat({text("element = mobile."), text(kind_word(element)), text("("),
                                               literal(target.chosen), text(")")});
    record(self, line);
}

}  // namespace

void bind_element_actions(nb::class_<VisualRecorder>& cls) {
    def_action(cls, "action_tap", &simple_action<kTap>, "Taps the selected element and records the tap.");
    def_action(cls, "action_double_tap", &simple_action<kDoubleTap>,
           "Double-taps the selected element and records the double tap.");
    def_action(cls, "action_long_press", &simple_action<kLongPress>,
           "Long-presses the selected element (1000 ms) and records the long press.");
    def_action(cls, "action_clear_text", &simple_action<kClear>, "Empties the selected field and records the clear.");
    def_action(cls, "action_fill", &action_fill, "Asks for a text, types it into the selected element and records the fill.");
    def_action(cls, "action_wait_present", &simple_action<kWait>,
           "Waits (up to 30 s) until the selected element is present and records the wait.");
    def_action(cls, "action_get_element", &action_get_element,
           "Records a handle on the selected element (element = mobile.button(...)); nothing runs on the device.");
}

}  // namespace orvanta::recorder::actions
