// Shared pieces of the canvas-drawn widget classes (RoundedButton, RemotePad).
#pragma once
#include <nanobind/nanobind.h>

#include <functional>
#include <string>

namespace orvanta::recorder::widgets {

namespace nb = nanobind;

// kwargs.pop(key, default)
nb::object pop(nb::dict options, const char* key, nb::handle fallback);
bool has(nb::dict options, const char* key);

// tkinter.Canvas.__init__(self, parent, **fixed, **options): an option given twice is a TypeError, as a
// Python call with a repeated keyword argument is.
void init_canvas(nb::handle tk, nb::handle self, nb::handle parent, nb::dict fixed, nb::dict options);

// tkinter.Canvas.configure(self, **options), skipped when nothing is left (an empty call would only read).
void configure_canvas(nb::handle tk, nb::handle self, nb::dict options);

// Binds `sequence` on the widget to self.<method>(event) or self.<method>(), looked up when the event comes.
void bind_method(nb::handle widget, const char* sequence, const char* method, bool pass_event);

// The option methods of a canvas-drawn widget: `config` (also named `configure`) takes the widget's own
// options out with `take_own(self, options)`, applies what is left to the canvas and repaints; `cget` answers
// from `own_value(self, key)` when it gives an object, else asks the canvas.
using TakeOwn = std::function<void(nb::handle self, nb::dict options)>;
using OwnValue = std::function<nb::object(nb::handle self, const std::string& key)>;
void add_option_methods(nb::dict ns, nb::handle tk, TakeOwn take_own, OwnValue own_value);

// Python's value == text for a Tk option value (a str or a Tcl object).
bool text_equals(nb::handle value, const char* text);

}  // namespace orvanta::recorder::widgets
