// Text input, keys and form controls of ADBRuntime.
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

void remember_lookup(Self self, nb::handle point) {
    self.p->last_lookup.reset();
    if (point.is_none()) return;
    try {
        ADBRuntime::Point p;
        if (nb::try_cast(point[0], p.x) && nb::try_cast(point[1], p.y)) self.p->last_lookup = p;
    } catch (const nb::python_error&) {
        // Not a pair: nothing to remember.
    }
}

void bind_input(RuntimeClass& cls) {
    using namespace nb::literals;
    cls.def("select_option", [](Self, nb::object, nb::object, nb::object) -> nb::object { not_implemented("select_option"); },
            "target_text"_a.none(), "option_text"_a.none() = nb::none(), "index"_a.none() = nb::none());
    cls.def("set_checked", [](Self, nb::object, nb::object) -> nb::object { not_implemented("set_checked"); },
            "target_text"_a.none(), "should_be_checked"_a.none());
    cls.def("clear_text", [](Self, nb::object) -> nb::object { not_implemented("clear_text"); },
            "target_text"_a.none() = nb::none());
    cls.def("type_text", [](Self, nb::object) -> nb::object { not_implemented("type_text"); },
            "text"_a.none());
    cls.def("hide_keyboard", [](Self) -> nb::object { not_implemented("hide_keyboard"); });
    cls.def("show_keyboard", [](Self) -> nb::object { not_implemented("show_keyboard"); });
    cls.def("press_back", [](Self) -> nb::object { not_implemented("press_back"); });
    cls.def("press_home", [](Self) -> nb::object { not_implemented("press_home"); });
    cls.def("press_key", [](Self, nb::object) -> nb::object { not_implemented("press_key"); },
            "key_code"_a.none());
}

}  // namespace orvanta::device_runner
