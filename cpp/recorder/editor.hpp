// The script editor column's behaviour: the recorded script and its step appends, the execution pointer and
// gutter, the editing keys, autocomplete, the output console and the evidence copies of screenshots. The
// layout makes the widgets (record_log, gutter, lbl_status, output_console); these methods act on them.
#pragma once
#include <nanobind/nanobind.h>

#include <functional>
#include <string>

#include "recorder/recorder.hpp"

namespace orvanta::recorder {

namespace editor {

// The line part of a Tk text index ("12.4" -> 12), read by Python's int().
long long line_of(nb::handle index);
// The script's line count: the line of "end-1c", so a text ending in a line feed counts its empty last line.
long long line_count(nb::handle text_widget);
// "<line>.<suffix>", e.g. position(3, "end") -> "3.end".
std::string position(long long line, const char* suffix);
// Runs task(window) on the Tk thread after `delay` ("idle", or milliseconds as text), as root.after does,
// through a one-shot Tcl command that holds the window weakly and removes itself once it ran: a root destroyed
// in between leaves neither a call of a deleted command nor a window kept alive. An error of the task goes to
// the root's report_callback_exception, as a tkinter callback's does.
void later(nb::handle self, const char* delay, std::function<void(nb::handle window)> task);
// Whether the autocomplete popup exists and is on the screen now.
bool popup_shown(nb::handle self);
// Runs `edit` (insertions the program makes into the script editor) as one undo step of its own: Ctrl-Z
// takes back exactly that step, never what was typed or recorded before it.
void one_undo_step(nb::handle log, const std::function<void()>& edit);

}  // namespace editor

namespace console {

// Runs `body`, collecting what the device engine logs on this thread at warning level or above meanwhile (a
// target not found, a failed dump: the engine reports these in its log, not by raising), then shows each
// message in the output console in the warning colour, also when `body` raised. `as_errors`: in the error
// colour instead, for a live action, where such a message reports that something the user asked for did not
// happen (a script line goes on after it, so there it is a warning).
void with_engine_warnings(nb::handle self, const std::function<void()>& body, bool as_errors = false);

}  // namespace console

namespace statements {

// A statement of the script compiled for a run ("<string>" names it in a syntax error). Each assert without a
// message checks its test through the module's assert checks, so that a failure names the expression and the
// values it compared.
nb::object compile(nb::handle source);
// How the output console names a failed line's error: "<type>: <text>", or the type alone for an empty text.
nb::object failure_text(nb::handle error);
// The module's assert checks (_assert_compared, _assert_value), which the compiled asserts call.
void bind_checks(nb::module_& module);

}  // namespace statements

void bind_recorded_script(nb::class_<VisualRecorder>& cls);  // header, step appends, copy, save
void bind_pointer(nb::class_<VisualRecorder>& cls);          // execution pointer and gutter
void bind_editor_keys(nb::class_<VisualRecorder>& cls);      // indent, outdent, clipboard, undo, redo
void bind_autocomplete(nb::class_<VisualRecorder>& cls);     // completion popup and the editor's key release
void bind_output_console(nb::class_<VisualRecorder>& cls);   // log_to_console
void bind_evidence(nb::class_<VisualRecorder>& cls);         // numbered copies of the latest screenshot
void bind_script_runner(nb::class_<VisualRecorder>& cls);    // line executor, Next Step, Run/Continue, Stop
void bind_review_flow(nb::class_<VisualRecorder>& cls);      // script review, generation and merge

}  // namespace orvanta::recorder
