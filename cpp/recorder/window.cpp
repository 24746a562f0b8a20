// VisualRecorder: construction and state, the local PanelForm class, the program start with its console
// fallback, the window start and the shutdown.
#include "common/binding.hpp"
#include "common/clock.hpp"
#include "common/folder_guard.hpp"
#include "common/pyclass.hpp"
#include "common/pytext.hpp"
#include "recorder/recorder.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;
using namespace nb::literals;

void start_worker(nb::handle self, nb::handle target) {
    if (closing(self)) return;  // the close no longer waits for new workers
    nb::object thread = py::import("threading").attr("Thread")("target"_a = target, "daemon"_a = true);
    nb::list running;
    nb::object known = nb::getattr(self, "_workers", nb::none());
    if (!known.is_none())
        for (nb::handle worker : known)
            if (truthy(worker.attr("is_alive")())) running.append(worker);
    running.append(thread);
    set_field(self, "_workers", running);
    thread.attr("start")();
}

bool closing(nb::handle self) { return truthy(nb::getattr(self, "_closing", nb::bool_(false))); }

namespace {

using Self = nb::pointer_and_handle<VisualRecorder>;

// The screen class that script lines run inside the Studio derive their generated screens from: made anew for
// each window object, so two windows never share class state.
nb::object make_panel_form_class() {
    nb::dict ns;
    ns["SCREEN_IDENTIFIER"] = nb::none();
    ns["__init__"] = pyclass::method(
        "__init__", [](nb::handle self, nb::handle mobile) { set_field(self, "mobile", mobile); }, "mobile"_p,
        nb::sig("def __init__(self, mobile: object) -> None"));
    ns["verify_on_screen"] = pyclass::method(
        "verify_on_screen",
        [](nb::handle self) -> nb::object {
            nb::object current = field(self, "mobile").attr("current_screen_name");  // runs the queue first
            nb::object identifier = self.attr("SCREEN_IDENTIFIER");
            if (identifier.is_none() || !truthy(identifier)) return nb::borrow(self);
            int found = PySequence_Contains(current.ptr(), identifier.ptr());
            if (found < 0) throw nb::python_error();
            if (found) return nb::borrow(self);
            std::string message = "Expected to be on screen '" + py::str(self.type().attr("__name__")) + "' (" +
                                  py::str(identifier) + "), but currently on '" + py::str(current) + "'";
            py::raise(PyExc_AssertionError, message);
        },
        nb::sig("def verify_on_screen(self) -> object"));
    return pyclass::make("PanelForm", nb::tuple(), ns, kModule);
}

// Deletes the window object's scratch folder; any failure is ignored, and a folder the guard refuses (the
// working folder, a parent of it, home, a root) is never deleted.
void remove_temp_dir(nb::handle self) {
    ignore_ordinary([&] {
        nb::object folder = field(self, "temp_dir");
        folders::check_removable(folder, "temp_dir");
        py::import("shutil").attr("rmtree")(folder);
    });
}

void construct(Self self) {
    new (self.p) VisualRecorder();
    nb::inst_mark_ready(self.h);
    nb::handle h = self.h;
    nb::module_ os = py::import("os");
    nb::object path = os.attr("path");

    nb::object mobile = this_module.attr("Mobile")();
    set_field(h, "mobile", mobile);
    set_field(h, "recorded_steps", nb::list());
    set_field(h, "elements", nb::list());
    set_field(h, "clicked_matches", nb::list());
    set_field(h, "selected_element", nb::none());
    set_field(h, "scale_x", nb::float_(1.0));
    set_field(h, "scale_y", nb::float_(1.0));

    nb::object temp_dir = py::import("tempfile").attr("mkdtemp")("prefix"_a = "orvanta_studio_");
    set_field(h, "temp_dir", temp_dir);
    try {
        set_field(h, "screenshot_path", path.attr("join")(temp_dir, "screencap.png"));
        nb::object evidence = path.attr("abspath")(path.attr("join")(".orvanta", "ai_review", "screenshots"));
        os.attr("makedirs")(evidence, "exist_ok"_a = true);
        set_field(h, "ai_evidence_dir", evidence);
        set_field(h, "ai_screenshot_index", nb::int_(0));
        set_field(h, "record_file", path.attr("abspath")("recorded_test.py"));
        set_field(h, "generated_ai_manifest", nb::none());
        set_field(h, "last_ai_feedback", nb::str(""));
        set_field(h, "ai_feedback_history", nb::list());
        nb::object config = field(mobile, "_executor").attr("config");
        set_field(h, "refresh_delay", nb::getattr(config, "recorder_refresh_delay", nb::float_(0.5)));

        nb::object panel_form = make_panel_form_class();
        set_field(h, "is_executing", nb::bool_(false));
        set_field(h, "execution_pointer_line", nb::int_(1));
        nb::dict context;
        context["mobile"] = mobile;
        context["self"] = h;
        context["PanelForm"] = panel_form;
        set_field(h, "execution_context", context);

        set_field(h, "is_screen_locked", nb::bool_(false));
        set_field(h, "locked_screen_activity", nb::str(""));
        set_field(h, "locked_screen_class", nb::str(""));
        set_field(h, "current_screen_variable", nb::str(""));
        set_field(h, "defined_screen_classes", nb::set());
        set_field(h, "selected_anchor_element", nb::none());
        set_field(h, "auto_screen_detect", nb::bool_(false));
    } catch (...) {
        cleanup_and_rethrow([&] { remove_temp_dir(h); });  // a failed construction leaves no folder behind
    }
}

// The console recorder stands in for the window; the scratch folder goes when it ends, as it does at close.
void run_console_recorder(nb::handle self) {
    try_finally([&] { self.attr("_start_cli_recorder")(); }, [&] { remove_temp_dir(self); });
}

void start(nb::handle self) {
    print("[bold magenta]Starting Orvanta Visual Inspector & Recorder...[/bold magenta]");
    field(self, "mobile").attr("_executor").attr("start_session")();
    if (this_module.attr("tk").is_none()) {
        print("[yellow]Warning: Tkinter module is not available. Falling back to CLI-based Recorder.[/yellow]");
        run_console_recorder(self);
        return;
    }
    try {
        self.attr("_start_gui")();
        return;
    } catch (nb::python_error& error) {
        if (!is_ordinary(error)) throw;
        print("[yellow]Warning: Could not initialize Graphical window. Falling back to CLI-based Recorder.[/yellow]");
        print("[dim]Detail: " + escape(error.value()) + "[/dim]\n");
    }
    // A half-built window would stay on the screen beside the console recorder.
    ignore_ordinary([&] {
        nb::object root = nb::getattr(self, "root", nb::none());
        if (!root.is_none()) root.attr("destroy")();
    });
    run_console_recorder(self);
}

// The first of the window's workers still running, or None.
nb::object running_worker(nb::handle self) {
    for (nb::handle worker : nb::getattr(self, "_workers", nb::list()))
        if (truthy(worker.attr("is_alive")())) return nb::borrow(worker);
    return nb::none();
}

// Runs the window's events until its workers have ended: their hand-backs land on a live root, and no worker
// is left inside native code when the interpreter ends (a thread stopped there at exit aborts the process).
// A second interrupt from the terminal gives up waiting.
void finish_workers(nb::handle self) {
    nb::object root = field(self, "root");
    double say_at = clock::monotonic() + 1.0;
    bool said = false;
    try {
        for (nb::object worker = running_worker(self); !worker.is_none(); worker = running_worker(self)) {
            if (!said && clock::monotonic() > say_at) {
                print("[dim]Waiting for the running step to finish...[/dim]");
                said = true;
            }
            worker.attr("join")(0.05);
            root.attr("update")();
        }
        root.attr("update")();  // what the last ones handed back
    } catch (nb::python_error& error) {
        if (!error.matches(PyExc_KeyboardInterrupt)) throw;
    }
}

// The close itself: no new work starts, a run stops before its next statement, the window goes out of sight
// while the running workers finish, then the session, the scratch folder and the window go. When the session
// cannot be stopped the window comes back (a second close tries again), unless the close was forced by an
// interrupt: then a warning is printed and the close goes on.
void shut_down(nb::handle self, bool interrupted, bool wait) {
    nb::object root = field(self, "root");
    set_field(self, "_closing", nb::bool_(true));
    set_field(self, "is_executing", nb::bool_(false));
    ignore_ordinary([&] { root.attr("withdraw")(); });
    if (wait) finish_workers(self);
    try {
        field(self, "mobile").attr("_executor").attr("stop_session")();
    } catch (nb::python_error& error) {
        if (!interrupted || !is_ordinary(error)) {
            set_field(self, "_closing", nb::bool_(false));
            ignore_ordinary([&] { root.attr("deiconify")(); });
            throw;
        }
        print("[yellow]Warning: Could not close the device session: " + escape(error.value()) + "[/yellow]");
    }
    remove_temp_dir(self);
    root.attr("destroy")();
    if (interrupted) print("[bold yellow]Visual Inspector & Recorder interrupted (Ctrl-C).[/bold yellow]");
    else print("[bold magenta]Visual Inspector & Recorder exited successfully.[/bold magenta]");
}

bool alive(nb::handle root) {
    bool exists = false;
    ignore_ordinary([&] { exists = truthy(root.attr("winfo_exists")()); });
    return exists;
}

// Ctrl-C in the terminal ends the main loop with KeyboardInterrupt: the window closes as by its close button,
// without the question about unsaved edits, inside the main loop so that running workers can still hand back.
// A second Ctrl-C closes without waiting for them.
void close_on_interrupt(nb::handle self) {
    set_field(self, "_interrupted", nb::bool_(true));
    nb::object root = field(self, "root");
    if (!alive(root)) return;
    nb::object owner = nb::borrow(self);
    root.attr("after")(0, nb::cpp_function([owner] { shut_down(owner, true, true); }, nb::name("close_on_interrupt")));
    try {
        root.attr("mainloop")();
    } catch (nb::python_error& error) {
        if (!error.matches(PyExc_KeyboardInterrupt)) throw;
        if (alive(root)) shut_down(self, true, false);
    }
}

// Ctrl-C in the terminal while the window is open: the first one closes the window as its close button does
// (without the question about unsaved edits, which nobody at the terminal would see); a later one interrupts
// as usual, which ends the waiting for running workers. A timer keeps the main loop turning, so the interrupt
// is seen at once, not only when the pointer next moves. Returns the handler that was in place before.
nb::object take_over_interrupt(nb::handle self) {
    nb::module_ signal = py::import("signal");
    nb::object root = field(self, "root");
    nb::object owner = nb::borrow(self);
    nb::object handler = nb::cpp_function(
        [owner](nb::handle, nb::handle) {
            if (truthy(nb::getattr(owner, "_interrupted", nb::bool_(false))) || closing(owner)) {
                PyErr_SetNone(PyExc_KeyboardInterrupt);
                throw nb::python_error();
            }
            set_field(owner, "_interrupted", nb::bool_(true));
            field(owner, "root").attr("after")(
                0, nb::cpp_function([owner] { shut_down(owner, true, true); }, nb::name("close_on_interrupt")));
        },
        nb::name("interrupt_closes_the_window"), "signum"_a, "frame"_a);
    nb::object previous = nb::none();
    bool installed = ignore_ordinary([&] {  // only the main thread may install one
        previous = signal.attr("signal")(signal.attr("SIGINT"), handler);
    });
    if (!installed) return nb::none();
    // A Tcl timer of its own, no Python callback: the main loop looks at signals after every event it handles.
    nb::object app = root.attr("tk");
    app.attr("eval")("proc orvanta_notice_interrupts {} { after 200 orvanta_notice_interrupts }");
    app.attr("eval")("after 200 orvanta_notice_interrupts");
    return previous;
}

void start_gui(nb::handle self) {
    nb::object tk = this_module.attr("tk");
    nb::object root = tk.attr("Tk")();
    set_field(self, "root", root);
    root.attr("title")("Orvanta Studio");
    root.attr("geometry")("1280x680");
    root.attr("configure")("bg"_a = "#0F172A");
    try {
        nb::object shield = py::import("orvanta.utils.privacy_shield").attr("PrivacyShield");
        set_field(self, "protection", shield(root));
    } catch (nb::python_error& error) {
        if (!is_ordinary(error)) throw;
        print("[yellow]Warning: Could not enable screen protection on VisualRecorder: " + escape(error.value()) +
              "[/yellow]");
    }
    ignore_ordinary([&] {
        nb::object icon = tk.attr("PhotoImage")("master"_a = root, "width"_a = 1, "height"_a = 1);
        root.attr("iconphoto")(false, icon);
    });
    self.attr("_setup_layout")();
    // The header the layout wrote is no edit of the user's: closing now asks nothing.
    ignore_ordinary([&] { field(self, "record_log").attr("edit_modified")(false); });
    self.attr("refresh_screen")();
    root.attr("protocol")("WM_DELETE_WINDOW", self.attr("on_close"));
    nb::object previous = take_over_interrupt(self);
    try_finally(
        [&] {
            try {
                root.attr("mainloop")();
            } catch (nb::python_error& error) {
                if (!error.matches(PyExc_KeyboardInterrupt)) throw;
                close_on_interrupt(self);
            }
        },
        [&] {
            if (!previous.is_none()) py::import("signal").attr("signal")(py::import("signal").attr("SIGINT"), previous);
        });
}

// Edits not saved yet: the user saves them (as "Save to File" does), discards them or keeps the window open.
// True when the close may go on; a save that failed keeps the window.
bool settle_unsaved_edits(nb::handle self) {
    nb::object editor = nb::getattr(self, "record_log", nb::none());
    if (editor.is_none() || !truthy(editor.attr("edit_modified")())) return true;
    nb::object answer = this_module.attr("messagebox").attr("askyesnocancel")(
        "Unsaved Changes",
        nb::str("The recorded script has unsaved changes. Save them to ") + nb::str(field(self, "record_file")) +
            nb::str(" before closing?"),
        "parent"_a = field(self, "root"));
    if (answer.is_none()) return false;
    if (!truthy(answer)) return true;
    self.attr("save_recorded_file")();
    return !truthy(editor.attr("edit_modified")());
}

// Asking to close stops a run before its next statement at once, as Stop does: not one more line drives the
// phone while the question waits for the user, and a Cancel leaves the window open with the run stopped.
void on_close(nb::handle self) {
    if (closing(self)) return;
    if (truthy(field(self, "is_executing"))) self.attr("stop_execution")();
    if (!settle_unsaved_edits(self)) return;
    shut_down(self, false, true);
}

}  // namespace

void bind_window(nb::class_<VisualRecorder>& cls) {
    cls.def("__init__", &construct, nb::sig("def __init__(self) -> None"))
        .def("start", &start, nb::sig("def start(self) -> None"),
             "Opens the device session and the Studio window, or the console recorder when no window can open.")
        .def("_start_gui", &start_gui, nb::sig("def _start_gui(self) -> None"))
        .def("on_close", &on_close, nb::sig("def on_close(self) -> None"),
             "The window's close: asks about unsaved edits, waits for running steps, closes the device session "
             "and the window.");
}

}  // namespace orvanta::recorder
