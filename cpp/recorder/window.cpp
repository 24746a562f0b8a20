// VisualRecorder: construction and state, the local PanelForm class, the program start with its console
// fallback, the window start and the shutdown.
#include "common/binding.hpp"
#include "common/folder_guard.hpp"
#include "common/pyclass.hpp"
#include "common/pytext.hpp"
#include "recorder/recorder.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;
using namespace nb::literals;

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

    nb::object mobile = global("Mobile")();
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
    if (global("tk").is_none()) {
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

void start_gui(nb::handle self) {
    nb::object tk = global("tk");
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
    self.attr("refresh_screen")();
    root.attr("protocol")("WM_DELETE_WINDOW", self.attr("on_close"));
    root.attr("mainloop")();
}

void on_close(nb::handle self) {
    field(self, "mobile").attr("_executor").attr("stop_session")();
    remove_temp_dir(self);
    field(self, "root").attr("destroy")();
    print("[bold magenta]Visual Inspector & Recorder exited successfully.[/bold magenta]");
}

}  // namespace

void bind_window(nb::class_<VisualRecorder>& cls) {
    cls.def("__init__", &construct, nb::sig("def __init__(self) -> None"))
        .def("start", &start, nb::sig("def start(self) -> None"),
             "Opens the device session and the Studio window, or the console recorder when no window can open.")
        .def("_start_gui", &start_gui, nb::sig("def _start_gui(self) -> None"))
        .def("on_close", &on_close, nb::sig("def on_close(self) -> None"));
}

}  // namespace orvanta::recorder
