// ElementAPI, the fluent handle on one element named by a locator, and the factories element, button and
// input of Mobile. Actions forward to the Mobile method of the same name with the handle's target (tap and
// fill queue their record directly) and return the Mobile; navigation asks the device engine for related
// nodes, retrying on fresh dumps, and returns new handles on their "bounds=" locators.
#include <new>

#include "bindings.hpp"
#include "common/pytext.hpp"

namespace orvanta::mobile {

using namespace nb::literals;

namespace {

using Handle = nb::handle_t<ElementAPI>;

nb::object mobile_of(nb::handle self) { return self.attr("_mobile"); }

nb::object new_handle(nb::handle self, nb::handle locator) {
    return nb::type<ElementAPI>()(locator, self.attr("_context"), self.attr("_mobile"));
}

// Forwards to the Mobile method `method` with the target (extra: help text).
template <typename... Extra>
void def_forward(nb::class_<ElementAPI>& cls, const char* method, const Extra&... extra) {
    cls.def(method, [method](Handle self) { return mobile_of(self).attr(method)(self.attr("target")); }, extra...);
}

// Forwards with the target and the handle method's one parameter, both by position (extra: the parameter,
// the signature).
template <typename... Extra>
void def_forward_with(nb::class_<ElementAPI>& cls, const char* method, const Extra&... extra) {
    cls.def(method, [method](Handle self, nb::object value) {
        return mobile_of(self).attr(method)(self.attr("target"), value);
    }, extra...);
}

// The four checks pass their timeout by keyword.
void def_check(nb::class_<ElementAPI>& cls, const char* method) {
    cls.def(method, [method](Handle self, nb::object timeout) {
        return mobile_of(self).attr(method)(self.attr("target"), "timeout"_a = timeout);
    }, "timeout"_p = 0, nb::sig(signature(method, "(self, timeout: float = 0) -> bool").c_str()));
}

void def_relational(nb::class_<ElementAPI>& cls, const char* relation) {
    cls.def(relation, [relation](Handle self, nb::object anchor) {
        return nb::type<RelationalAPI>()(anchor, relation, self.attr("_context"), self.attr("_mobile"));
    }, "anchor"_p, nb::sig(signature(relation, "(self, anchor: str) -> RelationalAPI").c_str()));
}

// Tree navigation: one flush, then the engine's `operation` on the target (and `args`) until it answers
// something non-empty or the timeout has passed; between lookups a 0.5 s pause and a stale dump cache, so
// each retry reads a fresh dump. Returns the last answer.
template <typename... Args>
nb::object navigate(Handle self, nb::handle timeout, const char* operation, const Args&... args) {
    nb::object mobile = mobile_of(self);
    nb::object target = self.attr("target");
    flush(mobile);
    nb::object answer;
    poll(timeout, [&] {
        answer = engine_of(mobile).attr(operation)(target, args...);
        return truthy(answer);
    }, [&] { engine_of(mobile).attr("invalidate_hierarchy_cache")(); });
    return answer;
}

// A handle on the locator found, else ValueError with `message`.
nb::object one_handle(Handle self, nb::handle locator, nb::handle message) {
    if (truthy(locator)) return new_handle(self, locator);
    py::raise(nb::handle(PyExc_ValueError)(message));
}

// `child` and `sibling`: the related node at `index`, ValueError naming `what` when none is found in time.
void def_indexed_navigation(nb::class_<ElementAPI>& cls, const char* method, const char* operation,
                            const char* what, const char* doc) {
    cls.def(method, [operation, what](Handle self, nb::object index, nb::object timeout) {
        nb::object locator = navigate(self, timeout, operation, index);
        return one_handle(self, locator, py::to_str("Could not find {} at index {} for element: {}")
                                             .format(what, index, self.attr("target")));
    }, "index"_p = 0, "timeout"_p = 10, doc,
       nb::sig(signature(method, "(self, index: int = 0, timeout: float = 10) -> ElementAPI").c_str()));
}

// `children` and `siblings`: a new list of handles, empty when none are found in time.
void def_list_navigation(nb::class_<ElementAPI>& cls, const char* method, const char* operation, const char* doc) {
    cls.def(method, [operation](Handle self, nb::object timeout) {
        nb::list result;
        nb::object locators = navigate(self, timeout, operation);
        if (truthy(locators)) {
            for (nb::handle locator : locators) result.append(new_handle(self, locator));
        }
        return result;
    }, "timeout"_p = 10, doc, nb::sig(signature(method, "(self, timeout: float = 10) -> list[ElementAPI]").c_str()));
}

}  // namespace

void bind_element_api(Classes& classes) {
    auto& cls = classes.element;
    cls.def("__init__", [](nb::pointer_and_handle<ElementAPI> self, nb::object target, nb::object context,
                           nb::object mobile) {
        new (self.p) ElementAPI();
        nb::inst_mark_ready(self.h);
        set_field(self.h, "target", target);
        set_field(self.h, "_context", context);
        set_field(self.h, "_mobile", mobile);
    }, "target"_p, "context"_p, "mobile"_p,
        nb::sig("def __init__(self, target: str, context: orvanta.runtime.queue.FlowContext, mobile: Mobile) -> None"));

    cls.def("tap", [](Handle self) {
        enqueue(self.attr("_context"), "TapCommand", self.attr("target"));
        return mobile_of(self);
    }, "Taps the element.",
        nb::sig("def tap(self) -> Mobile"));
    cls.def("click", [](Handle self) { return self.attr("tap")(); }, "Alias for tap().",
        nb::sig("def click(self) -> Mobile"));
    cls.def("fill", [](Handle self, nb::object value) {
        enqueue(self.attr("_context"), "FillCommand", self.attr("target"), value);
        return mobile_of(self);
    }, "value"_p, "Types the value into the element.",
        nb::sig("def fill(self, value: str) -> Mobile"));
    def_forward(cls, "double_tap", "Double-taps the element.",
        nb::sig("def double_tap(self) -> Mobile"));
    def_forward(cls, "double_click", "Double-taps the element.",
        nb::sig("def double_click(self) -> Mobile"));
    def_forward_with(cls, "long_press", "duration"_p = 1000,
        nb::sig("def long_press(self, duration: int = 1000) -> Mobile"));
    def_forward(cls, "clear", "Empties the element.",
        nb::sig("def clear(self) -> Mobile"));
    def_forward(cls, "clear_text", "Empties the element.",
        nb::sig("def clear_text(self) -> Mobile"));
    def_forward(cls, "visible",
        nb::sig("def visible(self) -> Mobile"));
    def_check(cls, "is_visible");
    def_forward(cls, "enabled", "Whether the element is enabled, from one reading.",
        nb::sig("def enabled(self) -> bool"));
    def_check(cls, "is_enabled");
    def_check(cls, "is_present");
    def_check(cls, "is_gone");
    def_forward_with(cls, "wait_for_element", "timeout"_p = 30,
        nb::sig("def wait_for_element(self, timeout: float = 30) -> Mobile"));
    def_forward_with(cls, "wait_until_visible", "timeout"_p = 30,
        nb::sig("def wait_until_visible(self, timeout: float = 30) -> Mobile"));
    def_forward_with(cls, "wait_until_clickable", "timeout"_p = 30,
        nb::sig("def wait_until_clickable(self, timeout: float = 30) -> Mobile"));
    def_forward_with(cls, "wait_until_gone", "timeout"_p = 30,
        nb::sig("def wait_until_gone(self, timeout: float = 30) -> Mobile"));
    def_forward_with(cls, "capture_element_screenshot", "name"_p = nb::none(),
        nb::sig("def capture_element_screenshot(self, name: str | None = None) -> Mobile"));
    def_forward_with(cls, "scroll_to_element", "direction"_p = "down",
        nb::sig("def scroll_to_element(self, direction: str = 'down') -> Mobile"));
    def_relational(cls, "below");
    def_relational(cls, "above");
    def_relational(cls, "left_of");
    def_relational(cls, "right_of");

    cls.def("get_attributes", [](Handle self) {
        nb::object mobile = mobile_of(self);
        flush(mobile);
        return engine_of(mobile).attr("get_element_attributes")(self.attr("target"));
    }, "Returns the attributes of the element, including visual details (color, coordinates).",
        nb::sig("def get_attributes(self) -> dict[str, typing.Any]"));
    cls.def("get_attribute", [](Handle self, nb::object attribute_name) {
        return self.attr("get_attributes")().attr("get")(attribute_name);
    }, "attribute_name"_p,
       "Retrieves a specific attribute of this element (e.g. 'class', 'content-desc', 'resource-id').",
        // The entry keeps the element dictionary's type: "bounds" a list, "clickable" a bool, "class" a str.
        nb::sig("def get_attribute(self, attribute_name: str) -> typing.Any"));
    def_forward(cls, "get_all_text", "Retrieves the text content of this element and all of its descendants.",
        nb::sig("def get_all_text(self) -> str"));
    cls.def("get_text", [](Handle self) {
        nb::object mobile = mobile_of(self);
        flush(mobile);
        return mobile.attr("get_text")(self.attr("target"));
    }, "Retrieves the text content of this element.",
        nb::sig("def get_text(self) -> str | None"));

    cls.def("parent", [](Handle self, nb::object timeout) {
        nb::object locator = navigate(self, timeout, "get_parent_locator");
        return one_handle(self, locator,
                          py::to_str("Could not find parent for element: {}").format(self.attr("target")));
    }, "timeout"_p = 10, "Returns the parent element of the current element.",
        nb::sig("def parent(self, timeout: float = 10) -> ElementAPI"));
    def_indexed_navigation(cls, "child", "get_child_locator", "child",
        "Returns the child element at the specified index, waiting up to timeout seconds if list is loading.");
    def_list_navigation(cls, "children", "get_children_locators",
        "Returns a list of all child elements, waiting up to timeout seconds if list is loading.");
    def_indexed_navigation(cls, "sibling", "get_sibling_locator", "sibling",
        "Returns the sibling element (parent's child) at the specified index.");
    def_list_navigation(cls, "siblings", "get_siblings_locators",
        "Returns a list of all sibling elements (all parent's children).");

    for (const char* factory : {"element", "button", "input"}) {
        classes.mobile.def(factory, [](nb::handle_t<Mobile> self, nb::object name) {
            return nb::type<ElementAPI>()(name, context_of(self), self);
        }, "name"_p, "Returns a handle on the element that the locator names.",
           nb::sig(signature(factory, "(self, name: str) -> ElementAPI").c_str()));
    }
}

}  // namespace orvanta::mobile
