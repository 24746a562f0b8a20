// orvanta.recorder: Orvanta Studio, the visual inspector and recorder. Tk stays the toolkit: this C++ drives
// tkinter through Python, and reads the module's globals (tk, Mobile, console, ...) when it runs, so tests and
// recorded script lines can replace them.
#pragma once
#include <nanobind/nanobind.h>

#include "common/pytext.hpp"

#include <string>
#include <string_view>

namespace orvanta::recorder {

namespace nb = nanobind;

struct VisualRecorder {};  // no native state: every field lives in the instance __dict__

constexpr const char* kModule = "orvanta.recorder";
// The module's globals, read at call time.
inline constexpr py::Module this_module{kModule};

// console.print(markup) through the module's rich console.
void print(std::string_view markup);
// Outside text made safe inside rich markup (rich.markup.escape of str(value)).
std::string escape(nb::handle value);

// Module load: the optional toolkit and the toolkit library fix-up (toolkit.cpp).
void load_toolkit(nb::module_& module);
void fix_toolkit_library(nb::module_& module);

// A palette colour by key, as an object (an item accessor cannot be passed as a keyword argument).
inline nb::object colour(nb::handle theme, const char* key) { return theme[key]; }

// Theme (theme.cpp): the palette, the themed-widget styles, style_btn and the theme pass.
nb::dict palette();
void configure_styles(nb::handle root, nb::handle theme);
nb::object make_style_btn(nb::handle theme, nb::handle rounded_button_class);
void apply_modern_widget_theme(nb::handle self);

// The canvas-drawn widget classes, made per layout run on the window's palette.
nb::object make_rounded_button_class(nb::handle theme, nb::handle tk);
nb::object make_remote_pad_class(nb::handle theme, nb::handle tk);

// Class bindings, one file per idea.
void bind_window(nb::class_<VisualRecorder>& cls);   // construction, start, window start, close
void bind_layout(nb::class_<VisualRecorder>& cls);   // _setup_layout, _apply_modern_widget_theme
void bind_console_recorder(nb::class_<VisualRecorder>& cls);  // the terminal stand-in for the window

// Starts `target` on a daemon thread kept on the window (`_workers`): the close waits for the window's workers,
// so none is left inside native code when the interpreter ends. Every worker of the Studio starts here; once
// the window is closing, none starts.
void start_worker(nb::handle self, nb::handle target);
// True once the window has begun to close: no new capture or screen detection starts, no dialog is shown.
bool closing(nb::handle self);

// The recorded script's file. A file this window object did not write is never replaced unasked: foreign(self,
// path) is true when `path` holds a file other than what this object last wrote there (noted by note_written
// right after each write): a recording of an earlier session, a file given with --output, an edit made outside
// the Studio since. The save asks before it replaces such a file. (No file, or a folder, replaces nothing.)
namespace script_file {
bool foreign(nb::handle self, nb::handle path);
void note_written(nb::handle self, nb::handle path);
}  // namespace script_file

// Helpers for the widget classes.
void bind_event(nb::handle widget, const char* sequence, const char* method, bool pass_event);

}  // namespace orvanta::recorder
