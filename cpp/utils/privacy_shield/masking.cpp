// Masking of registered entry fields: their `show` option becomes "*" and is restored from the value saved
// at the first masking.
#include "common/binding.hpp"
#include "utils/privacy_shield/shield.hpp"

namespace orvanta::privacy {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// Subclasses of tkinter.Entry count. A -1 from the check is raised as the pending Python error.
bool is_entry(nb::handle widget, nb::handle entry_class) {
    int result = PyObject_IsInstance(widget.ptr(), entry_class.ptr());
    if (result < 0) throw nb::python_error();
    return result != 0;
}

}  // namespace

// Compared by identity, so registering the same widget twice keeps a single entry.
void register_sensitive_widget(nb::handle self, nb::handle widget) {
    nb::object registered = field(self, "_registered_sensitive_widgets");
    for (nb::handle known : registered)
        if (known.is(widget)) return;
    registered.attr("append")(widget);
}

// The original show value is saved only the first time. With show "", a first mask saves "" and
// sets "*", and a second mask does not overwrite the saved "".
void mask_sensitive_widgets(nb::handle self) {
    nb::object entry_class = tkinter().attr("Entry");
    nb::object saved = field(self, "_saved_show_chars");
    // Iterates over a copy, so registrations made during the loop wait for the next call.
    for (nb::handle widget : nb::list(field(self, "_registered_sensitive_widgets"))) {
        if (!is_entry(widget, entry_class)) continue;
        if (!truthy(saved.attr("__contains__")(widget))) saved[widget] = widget.attr("cget")("show");
        widget.attr("configure")("show"_a = "*");
    }
    log("info", "Sensitive fields masked.");
}

// Widgets never masked have no saved value and are left as they are. Saved values are kept after
// restoring, so later masks reuse them.
void unmask_sensitive_widgets(nb::handle self) {
    nb::object entry_class = tkinter().attr("Entry");
    nb::object saved = field(self, "_saved_show_chars");
    for (nb::handle widget : nb::list(field(self, "_registered_sensitive_widgets"))) {
        if (!is_entry(widget, entry_class) || !truthy(saved.attr("__contains__")(widget))) continue;
        widget.attr("configure")("show"_a = saved[widget]);
    }
    log("info", "Sensitive fields unmasked.");
}

}  // namespace orvanta::privacy
