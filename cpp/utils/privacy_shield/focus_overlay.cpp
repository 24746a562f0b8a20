// macOS focus-loss overlay: while the application has lost the input focus, an opaque label covers the root.
#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "utils/privacy_shield/shield.hpp"

namespace orvanta::privacy {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

constexpr const char* kFocusSequences[] = {"<FocusOut>", "<FocusIn>"};

bool overlay_alive(nb::handle label) { return !label.is_none() && truthy(label.attr("winfo_exists")()); }

// Removes one recorded handler from the focus sequence it is bound to (the sequence's binding is cleared, as
// tkinter's unbind does) and releases its Tcl command; a handler bound nowhere is only released.
void remove_focus_handler(nb::handle root, nb::handle funcid) {
    nb::object id_text = nb::str(funcid);
    for (const char* sequence : kFocusSequences) {
        nb::object script = root.attr("bind")(sequence);
        if (truthy(script.attr("__contains__")(id_text))) {
            root.attr("unbind")(sequence, funcid);
            return;
        }
    }
    root.attr("deletecommand")(funcid);
}

}  // namespace

bool enable_macos_fallbacks(nb::handle self) {
    nb::object root = field(self, "root");
    nb::object bindings = field(self, "_focus_bindings");
    bindings.attr("append")(root.attr("bind")("<FocusOut>", self.attr("_on_focus_out")));
    bindings.attr("append")(root.attr("bind")("<FocusIn>", self.attr("_on_focus_in")));
    log("info", "MacOS focus-loss hide/blur fallbacks registered.");
    return true;
}

void disable_macos_fallbacks(nb::handle self) {
    nb::object root = field(self, "root");
    nb::object bindings = field(self, "_focus_bindings");
    for (nb::handle funcid : nb::list(bindings)) ignore_ordinary([&] { remove_focus_handler(root, funcid); });
    bindings.attr("clear")();
    nb::object label = field(self, "_overlay_label");
    if (overlay_alive(label)) label.attr("destroy")();
    set_field(self, "_overlay_label", nb::none());
}

void on_focus_out(nb::handle self, nb::handle) {
    if (!truthy(field(self, "_enabled"))) return;
    nb::object root = field(self, "root");
    if (!root.attr("focus_get")().is_none()) return;  // the focus only moved inside the application
    nb::object label = field(self, "_overlay_label");
    if (!overlay_alive(label)) {
        label = tkinter().attr("Label")(root, "text"_a = "[Privacy Mode Activated]\nApp out of focus. Content hidden.",
                                        "bg"_a = "#1a1a2e", "fg"_a = "#e94560",
                                        "font"_a = nb::make_tuple("Helvetica", 14, "bold"));
        set_field(self, "_overlay_label", label);
    }
    label.attr("place")("x"_a = 0, "y"_a = 0, "relwidth"_a = 1, "relheight"_a = 1);
    label.attr("lift")();
    log("info", "Focus lost: content hidden.");
}

void on_focus_in(nb::handle self, nb::handle) {
    nb::object label = field(self, "_overlay_label");
    if (!overlay_alive(label)) return;
    label.attr("place_forget")();
    log("info", "Focus regained: content restored.");
}

}  // namespace orvanta::privacy
