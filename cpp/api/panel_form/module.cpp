// orvanta.api.panel_form: PanelForm, the base class of screen objects, and WrongScreenError. A screen object
// checks that the device shows its screen (verify_on_screen) and hands every other call unchanged to the
// same-named operation of the Mobile it holds in `mobile`, read at each call.
#include "common/binding.hpp"
#include "common/pyclass.hpp"
#include "common/pytext.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;
using namespace orvanta::binding;

namespace {

// Holds no C++ data: every field lives in the instance dictionary that nb::dynamic_attr provides.
struct PanelForm {};

using Class = nb::class_<PanelForm>;

// Looked up on each call and never cached, so assigning a new `mobile` redirects every later
// operation.
nb::object mobile_of(nb::handle self) { return self.attr("mobile"); }

// The runtime class, so a subclass screen names itself in the WrongScreenError messages.
nb::object class_name(nb::handle self) { return self.type().attr("__name__"); }

// The empty C++ part is placement-constructed and the instance marked ready before set_field
// writes its attributes. A None mobile fails at the first button() call.
void construct(nb::pointer_and_handle<PanelForm> self, nb::object mobile) {
    new (self.p) PanelForm();
    nb::inst_mark_ready(self.h);
    set_field(self.h, "mobile", mobile);
    // Each shortcut is mobile.button(label), built once here. For example, `self.save` is
    // mobile.button("Save") and is not rebuilt when `mobile` is reassigned later.
    const char* buttons[][2] = {{"ok", "OK"}, {"cancel", "Cancel"}, {"save", "Save"}, {"yes", "Yes"}, {"no", "No"}};
    for (const auto& [field_name, text] : buttons) set_field(self.h, field_name, mobile.attr("button")(text));
}

// The class is fetched from the module at raise time because pyclass::make creates it during
// module init.
[[noreturn]] void wrong_screen(nb::handle message) {
    py::raise(py::import("orvanta.api.panel_form").attr("WrongScreenError")(message));
}

// Runs two independent checks, each skipped when its class attribute is falsy (None by default):
// first the identifier against current_screen_name, then the title through is_visible. It returns
// self for chaining.
nb::object verify_on_screen(nb::handle self) {
    nb::object identifier = self.attr("SCREEN_IDENTIFIER");
    if (truthy(identifier)) {
        nb::object current = mobile_of(self).attr("current_screen_name");
        // A substring test, not equality: the identifier "Login" passes when current_screen_name
        // is "com.app.LoginActivity".
        if (!py::contains(current, identifier)) {
            // The placeholders are filled in this order: class name, identifier, current screen
            // name.
            wrong_screen(py::to_str("Expected to be on screen '{}' (Activity: {}), but currently on '{}'")
                             .format(class_name(self), identifier, current));
        }
    }
    nb::object title = self.attr("SCREEN_TITLE");
    // is_visible is called with no timeout, so the Mobile's own default applies; its result is
    // judged by Python truth.
    if (truthy(title) && !truthy(mobile_of(self).attr("is_visible")(title))) {
        wrong_screen(py::to_str("Expected to be on screen '{}' with title/text '{}', but it was not visible on the screen.")
                         .format(class_name(self), title));
    }
    // A new reference to the same object, so calls can chain on the screen object.
    return nb::borrow(self);
}

// Maps every parameter type to nb::object, so the pack gives the lambda one nb::object per nb::arg
// passed in `params`.
template <typename>
using Object = nb::object;

// A pass-through: calls the Mobile's operation of the same name with the parameters by position and returns
// its result.
template <typename... Params>
void def_forward(Class& cls, const char* name, const char* signature, const Params&... params) {
    // `name` is a string literal and outlives the binding. swipe, for example, gets five values
    // and calls mobile.swipe(x1, y1, x2, y2, duration) by position.
    cls.def(name, [name](nb::handle self, Object<Params>... values) {
        return mobile_of(self).attr(name)(values...);
    }, params..., nb::sig(signature));
}

// A check: the target by position, the timeout by keyword.
void def_check(Class& cls, const char* name, const char* first, const char* signature) {
    // The default of 0 is set here and is always sent by keyword, so the Mobile's own timeout
    // default never applies through a screen object.
    cls.def(name, [name](nb::handle self, nb::object subject, nb::object timeout) {
        return mobile_of(self).attr(name)(subject, "timeout"_a = timeout);
    }, nb::arg(first).none(), "timeout"_p = 0, nb::sig(signature));
}

// Navigation that returns the screen object: the Mobile's result is dropped.
void def_navigation(Class& cls, const char* name, const char* mobile_operation, const char* signature) {
    // Calls the Mobile's operation with no arguments and discards its result, so navigation chains
    // stay on the screen object.
    cls.def(name, [mobile_operation](nb::handle self) {
        mobile_of(self).attr(mobile_operation)();
        return nb::borrow(self);
    }, nb::sig(signature));
}

}  // namespace

NB_MODULE(panel_form, m) {
    nb::module_ mobile = py::import("orvanta.api.mobile");
    // These are re-exported so that names in the bound signatures (Mobile, ElementAPI, ToggleAPI,
    // DropdownAPI) resolve from this module.
    for (const char* name : {"Mobile", "ElementAPI", "ToggleAPI", "DropdownAPI"}) m.attr(name) = mobile.attr(name);

    nb::dict error_body;
    error_body["__doc__"] = nb::str("Raised when an action is executed on the wrong mobile screen.");
    // Derives from Exception alone, so catch_ordinary treats it as an ordinary error; the module
    // name shapes how the class is reported.
    m.attr("WrongScreenError") = pyclass::make("WrongScreenError", nb::make_tuple(nb::handle(PyExc_Exception)),
                                               error_body, "orvanta.api.panel_form");

    // dynamic_attr supplies the instance __dict__ that construct and subclasses write fields into.
    Class cls(m, "PanelForm", nb::dynamic_attr(),
              "Standard Base Class for all Application Screens (Page/Screen Object Model).\n"
              "Combines strict screen validation with proxy methods and common UI shortcuts.");
    // None by default, so verify_on_screen checks nothing until a subclass sets these.
    cls.attr("SCREEN_IDENTIFIER") = nb::none();
    cls.attr("SCREEN_TITLE") = nb::none();

    // The parameter accepts None; construct then fails at the first button() call.
    cls.def("__init__", &construct, "mobile"_p, nb::sig("def __init__(self, mobile: Mobile) -> None"));
    cls.def("verify_on_screen", &verify_on_screen,
            "Ensures that the active OS screen matches the expected screen identifier and/or title.",
            nb::sig("def verify_on_screen(self) -> typing.Self"));
    // Forwarders return whatever the Mobile returns, not the screen object, so a chain after tap
    // continues on the Mobile.
    def_forward(cls, "tap", "def tap(self, target: str) -> Mobile", "target"_p);
    def_forward(cls, "fill", "def fill(self, target: str, text: str) -> Mobile", "target"_p, "text"_p);
    def_forward(cls, "visible", "def visible(self, target: str) -> Mobile", "target"_p);
    def_check(cls, "is_visible", "target", "def is_visible(self, target: str, timeout: float = 0) -> bool");
    def_check(cls, "is_enabled", "target", "def is_enabled(self, target: str, timeout: float = 0) -> bool");
    def_check(cls, "is_present", "target", "def is_present(self, target: str, timeout: float = 0) -> bool");
    def_check(cls, "is_gone", "target", "def is_gone(self, target: str, timeout: float = 0) -> bool");
    def_check(cls, "is_checked", "target", "def is_checked(self, target: str, timeout: float = 0) -> bool");
    // Same check shape; only the keyword name of the first parameter differs.
    def_check(cls, "has_text", "text", "def has_text(self, text: str, timeout: float = 0) -> bool");
    def_forward(cls, "clear", "def clear(self, target: str) -> Mobile", "target"_p);
    def_forward(cls, "clear_text", "def clear_text(self, target: str) -> Mobile", "target"_p);
    def_forward(cls, "double_tap", "def double_tap(self, target: str) -> Mobile", "target"_p);
    def_forward(cls, "double_click", "def double_click(self, target: str) -> Mobile", "target"_p);
    // The default of 1000 is passed to the Mobile explicitly, overriding whatever default it has.
    def_forward(cls, "long_press", "def long_press(self, target: str, duration: int = 1000) -> Mobile", "target"_p,
                "duration"_p = 1000);
    // The Python name differs from the Mobile operation it calls: go_back calls press_back, and
    // go_home calls press_home.
    def_navigation(cls, "go_back", "press_back", "def go_back(self) -> typing.Self");
    def_navigation(cls, "go_home", "press_home", "def go_home(self) -> typing.Self");
    def_forward(cls, "press_key", "def press_key(self, key: str | int) -> Mobile", "key"_p);
    def_forward(cls, "send_keys", "def send_keys(self, value: str) -> Mobile", "value"_p);
    def_forward(cls, "type", "def type(self, value: str) -> Mobile", "value"_p);
    def_forward(cls, "hide_keyboard", "def hide_keyboard(self) -> Mobile");
    def_forward(cls, "show_keyboard", "def show_keyboard(self) -> Mobile");
    def_forward(cls, "scroll_down", "def scroll_down(self) -> Mobile");
    def_forward(cls, "scroll_up", "def scroll_up(self) -> Mobile");
    def_forward(cls, "scroll_to_text", "def scroll_to_text(self, target: str, direction: str = 'down') -> Mobile",
                "target"_p, "direction"_p = "down");
    def_forward(cls, "scroll_to_element",
                "def scroll_to_element(self, target: str, direction: str = 'down') -> Mobile", "target"_p,
                "direction"_p = "down");
    def_forward(cls, "swipe", "def swipe(self, x1: int, y1: int, x2: int, y2: int, duration: int = 300) -> Mobile",
                "x1"_p, "y1"_p, "x2"_p, "y2"_p, "duration"_p = 300);
    def_forward(cls, "swipe_left", "def swipe_left(self) -> Mobile");
    def_forward(cls, "swipe_right", "def swipe_right(self) -> Mobile");
    def_forward(cls, "pinch", "def pinch(self) -> Mobile");
    def_forward(cls, "zoom", "def zoom(self) -> Mobile");
    def_forward(cls, "drag_and_drop", "def drag_and_drop(self, source: str, target: str) -> Mobile", "source"_p,
                "target"_p);
    def_forward(cls, "flick", "def flick(self, x1: int, y1: int, x2: int, y2: int) -> Mobile", "x1"_p, "y1"_p,
                "x2"_p, "y2"_p);
    def_forward(cls, "open_notifications", "def open_notifications(self) -> Mobile");
    def_forward(cls, "open_quick_settings", "def open_quick_settings(self) -> Mobile");
    def_forward(cls, "open_widgets", "def open_widgets(self) -> Mobile");
    // A screen-load wait: the Mobile's page-ready wait (the UI stops changing) with this timeout, queued.
    cls.def("wait_for_load", [](nb::handle self, nb::object timeout) {
        // The timeout goes by position. This returns self, whereas the forwarded
        // wait_for_page_ready below returns the Mobile's result.
        mobile_of(self).attr("wait_for_page_ready")(timeout);
        return nb::borrow(self);
    }, "timeout"_p = 30, nb::sig("def wait_for_load(self, timeout: float = 30) -> typing.Self"));
    def_forward(cls, "wait_for_page_ready", "def wait_for_page_ready(self, timeout: float = 30) -> Mobile",
                "timeout"_p = 30);
    def_forward(cls, "wait_until_visible", "def wait_until_visible(self, target: str, timeout: float = 30) -> Mobile", "target"_p,
                "timeout"_p = 30);
    def_forward(cls, "wait_until_clickable", "def wait_until_clickable(self, target: str, timeout: float = 30) -> Mobile", "target"_p,
                "timeout"_p = 30);
    def_forward(cls, "wait_until_gone", "def wait_until_gone(self, target: str, timeout: float = 30) -> Mobile", "target"_p,
                "timeout"_p = 30);
    cls.def("verify_page_header", [](nb::handle self, nb::object expected_text) {
        // has_text is called without a timeout, so the Mobile's default applies.
        if (!truthy(mobile_of(self).attr("has_text")(expected_text))) {
            // Raises AssertionError rather than WrongScreenError, with the expected text in the
            // message.
            py::raise(nb::handle(PyExc_AssertionError)(py::to_str("Page header text '{}' not found.").format(expected_text)));
        }
        return nb::borrow(self);
    }, "expected_text"_p, nb::sig("def verify_page_header(self, expected_text: str) -> typing.Self"));
    def_forward(cls, "verify_text", "def verify_text(self, text: str) -> Mobile", "text"_p);
    def_forward(cls, "verify_contains_text", "def verify_contains_text(self, text: str) -> Mobile", "text"_p);
    def_forward(cls, "verify_element_present", "def verify_element_present(self, target: str) -> Mobile",
                "target"_p);
    def_forward(cls, "verify_element_not_present", "def verify_element_not_present(self, target: str) -> Mobile",
                "target"_p);
    // A None name is passed on as is.
    def_forward(cls, "screenshot", "def screenshot(self, name: str | None = None) -> Mobile",
                "name"_p = nb::none());
    def_forward(cls, "take_screenshot", "def take_screenshot(self, name: str | None = None) -> Mobile",
                "name"_p = nb::none());
    // The default threshold of 0.8 is passed to the Mobile explicitly.
    def_forward(cls, "find_by_image_click",
                "def find_by_image_click(self, template_path: str, threshold: float = 0.8) -> Mobile",
                "template_path"_p, "threshold"_p = 0.8);
    def_forward(cls, "capture_photo", "def capture_photo(self) -> Mobile");
    // Element wrappers come from the Mobile unchanged; the shortcut fields from construct are
    // built the same way.
    def_forward(cls, "button", "def button(self, name: str) -> ElementAPI", "name"_p);
    def_forward(cls, "input", "def input(self, name: str) -> ElementAPI", "name"_p);
    def_forward(cls, "checkbox", "def checkbox(self, name: str) -> ToggleAPI", "name"_p);
    def_forward(cls, "dropdown", "def dropdown(self, name: str) -> DropdownAPI", "name"_p);
    def_forward(cls, "inspect", "def inspect(self) -> Mobile");
}
