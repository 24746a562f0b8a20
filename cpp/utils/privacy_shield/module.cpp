// orvanta.utils.privacy_shield: capture protection, focus-loss overlay, masking and watermark for a Tk root.
#include <nanobind/nanobind.h>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "utils/privacy_shield/shield.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;
using namespace orvanta::binding;

namespace orvanta::privacy {

// Looks up the module's `logger` attribute at each call, so a logger replaced on the module is
// used. It then calls the logging method named by `level` with the message as a Python str.
void log(const char* level, std::string_view message) {
    py::import("orvanta.utils.privacy_shield").attr("logger").attr(level)(py::to_str(message));
}

// The argument goes to logging as a separate positional value, so logging fills the `%s` in the
// message only when the record is emitted.
void log(const char* level, std::string_view message, nb::handle argument) {
    py::import("orvanta.utils.privacy_shield").attr("logger").attr(level)(py::to_str(message), argument);
}

// Imported at each call rather than held, so the module loads without tkinter and only Tk-using
// paths need it.
nb::module_ tkinter() { return py::import("tkinter"); }

// Exact, case-sensitive equality against the `system` field stored by construct; for example,
// "Windows" matches only when `platform.system()` returned exactly that.
bool is_system(nb::handle self, const char* name) { return field(self, "system").equal(nb::str(name)); }

}  // namespace orvanta::privacy

namespace {

using Self = nb::pointer_and_handle<privacy::PrivacyShield>;

// Builds the empty native object in place and marks the instance ready before any field is stored.
// Every field goes into the instance `__dict__` that `nb::dynamic_attr` provides.
void construct(Self self, nb::object root) {
    new (self.p) privacy::PrivacyShield();
    nb::inst_mark_ready(self.h);
    set_field(self.h, "root", root);
    // `platform.system()` is evaluated once here. enable, disable and is_supported all read this
    // stored value, so changing the field changes which branch they take.
    set_field(self.h, "system", py::import("platform").attr("system")());
    // Starts false and becomes true only in enable, after a protection call reported success.
    set_field(self.h, "_enabled", nb::bool_(false));
    set_field(self.h, "_focus_bindings", nb::list());
    set_field(self.h, "_watermark_canvas", nb::none());
    set_field(self.h, "_overlay_label", nb::none());
    set_field(self.h, "_registered_sensitive_widgets", nb::list());
    set_field(self.h, "_saved_show_chars", nb::dict());
    // When true, enable logs that it was skipped and returns without applying any protection.
    set_field(self.h, "_disabled_for_screen_sharing", nb::bool_(false));
    privacy::log("info", "Initializing PrivacyShield on platform: %s", field(self.h, "system"));
}

// The protection that fits the system; enabled only when it was really applied.
void enable(nb::handle self) {
    // Already enabled: return without calling the platform code again or logging.
    if (truthy(field(self, "_enabled"))) return;
    if (truthy(field(self, "_disabled_for_screen_sharing"))) {
        privacy::log("info", "Screen protection enable skipped to allow screen sharing.");
        return;
    }
    bool applied = false;
    // Dispatch goes through attribute lookup on `self`, so an instance or subclass attribute with
    // the same name replaces the bound method. Only the truthiness of its result is used.
    if (privacy::is_system(self, "Windows")) {
        applied = truthy(self.attr("_enable_windows_protection")());
    } else if (privacy::is_system(self, "Darwin")) {
        applied = truthy(self.attr("_enable_macos_fallbacks")());
    } else {
        // Any other system only logs the warning; `applied` stays false, so the shield is never
        // marked enabled there.
        privacy::log("warning", "Active screenshot protection is not supported on %s.", field(self, "system"));
    }
    // Leaving `_enabled` false after a failed attempt lets a later enable retry. It also keeps
    // disable from undoing protection that was never applied.
    if (!applied) return;
    set_field(self, "_enabled", nb::bool_(true));
    privacy::log("info", "Screen protection enabled.");
}

void disable(nb::handle self) {
    // Disable without a prior successful enable does nothing, so each undo runs at most once per
    // enable.
    if (!truthy(field(self, "_enabled"))) return;
    if (privacy::is_system(self, "Windows")) {
        // The result of the Windows undo is not checked; `_enabled` is cleared either way.
        self.attr("_disable_windows_protection")();
    } else if (privacy::is_system(self, "Darwin")) {
        self.attr("_disable_macos_fallbacks")();
    }
    set_field(self, "_enabled", nb::bool_(false));
    privacy::log("info", "Screen protection disabled.");
}

}  // namespace

NB_MODULE(privacy_shield, m) {
    m.doc() = "Capture protection for a Tk root window: capture exclusion, focus-loss overlay, masking, watermark.";

    // The logger is created and set to INFO at import time. It is stored as the module attribute
    // that privacy::log reads back on each call.
    nb::object logger = py::import("logging").attr("getLogger")("Orvanta.PrivacyShield");
    logger.attr("setLevel")(py::import("logging").attr("INFO"));
    m.attr("logger") = logger;
    // Window display affinity values under their Windows API names, exposed as module attributes.
    m.attr("WDA_NONE") = 0;
    m.attr("WDA_EXCLUDEFROMCAPTURE") = 0x11;

    // `nb::dynamic_attr` gives each instance a `__dict__`, which holds all of the shield's state.
    // is_supported is true only on Windows, even though enable also applies fallbacks on Darwin.
    nb::class_<privacy::PrivacyShield>(m, "PrivacyShield", nb::dynamic_attr(),
                                       "Protects one Tk root window against screen capture and shoulder surfing.")
        .def("__init__", &construct, "root"_p, nb::sig("def __init__(self, root: tkinter.Tk) -> None"))
        .def("is_supported", [](nb::handle self) { return privacy::is_system(self, "Windows"); },
             nb::sig("def is_supported(self) -> bool"))
        .def("enable", &enable, nb::sig("def enable(self) -> None"))
        .def("disable", &disable, nb::sig("def disable(self) -> None"))
        .def("is_enabled", [](nb::handle self) { return truthy(field(self, "_enabled")); },
             nb::sig("def is_enabled(self) -> bool"))
        .def("_enable_windows_protection", &privacy::enable_windows_protection,
             nb::sig("def _enable_windows_protection(self) -> bool"))
        .def("_disable_windows_protection", &privacy::disable_windows_protection,
             nb::sig("def _disable_windows_protection(self) -> bool"))
        .def("_enable_macos_fallbacks", &privacy::enable_macos_fallbacks,
             nb::sig("def _enable_macos_fallbacks(self) -> bool"))
        .def("_disable_macos_fallbacks", &privacy::disable_macos_fallbacks,
             nb::sig("def _disable_macos_fallbacks(self) -> None"))
        .def("_on_focus_out", &privacy::on_focus_out, "event"_p,
             nb::sig("def _on_focus_out(self, event: object) -> None"))
        .def("_on_focus_in", &privacy::on_focus_in, "event"_p,
             nb::sig("def _on_focus_in(self, event: object) -> None"))
        .def("register_sensitive_widget", &privacy::register_sensitive_widget, "widget"_p,
             nb::sig("def register_sensitive_widget(self, widget: tkinter.Misc) -> None"))
        .def("mask_sensitive_widgets", &privacy::mask_sensitive_widgets,
             nb::sig("def mask_sensitive_widgets(self) -> None"))
        .def("unmask_sensitive_widgets", &privacy::unmask_sensitive_widgets,
             nb::sig("def unmask_sensitive_widgets(self) -> None"))
        .def("apply_watermark", &privacy::apply_watermark, "parent_canvas"_p = nb::none(),
             nb::sig("def apply_watermark(self, parent_canvas: tkinter.Canvas | None = None) -> None"))
        .def("_draw_watermark_text", &privacy::draw_watermark_text, "canvas"_p, "text"_p,
             nb::sig("def _draw_watermark_text(self, canvas: tkinter.Canvas, text: str) -> None"));
}
