// Checks, generated input values and value reads added to the recorded script, and the copy of one value of
// the selected element. Only the generated-value fill acts on the device (through the runner); the others
// record or copy and leave the selection in place.
#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/actions.hpp"

namespace orvanta::recorder::actions {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// The value of a combo box of the window, or `fallback` when the window has none.
nb::object combo_value(nb::handle self, const char* name, const char* fallback) {
    nb::object combo = nb::getattr(self, name, nb::none());
    if (combo.is_none()) return nb::str(fallback);
    return combo.attr("get")();
}

// The selected element's text, offered as the initial answer of the text prompts.
nb::object initial_text(nb::handle self) {
    if (!has_selection(self)) return nb::str("");
    return field(self, "selected_element").attr("get")("text", "");
}

// A non-empty answer of the prompt, else None.
nb::object ask_text(nb::handle self, const char* title, const char* prompt) {
    nb::object answer = ask_string(self, title, prompt, initial_text(self));
    return truthy(answer) ? answer : nb::none();
}

nb::str contains_line(nb::handle expected) {
    return concat({text("mobile.verify_contains_text("), literal(expected), text(")")});
}

// mobile.<call>("<locator>")
nb::str on_locator(const char* call, const Target& target) {
    return concat({text("mobile."), text(call), text("("), literal(target.chosen), text(")")});
}

// The element's attribute dictionary as the relational code finds it when the script runs (empty when the
// element is gone). The Mobile's presence, enabled and checked queries take locator strings, and they do
// not resolve the bounds locator of a handle that the code's navigation returns.
nb::str attributes_of(const Target& target) { return concat({target.chosen, text(".get_attributes()")}); }

// A check of the element: mobile.<call>("<locator>"), or the entry of its attribute dictionary for relational
// code.
nb::str check_of(const char* call, const char* entry, const Target& target) {
    if (!target.relational) return on_locator(call, target);
    return concat({attributes_of(target), text(".get(\""), text(entry), text("\")")});
}

void action_apply_assertion(nb::handle self) {
    std::string kind = py::str(combo_value(self, "combo_assertion", "Verify Contains Text"));
    if (kind == "Verify Contains Text") {
        nb::object expected = ask_text(self, "Assertion", "Text to verify:");
        if (!expected.is_none()) record(self, contains_line(expected));
        return;
    }
    if (kind == "Verify Exact Text") {
        nb::object expected = ask_text(self, "Assertion", "Exact text to verify:");
        if (expected.is_none() || !has_selection(self)) return;
        Target target = take_target(self);
        nb::str read = target.relational ? concat({target.chosen, text(".get_text()")}) : on_locator("get_text", target);
        record(self, concat({text("assert "), read, text(" == "), literal(expected)}));
        return;
    }
    if (!has_selection(self)) return;
    if (kind == "Verify Present") {
        Target target = take_target(self);
        record(self, target.relational ? concat({text("assert "), attributes_of(target)})
                                       : on_locator("verify_element_present", target));
    } else if (kind == "Verify Enabled") {
        record(self, concat({text("assert "), check_of("is_enabled", "enabled", take_target(self))}));
    } else if (kind == "Verify Checked") {
        record(self, concat({text("assert "), check_of("is_checked", "checked", take_target(self))}));
    }
}

void action_verify_contains_text(nb::handle self) {
    nb::object expected = ask_text(self, "Verify Text", "Enter text to assert:");
    if (!expected.is_none()) record(self, contains_line(expected));
}

// A new unseeded generator at every press, so each press gives a new value.
nb::object generated_value(const std::string& kind) {
    nb::object factory = py::import("orvanta").attr("DataFactory")();
    const char* method = kind == "Random Email"   ? "email"
                         : kind == "Random Phone" ? "phone"
                         : kind == "Person Name"  ? "full_name"
                         : kind == "Timestamp"    ? "timestamp_id"
                         : kind == "UUID"         ? "unique_id"
                                                  : nullptr;
    return method ? nb::object(nb::str(factory.attr(method)())) : nb::object(nb::str(""));
}

void copy_to_clipboard(nb::handle self, nb::handle value) {
    nb::object root = field(self, "root");
    root.attr("clipboard_clear")();
    root.attr("clipboard_append")(value);
}

void action_insert_fixture_maker(nb::handle self) {
    nb::object value = generated_value(py::str(combo_value(self, "combo_fixture_maker", "Random Email")));
    if (!has_selection(self)) {
        this_module.attr("messagebox").attr("showinfo")("Test Data Generator",
                                              concat({text("Generated: "), value, text("\n(Copied to Clipboard)")}),
                                              "parent"_a = field(self, "root"));
        copy_to_clipboard(self, value);
        return;
    }
    Target target = take_target(self, "EditText");
    nb::str quoted = literal(value);
    nb::str line = target.relational ? concat({target.chosen, text(".fill("), quoted, text(")")})
                                     : concat({text("mobile.fill("), literal(target.chosen), text(", "), quoted, text(")")});
    nb::object live = target.live;
    nb::object action = device_function(self, [live, value](nb::handle mobile) {
        mobile.attr("fill")(live, value).attr("execute")();
    });
    run_and_record(self, action, line);
}

// The variable a read is kept in: the attribute name with every character that cannot stand in a Python
// name made "_" (content-desc_val would not compile), then "_val".
nb::str variable_for(nb::handle attribute) {
    std::string name = py::str(attribute);
    for (char& c : name) {
        bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!word) c = '_';
    }
    if (!name.empty() && name[0] >= '0' && name[0] <= '9') name.insert(name.begin(), '_');
    return py::to_str(name + "_val");
}

void action_insert_attribute(nb::handle self) {
    if (!has_selection(self)) {
        this_module.attr("messagebox").attr("showwarning")("Warning", "Please select an element first.",
                                                 "parent"_a = field(self, "root"));
        return;
    }
    nb::object attribute = field(self, "var_attribute").attr("get")();
    Target target = take_target(self);
    nb::object handle = target.relational
                            ? nb::object(target.chosen)
                            : nb::object(concat({text("mobile."), text(kind_word(field(self, "selected_element"))),
                                                 text("("), literal(target.chosen), text(")")}));
    nb::str line = nb::str(attribute).equal(nb::str("text"))
                       ? concat({text("text_val = "), handle, text(".get_text()")})
                       : concat({variable_for(attribute), text(" = "), handle, text(".get_attributes().get("),
                                 literal(attribute), text(")")});
    record(self, line);
}

// The XPath proposal of the locator list ("XPath: " and a string literal), as the text it stands for.
nb::object listed_xpath(nb::handle self) {
    nb::object rows = field(self, "list_locators").attr("get")(0, "end");
    for (nb::handle row : rows) {
        nb::object value = nb::str(row);
        if (!truthy(value.attr("startswith")("XPath: "))) continue;
        nb::object quoted = value[nb::slice(nb::int_(7), nb::none(), nb::none())];
        nb::object result = nb::str("");
        ignore_ordinary([&] { result = nb::str(py::import("ast").attr("literal_eval")(quoted)); });
        return result;
    }
    return nb::str("");
}

void copy_locator_attr(nb::handle self, nb::handle attr_type) {
    if (!has_selection(self)) return;
    nb::object element = field(self, "selected_element");
    std::string kind = py::str(attr_type);
    nb::object value = kind == "id"       ? element.attr("get")("resource-id", "")
                       : kind == "text"   ? element.attr("get")("text", "")
                       : kind == "acc_id" ? element.attr("get")("content-desc", "")
                       : kind == "xpath"  ? listed_xpath(self)
                                          : nb::object(nb::str(""));
    if (!truthy(value)) return;
    copy_to_clipboard(self, value);
    this_module.attr("messagebox").attr("showinfo")(
        "Clipboard", concat({text("Copied "), nb::str(attr_type).attr("upper")(), text(": "), value}),
        "parent"_a = field(self, "root"));
}

}  // namespace

void bind_assertions(nb::class_<VisualRecorder>& cls) {
    def_action(cls, "action_apply_assertion", &action_apply_assertion,
               "Records the assertion chosen in the Assert box (text contained, exact text, present, enabled, "
               "checked).");
    def_action(cls, "action_verify_contains_text", &action_verify_contains_text,
               "Asks for a text and records a check that the screen contains it.");
    def_action(cls, "action_insert_fixture_maker", &action_insert_fixture_maker,
               "Generates the value chosen in the Data box and fills it into the selected element (recorded); with "
               "nothing selected it shows the value and copies it to the clipboard.");
    def_action(cls, "action_insert_attribute", &action_insert_attribute,
               "Records a read of the attribute chosen in the Attr box from the selected element.");
    cls.def("copy_locator_attr", &copy_locator_attr, "attr_type"_p,
            nb::sig("def copy_locator_attr(self, attr_type: str) -> None"),
            "Copies one value of the selected element to the clipboard: \"id\", \"text\", \"acc_id\" or \"xpath\".");
}

}  // namespace orvanta::recorder::actions
