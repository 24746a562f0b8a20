// orvanta.utils.privacy_shield: PrivacyShield keeps one Tk root window from being read off the screen.
// Fields live in the instance __dict__; every Tk and system call goes through Python (tkinter, ctypes),
// looked up when it runs, so the module loads on any system and tests can put fakes in place.
#pragma once
#include <nanobind/nanobind.h>

#include <string_view>

namespace orvanta::privacy {

namespace nb = nanobind;

struct PrivacyShield {};  // no native state

// The module's logger ("Orvanta.PrivacyShield"), read from the module at each call; `%s` arguments are
// passed separately for logging to fill in.
void log(const char* level, std::string_view message);
void log(const char* level, std::string_view message, nb::handle argument);

nb::module_ tkinter();
bool is_system(nb::handle self, const char* name);

// Capture exclusion through user32 (Windows): true when the system accepted the new affinity.
bool enable_windows_protection(nb::handle self);
bool disable_windows_protection(nb::handle self);

// Focus-loss overlay (macOS).
bool enable_macos_fallbacks(nb::handle self);
void disable_macos_fallbacks(nb::handle self);
void on_focus_out(nb::handle self, nb::handle event);
void on_focus_in(nb::handle self, nb::handle event);

// Masking of registered entries.
void register_sensitive_widget(nb::handle self, nb::handle widget);
void mask_sensitive_widgets(nb::handle self);
void unmask_sensitive_widgets(nb::handle self);

// Watermark.
void apply_watermark(nb::handle self, nb::handle parent_canvas);
void draw_watermark_text(nb::handle self, nb::handle canvas, nb::handle text);

}  // namespace orvanta::privacy
