// The action runner: one device action at a time on a worker thread, followed by five captures of the screen
// half a second apart, each rendered by the live inspector on the Tk thread.
//
// The window stays busy (`_refreshing`, busy cursor) from the accepted request until the worker's last
// hand-back has run on the Tk thread, so no second action or refresh drives the device engine and writes the
// screenshot file beside the captures of the first. The renders clear the flag as every render does; the
// runner's render step sets it again at once, in the same Tk callback. Every hand-back is posted by the one
// worker in order, and Tk runs after(0) callbacks in posting order, so the last one clears the flag for good.
#include <string>

#include "common/binding.hpp"
#include "common/clock.hpp"
#include "common/pytext.hpp"
#include "recorder/actions.hpp"
#include "recorder/editor.hpp"
#include "recorder/inspector.hpp"

namespace orvanta::recorder::actions {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

constexpr int kCaptures = 5;
constexpr double kCapturePause = 0.5;

void set_busy(nb::handle self, bool busy) {
    set_field(self, "_refreshing", nb::bool_(busy));
    field(self, "root").attr("config")("cursor"_a = busy ? "watch" : "");
}

void capture(nb::handle self, int n) {
    nb::object elements = inspector::read_screen(self, py::to_str("action_refresh_" + std::to_string(n)));
    nb::object owner = nb::borrow(self);
    nb::object render = nb::cpp_function(
        [owner, elements]() {
            try_finally([&] { owner.attr("_on_refresh_success")(elements, "is_auto"_a = true); },
                        [&] { set_busy(owner, true); });  // still this action's: busy until its last hand-back
        },
        nb::name("action_render"));
    field(self, "root").attr("after")(0, render);
}

// The last hand-back: idle again, with the normal cursor. When nothing can be handed back any more (the
// window has gone), the flag is cleared here.
void finish(nb::handle self) {
    nb::object owner = nb::borrow(self);
    nb::object done = nb::cpp_function([owner]() { set_busy(owner, false); }, nb::name("action_done"));
    bool posted = ignore_ordinary([&] { field(self, "root").attr("after")(0, done); });
    if (!posted) set_field(self, "_refreshing", nb::bool_(false));
}

void work(nb::handle self, nb::handle action) {
    try_finally(
        [&] {
            catch_ordinary([&] { console::with_engine_warnings(self, [&] { action(); }, true); },
                           [&](const std::string& reason) {
                               print("[bold red]Action execution failed:[/bold red] " + escape(py::to_str(reason)));
                               ignore_ordinary([&] {
                                   self.attr("log_to_console")(py::to_str("Action execution failed: " + reason),
                                                               "is_error"_a = true);
                               });
                           });
            for (int n = 1; n <= kCaptures && !closing(self); ++n) {  // a closed window shows no more captures
                if (n > 1) clock::sleep(kCapturePause);
                catch_ordinary([&] { capture(self, n); }, [&](const std::string& reason) {
                    print("[yellow]Dynamic refresh step " + std::to_string(n) + " failed: " +
                          escape(py::to_str(reason)) + "[/yellow]");
                });
            }
        },
        [&] { finish(self); });
}

nb::object run_async_action(nb::handle self, nb::handle action_func) {
    if (truthy(nb::getattr(self, "_refreshing", nb::bool_(false)))) return nb::bool_(false);
    // Busy before the event pass below: a press that pass serves finds the window busy and is refused.
    set_field(self, "_refreshing", nb::bool_(true));
    try {
        inspector::clear_for_capture(self);
        nb::object owner = nb::borrow(self), action = nb::borrow(action_func);
        nb::object worker = nb::cpp_function([owner, action]() { work(owner, action); }, nb::name("action_worker"));
        start_worker(self, worker);
    } catch (...) {
        // No worker will end this request: the window must not stay busy for good.
        cleanup_and_rethrow([&] { set_busy(self, false); });
    }
    return nb::bool_(true);
}

}  // namespace

void bind_runner(nb::class_<VisualRecorder>& cls) {
    cls.def("_run_async_action", &run_async_action, "action_func"_p,
            nb::sig("def _run_async_action(self, action_func: object) -> bool"),
            "Runs the device function on a worker thread, then captures and shows the screen five times, half a "
            "second apart. Returns False, running nothing, while a capture or another action is in progress.");
}

}  // namespace orvanta::recorder::actions
