// The recorder actions: the action runner and the actions of the action panel that work on the selected
// element (taps, fill, waits, handles, text reads, widget actions, assertions, generated values, attribute
// reads). Each action reads the selection on the Tk thread, hands the device work to the runner and records
// its line of test code.
//
// Recorded lines are valid Python whatever the screen shows: every value from the device, the user or a
// generator goes into a line as a double-quoted string literal (common/string_literal.hpp), so plain values
// give lines such as mobile.tap("OK") and a text holding quotes or backslashes reads back as itself.
#pragma once
#include <nanobind/nanobind.h>

#include <functional>
#include <initializer_list>

#include "recorder/recorder.hpp"

namespace orvanta::recorder::actions {

namespace nb = nanobind;

// The locator an action works on, fixed at the press.
struct Target {
    nb::object chosen;        // the locator (or relational code) the recorded line names the element by
    bool relational = false;  // `chosen` is relational code ("mobile.button(...).sibling(2)")
    nb::object live;          // what the device is asked for now: the plain locator, or the element's bounds
};

// Whether an element is selected (selected_element neither None nor empty).
bool has_selection(nb::handle self);
// The target of an action on the selected element (replay_check.cpp): the chosen row of the locator list when
// its line, replayed by the device engine's rules on the displayed screen, reaches the selected element; else
// the first proposal that does, relational code through a unique anchor, or the element's bounds (said in the
// output console). `preferred_class` is the class the action's engine call prefers ("EditText" for fills).
Target take_target(nb::handle self, const char* preferred_class = nullptr);

// The text of `value` as a Python string literal.
nb::str literal(nb::handle value);
// The pieces joined into one str; a piece that is not a str counts by its str().
nb::str concat(std::initializer_list<nb::handle> parts);
inline nb::str text(const char* utf8) { return nb::str(utf8); }

// The element kind of a recorded handle, from the lower-cased "class" entry: "button", "input" or "element".
const char* kind_word(nb::handle element);

// A device function for the runner: a callable without arguments that runs `body` with the window's
// `mobile`, read when it runs (on the runner's worker thread).
nb::object device_function(nb::handle self, std::function<void(nb::handle mobile)> body);

// Says in the output console that a press was refused because the window is busy.
void say_busy(nb::handle self);
// Hands `action` to the runner; false, after saying so, when the runner refused it.
bool run_or_say_busy(nb::handle self, nb::handle action);
// Hands `action` to the runner and records `line` when the runner took it; a refused press records nothing
// and says so in the output console.
void run_and_record(nb::handle self, nb::handle action, nb::handle line);
// Records one line through the script editor (rewritten for a locked screen there).
void record(nb::handle self, nb::handle line);

// Tk's modal string prompt over the window: the answer, or None when cancelled.
nb::object ask_string(nb::handle self, const char* title, const char* prompt, nb::handle initial);

// Binds an action without parameters: def name(self) -> None.
void def_action(nb::class_<VisualRecorder>& cls, const char* name, void (*method)(nb::handle), const char* doc);

// Bindings, one file per idea.
void bind_runner(nb::class_<VisualRecorder>& cls);           // _run_async_action
void bind_element_actions(nb::class_<VisualRecorder>& cls);  // tap, double tap, long press, clear, fill, wait, handle
void bind_text_reads(nb::class_<VisualRecorder>& cls);       // get text, get all text
void bind_widget_actions(nb::class_<VisualRecorder>& cls);   // signature, checked state, dropdown
void bind_assertions(nb::class_<VisualRecorder>& cls);       // assertions, generated values, attribute reads, copies
void bind_device_actions(nb::class_<VisualRecorder>& cls);   // swipe pad, device keys, screenshot step, apps, location
void bind_image_click(nb::class_<VisualRecorder>& cls);      // image-template click and inspection
void bind_screen_context(nb::class_<VisualRecorder>& cls);   // screen naming, lock, unlock, auto-detection
void bind_screen_popup(nb::class_<VisualRecorder>& cls);     // the screen selection popup

// A file-name stem of ASCII letters, digits, "_", "." and "-" that neither begins nor ends with "." or "_"
// (may be empty).
nb::str safe_stem(nb::handle text);
// A decimal number typed by the user: float(text), refused (ValueError) when it is not finite.
double finite_number(nb::handle text);
// The current Unix time in whole seconds, as text.
nb::str unix_seconds();

}  // namespace orvanta::recorder::actions
