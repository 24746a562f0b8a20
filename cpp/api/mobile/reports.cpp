// Inspection and diagnostic reports for people writing tests, printed with Python's print (so to the
// sys.stdout of the moment) after the queue has run. Both return the Mobile.
#include <array>
#include <utility>

#include "bindings.hpp"
#include "common/pytext.hpp"
#include "screen_text.hpp"

namespace orvanta::mobile {

using namespace nb::literals;

namespace {

template <typename... Args>
void print_line(const char* pattern, Args&&... args) {
    nb::object line = py::pyformat(pattern, std::forward<Args>(args)...);
    py::import("builtins").attr("print")(line);
}

// The type label of an element class: the first of these names that the class contains, else "ELEMENT".
// "RadioButton" comes before "Button", which it contains.
const char* type_label(nb::handle element_class) {
    static constexpr std::array<std::pair<const char*, const char*>, 7> labels{{
        {"EditText", "INPUT"}, {"RadioButton", "RADIO"}, {"Button", "BUTTON"}, {"TextView", "TEXT"},
        {"ImageView", "IMAGE"}, {"CheckBox", "CHECKBOX"}, {"Switch", "SWITCH"},
    }};
    for (const auto& [name, label] : labels) {
        if (py::contains(element_class, nb::str(name))) return label;
    }
    return "ELEMENT";
}

nb::object inspect(nb::handle_t<Mobile> self) {
    flush(self);
    nb::object elements = engine_of(self).attr("get_all_elements")();
    print_line("\n--- UI Inspector ---");
    print_line("💡 TIP: Refer to DOCS.md for POM and advanced interaction examples.");
    nb::object tuple_type = py::import("builtins").attr("tuple");
    std::size_t index = 0;
    for (nb::handle element : elements) {
        nb::object get = element.attr("get");
        nb::object element_class = get("class", "");
        nb::object bounds = get("bounds", "");
        // The engine's four bounds integers print as a tuple: (0, 63, 1080, 210).
        if (nb::isinstance<nb::list>(bounds)) bounds = tuple_type(bounds);
        nb::object short_class = element_class.attr("split")(".")[-1];
        print_line("[{}] {}: text='{}', desc='{}', id='{}', bounds='{}', class='{}'", index++,
                   type_label(element_class), get("text", ""), get("content-desc", ""), get("resource-id", ""),
                   bounds, short_class);
    }
    return nb::borrow(self);
}

nb::object diagnose(nb::handle_t<Mobile> self) {
    flush(self);
    nb::object info = self.attr("get_device_info")();
    nb::object app = self.attr("get_current_app")();
    nb::object stats = self.attr("get_performance")(app["package"]);
    print_line("\n--- Orvanta Diagnostic Report ---");
    print_line("DEVICE: {} {} (Android {})", info["manufacturer"], info["model"], info["os_version"]);
    print_line("SERIAL: {}", info["serial"]);
    print_line("SCREEN: {} ({})", info["resolution"], info["density"]);
    print_line("FOCUS:  {} / {}", app["package"], app["activity"]);
    print_line("STATS:  Memory: {} MB | CPU: {}", stats["memory_mb"], stats["cpu_percent"]);
    print_line("-----------------------------------");
    return nb::borrow(self);
}

}  // namespace

void bind_reports(Classes& classes) {
    classes.mobile
        .def("inspect", &inspect, "Prints every element of the screen with its type and locator attributes.",
        nb::sig("def inspect(self) -> Mobile"))
        .def("diagnose", &diagnose, "Prints the device, the app in the foreground and its memory and CPU use.",
        nb::sig("def diagnose(self) -> Mobile"));
}

}  // namespace orvanta::mobile
