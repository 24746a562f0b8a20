// Fluent builders bound to a Mobile's queue: elements relative to an anchor, dropdowns and toggles, and the
// factories of Mobile that make them. Actions queue one record built from the builder's fields at the time
// of the call and return the Mobile; the two reads run the queue first and then ask the device engine.
#include <new>

#include "bindings.hpp"

namespace orvanta::mobile {

using namespace nb::literals;

namespace {

// Stores the fields shared by DropdownAPI and ToggleAPI.
template <typename T>
void init_target_builder(nb::pointer_and_handle<T> self, nb::object target, nb::object context, nb::object mobile) {
    // Placement new builds the C++ object in storage that nanobind has already allocated for the
    // instance. inst_mark_ready then marks the instance as constructed before set_field writes
    // attributes on its handle.
    new (self.p) T();
    nb::inst_mark_ready(self.h);
    set_field(self.h, "target", target);
    set_field(self.h, "_context", context);
    set_field(self.h, "_mobile", mobile);
}

// The relation string serves as both the method name and the relation value stored in the builder.
// It is captured as a pointer, which stays valid because every caller passes a string literal. For
// example, mobile.below("Email") builds RelationalAPI("Email", "below", context, mobile).
void def_relational_factory(nb::class_<Mobile>& cls, const char* relation) {
    cls.def(relation, [relation](nb::handle_t<Mobile> self, nb::object anchor) {
        // Calling the bound Python type runs the __init__ registered in bind_builders. The
        // positional order here must match that __init__: anchor, relation, context, mobile.
        return nb::type<RelationalAPI>()(anchor, relation, context_of(self), self);
    }, "anchor"_p, nb::sig(signature(relation, "(self, anchor: str) -> RelationalAPI").c_str()));
}

// The builder name is used only to finish the signature text, for example producing "-> ToggleAPI"
// for checkbox.
template <typename T>
void def_target_factory(nb::class_<Mobile>& cls, const char* method, const char* builder) {
    cls.def(method, [](nb::handle_t<Mobile> self, nb::object name) {
        // The arguments name, context and mobile line up with init_target_builder's target,
        // context and mobile.
        return nb::type<T>()(name, context_of(self), self);
    }, "name"_p, nb::sig((signature(method, "(self, name: str) -> ") + builder).c_str()));
}

// Queues a RelationalCommand from the builder's four fields, the action and any further keyword arguments.
template <typename... Extra>
nb::object queue_relational(nb::handle self, const char* action, Extra&&... extra) {
    // The builder's fields are read at the moment of the action, so any text(), type() or input()
    // calls made earlier are included. For example, below("Email").input().fill("x") queues
    // anchor="Email", relation="below", target_text=None, target_type="EditText", action="fill",
    // value="x".
    enqueue(self.attr("_context"), "RelationalCommand", "anchor"_a = self.attr("anchor"),
            "relation"_a = self.attr("relation"), "target_text"_a = self.attr("target_text"),
            "target_type"_a = self.attr("target_type"), "action"_a = action, std::forward<Extra>(extra)...);
    // Returning the stored Mobile rather than the builder means the chain goes on with Mobile
    // methods after the action.
    return self.attr("_mobile");
}

}  // namespace

void bind_builders(Classes& classes) {
    classes.relational
        .def("__init__", [](nb::pointer_and_handle<RelationalAPI> self, nb::object anchor, nb::object relation,
                            nb::object context, nb::object mobile) {
            // This follows the same construct-then-mark-ready order as init_target_builder, before
            // any fields are set.
            new (self.p) RelationalAPI();
            nb::inst_mark_ready(self.h);
            set_field(self.h, "anchor", anchor);
            set_field(self.h, "relation", relation);
            // Both narrowing fields start as None, so a builder that is never narrowed sends None
            // for each of them.
            set_field(self.h, "target_text", nb::none());
            set_field(self.h, "target_type", nb::none());
            set_field(self.h, "_context", context);
            set_field(self.h, "_mobile", mobile);
        }, "anchor"_p, "relation"_p, "context"_p, "mobile"_p,
        nb::sig("def __init__(self, anchor: str, relation: str, context: orvanta.runtime.queue.FlowContext, mobile: Mobile) -> None"))
        .def("text", [](nb::handle_t<RelationalAPI> self, nb::object text) -> nb::object {
            // text, type and input each overwrite one field and return the builder. If a field is
            // set twice, the last value wins; input() replaces any earlier type().
            set_field(self, "target_text", text);
            return nb::borrow(self);
        }, "text"_p, "Narrows the target to the element with this text.",
        nb::sig("def text(self, text: str) -> RelationalAPI"))
        .def("type", [](nb::handle_t<RelationalAPI> self, nb::object type_name) -> nb::object {
            set_field(self, "target_type", type_name);
            return nb::borrow(self);
        }, "type_name"_p, "Narrows the target to elements of this class.",
        nb::sig("def type(self, type_name: str) -> RelationalAPI"))
        .def("input", [](nb::handle_t<RelationalAPI> self) -> nb::object {
            set_field(self, "target_type", nb::str("EditText"));
            return nb::borrow(self);
        }, "Narrows the target to input fields (EditText).",
        nb::sig("def input(self) -> RelationalAPI"))
        .def("tap", [](nb::handle_t<RelationalAPI> self) { return queue_relational(self, "tap"); },
             "Taps the element found relative to the anchor.",
        nb::sig("def tap(self) -> Mobile"))
        .def("fill", [](nb::handle_t<RelationalAPI> self, nb::object value) {
            return queue_relational(self, "fill", "value"_a = value);
        }, "value"_p, "Types the value into the element found relative to the anchor.",
        nb::sig("def fill(self, value: str) -> Mobile"))
        .def("get_text", [](nb::handle_t<RelationalAPI> self) -> nb::object {
            // The Mobile is taken from the builder, so the flush and the engine read act on the
            // Mobile that made this builder.
            nb::object mobile = self.attr("_mobile");
            flush(mobile);
            // The engine's keyword for the anchor is anchor_text, not anchor; the other three keep
            // the builder's field names.
            nb::object data = engine_of(mobile).attr("find_relative_element_data")(
                "anchor_text"_a = self.attr("anchor"), "relation"_a = self.attr("relation"),
                "target_type"_a = self.attr("target_type"), "target_text"_a = self.attr("target_text"));
            // A falsy result, such as None or an empty mapping, gives None.
            if (!truthy(data)) return nb::none();
            nb::object text = data.attr("get")("text");
            // An empty text string is falsy, so the code falls back to content-desc. For example,
            // {"text": "", "content-desc": "Send"} returns "Send".
            if (truthy(text)) return text;
            return data.attr("get")("content-desc");
        }, "Runs the queue, then reads the text (or else the description) of the element.",
        nb::sig("def get_text(self) -> str | None"));

    classes.dropdown
        .def("__init__", &init_target_builder<DropdownAPI>, "target"_p, "context"_p, "mobile"_p,
        nb::sig("def __init__(self, target: str, context: orvanta.runtime.queue.FlowContext, mobile: Mobile) -> None"))
        .def("select", [](nb::handle_t<DropdownAPI> self, nb::object option, nb::object index) {
            // The target goes in positionally and option and index as keywords. Both default to
            // None and are forwarded whether set or not.
            enqueue(self.attr("_context"), "SelectCommand", self.attr("target"), "option"_a = option,
                    "index"_a = index);
            return self.attr("_mobile");
        }, "option"_p = nb::none(), "index"_p = nb::none(), "Selects an option by its text or by its index.",
        nb::sig("def select(self, option: str | None = None, index: int | None = None) -> Mobile"));

    classes.toggle
        .def("__init__", &init_target_builder<ToggleAPI>, "target"_p, "context"_p, "mobile"_p,
        nb::sig("def __init__(self, target: str, context: orvanta.runtime.queue.FlowContext, mobile: Mobile) -> None"))
        .def("check", [](nb::handle_t<ToggleAPI> self) {
            // check and uncheck queue the same command type and differ only in the final true or
            // false.
            enqueue(self.attr("_context"), "SetCheckedCommand", self.attr("target"), true);
            return self.attr("_mobile");
        }, "Sets the control to checked.",
        nb::sig("def check(self) -> Mobile"))
        .def("uncheck", [](nb::handle_t<ToggleAPI> self) {
            enqueue(self.attr("_context"), "SetCheckedCommand", self.attr("target"), false);
            return self.attr("_mobile");
        }, "Sets the control to unchecked.",
        nb::sig("def uncheck(self) -> Mobile"))
        .def("tap", [](nb::handle_t<ToggleAPI> self) {
            enqueue(self.attr("_context"), "TapCommand", self.attr("target"));
            return self.attr("_mobile");
        }, "Taps the control.",
        nb::sig("def tap(self) -> Mobile"))
        .def("is_checked", [](nb::handle_t<ToggleAPI> self, nb::object timeout) {
            // Each attempt reads _mobile again, runs its queue, and asks the engine for the
            // checked state of the stored target.
            return poll(timeout, [&] {
                nb::object mobile = self.attr("_mobile");
                flush(mobile);
                return truthy(engine_of(mobile).attr("is_checked")(self.attr("target")));
            });
        }, "timeout"_p = 0, "Runs the queue and reads the checked state, polling up to timeout seconds.",
        nb::sig("def is_checked(self, timeout: float = 0) -> bool"));

    auto& cls = classes.mobile;
    def_relational_factory(cls, "below");
    def_relational_factory(cls, "above");
    def_relational_factory(cls, "left_of");
    def_relational_factory(cls, "right_of");
    // Check boxes and radio buttons share the ToggleAPI builder, so both have the same methods.
    def_target_factory<ToggleAPI>(cls, "checkbox", "ToggleAPI");
    def_target_factory<ToggleAPI>(cls, "radio", "ToggleAPI");
    def_target_factory<DropdownAPI>(cls, "dropdown", "DropdownAPI");
}

}  // namespace orvanta::mobile
