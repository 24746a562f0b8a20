// orvanta.form_shell: base classes of the page classes that test authors write. FormShell holds a
// WebDriver-style driver with its Waiter and Actions; BaseWindow gives a Mobile's common dialog buttons.
// Waiter and Actions are read from this module when a FormShell is built, so tests can replace them.
#include "common/binding.hpp"
#include "common/pytext.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;
using namespace orvanta::binding;

namespace {

struct FormShell {};
struct BaseWindow {};

inline constexpr py::Module this_module{"orvanta.form_shell"};

void construct_shell(nb::pointer_and_handle<FormShell> self, nb::object driver, nb::object waiter,
                     nb::object actions) {
    new (self.p) FormShell();
    nb::inst_mark_ready(self.h);
    set_field(self.h, "_driver", driver);
    // A waiter or Actions object that tests false counts as not given.
    set_field(self.h, "_waiter", truthy(waiter) ? waiter : this_module.attr("Waiter")(driver));
    set_field(self.h, "_actions", truthy(actions) ? actions : this_module.attr("Actions")(driver, self.h.attr("_waiter")));
}

void construct_window(nb::pointer_and_handle<BaseWindow> self, nb::object mobile) {
    new (self.p) BaseWindow();
    nb::inst_mark_ready(self.h);
    set_field(self.h, "mobile", mobile);
}

// A read-only property that answers a new handle on `text` from the window's Mobile at every read.
void def_button(nb::class_<BaseWindow>& cls, const char* property, const char* text, const char* signature) {
    cls.def_prop_ro(property, [text](nb::handle self) { return self.attr("mobile").attr("button")(text); },
                    nb::for_getter(nb::sig(signature)));
}

}  // namespace

NB_MODULE(form_shell, m) {
    m.doc() = "Base Page Object class for Orvanta UI pages.";
    m.attr("Actions") = py::import("orvanta.actions").attr("Actions");
    m.attr("Waiter") = py::import("orvanta.waits").attr("Waiter");

    nb::class_<FormShell>(m, "FormShell", nb::dynamic_attr(), "Base Page Object class.")
        .def("__init__", &construct_shell, "driver"_p, "waiter"_p = nb::none(), "actions"_p = nb::none(),
             nb::sig("def __init__(self, driver: typing.Any, waiter: Waiter | None = None, "
                     "actions: Actions | None = None) -> None"))
        .def_prop_ro("driver", [](nb::handle self) { return self.attr("_driver"); },
                     nb::for_getter(nb::sig("def driver(self) -> typing.Any")))
        .def_prop_ro("waiter", [](nb::handle self) { return self.attr("_waiter"); },
                     nb::for_getter(nb::sig("def waiter(self) -> Waiter")))
        .def_prop_ro("actions", [](nb::handle self) { return self.attr("_actions"); },
                     nb::for_getter(nb::sig("def actions(self) -> Actions")))
        .def("is_loaded", [](nb::handle) { return true; }, "Override in page subclasses to assert page readiness.",
             nb::sig("def is_loaded(self) -> bool"));

    nb::class_<BaseWindow> window(m, "BaseWindow", nb::dynamic_attr(),
                                  "Base Window class providing common system buttons and controls (OK, Cancel, Save, Back).");
    window.def("__init__", &construct_window, "mobile"_p, nb::sig("def __init__(self, mobile: orvanta.api.mobile.Mobile) -> None"));
    def_button(window, "ok_button", "OK", "def ok_button(self) -> orvanta.api.mobile.ElementAPI");
    def_button(window, "cancel_button", "Cancel", "def cancel_button(self) -> orvanta.api.mobile.ElementAPI");
    def_button(window, "save_button", "Save", "def save_button(self) -> orvanta.api.mobile.ElementAPI");
    def_button(window, "back_button", "Back", "def back_button(self) -> orvanta.api.mobile.ElementAPI");
    window.def("go_back", [](nb::handle self) {
        self.attr("mobile").attr("press_back")();
        return nb::borrow(self);
    }, nb::sig("def go_back(self) -> BaseWindow"));
}
