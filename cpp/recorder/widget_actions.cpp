// Widgets that need more than a tap: a signature drawn on the selected element (or the whole screen), the
// checked state of a check box, switch or radio button turned over, a dropdown entry chosen by position or
// by text. Each is performed through the runner and recorded.
//
// The Mobile's signature and dropdown builders take a locator string. For relational code the recorded line
// hands them the locator of the element the code finds when the script runs (<code>.target); the live action
// uses the element's bounds, the locator that code finds.
#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/actions.hpp"

namespace orvanta::recorder::actions {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// The argument a builder gets in the recorded line: "<locator>", or <code>.target.
nb::str builder_argument(const Target& target) {
    return target.relational ? concat({target.chosen, text(".target")}) : literal(target.chosen);
}

void action_draw_sign(nb::handle self) {
    nb::object locator = nb::none();
    Target target;
    if (has_selection(self)) {
        target = take_target(self);
        if (truthy(target.chosen)) locator = target.live;
    }
    nb::str line;
    if (locator.is_none()) {
        // The builder keeps the target of its last on(): the whole-screen form clears it, so it draws on the
        // screen after an element signature too, live and when the script runs.
        line = text("mobile.signature.on(None).draw()");
    } else {
        line = concat({text("mobile.signature.on("), builder_argument(target), text(").draw()")});
    }
    nb::object action = device_function(self, [locator](nb::handle mobile) {
        mobile.attr("signature").attr("on")(locator).attr("draw")();
        mobile.attr("execute")();
    });
    run_and_record(self, action, line);
}

void action_set_checked(nb::handle self) {
    if (!has_selection(self)) return;
    Target target = take_target(self);
    nb::object element = field(self, "selected_element");
    bool checked = nb::str(element.attr("get")("checked", "false")).attr("lower")().equal(nb::str("true"));
    const char* word = checked ? "uncheck" : "check";
    bool radio = py::contains(nb::str(element.attr("get")("class", "")).attr("lower")(), nb::str("radio"));
    const char* kind = radio ? "radio" : "checkbox";
    nb::str line;
    if (target.relational) {
        // The toggle handles decide through the Mobile's checked query, which does not resolve the bounds
        // locator of a handle found by relational code: the line reads the state from the element itself.
        line = concat({text(checked ? "if " : "if not "), target.chosen, text(".get_attributes().get(\"checked\"): "),
                       target.chosen, text(".tap()")});
    } else {
        line = concat({text("mobile."), text(kind), text("("), literal(target.chosen), text(")."), text(word), text("()")});
    }
    nb::object live = target.live;
    nb::object action = device_function(self, [kind, word, live](nb::handle mobile) {
        mobile.attr(kind)(live).attr(word)();
        mobile.attr("execute")();
    });
    run_and_record(self, action, line);
}

// An optional sign and ASCII digits: the entry is a position. The line carries the integer's decimal form,
// so "07" or "+2" record index=7 or index=2, as the device function receives them.
bool is_index(nb::handle entry) {
    std::string value = py::str(entry);
    size_t start = !value.empty() && (value[0] == '+' || value[0] == '-') ? 1 : 0;
    if (start == value.size()) return false;
    for (size_t i = start; i < value.size(); ++i)
        if (value[i] < '0' || value[i] > '9') return false;
    return true;
}

void action_insert_dropdown(nb::handle self) {
    if (!has_selection(self)) return;
    Target target = take_target(self, "Spinner");
    nb::object entry = nb::str(field(self, "var_dropdown_option").attr("get")()).attr("strip")();
    if (!truthy(entry)) {
        this_module.attr("messagebox").attr("showwarning")("Empty Option", "Please enter/select a dropdown option or index first.",
                                                 "parent"_a = field(self, "root"));
        return;
    }
    bool by_index = is_index(entry);
    nb::object choice = by_index ? py::to_int(entry) : entry;
    nb::str selection = by_index ? concat({text("index="), nb::str(choice)}) : concat({text("option="), literal(choice)});
    nb::str line = concat({text("mobile.dropdown("), builder_argument(target), text(").select("), selection, text(")")});
    nb::object live = target.live;
    nb::object action = device_function(self, [live, by_index, choice](nb::handle mobile) {
        nb::object dropdown = mobile.attr("dropdown")(live);
        nb::object queued = by_index ? dropdown.attr("select")("index"_a = choice)
                                     : dropdown.attr("select")("option"_a = choice);
        queued.attr("execute")();
    });
    run_and_record(self, action, line);
}

}  // namespace

void bind_widget_actions(nb::class_<VisualRecorder>& cls) {
    def_action(cls, "action_draw_sign", &action_draw_sign,
               "Draws a signature on the selected element (on the screen when none is selected) and records it.");
    def_action(cls, "action_set_checked", &action_set_checked,
               "Turns the selected check box, switch or radio button over and records the check or uncheck.");
    def_action(cls, "action_insert_dropdown", &action_insert_dropdown,
               "Chooses the dropdown entry of the option box (a position or an option text) on the selected "
               "element and records the choice.");
}

}  // namespace orvanta::recorder::actions
