// The AI review group: the script review in an external editor, the review-copies folder, and the generation of
// screen objects and a test case from the script (with feedback) and their merge into the project. The generator
// module is imported on first use; a generation runs on a daemon worker and hands its result back to the Tk
// thread, a merge runs on the Tk thread.
#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "common/secrets.hpp"
#include "recorder/editor.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// Resolves the path against the current working directory at call time, under .orvanta/ai_review.
nb::object review_folder_path(const char* name) {
    nb::object path = py::import("os.path");
    return path.attr("abspath")(path.attr("join")(".orvanta", "ai_review", name));
}

// The system's default action on a file or folder (Windows only; elsewhere there is none). The review file is
// a Python script: it is opened with the "edit" action, never run.
void open_with_default_action(nb::handle path, const char* operation) {
    nb::module_ os = py::import("os");
    // Raises an ordinary OSError when there is no default action, so callers can fall back through
    // catch_ordinary.
    if (!nb::hasattr(os, "startfile")) {
        py::raise(PyExc_OSError, "this system has no default open action");
    }
    // With no operation the path is opened plainly; this is used for the folder. "edit" is used
    // for the review script.
    if (operation) {
        os.attr("startfile")(path, operation);
    } else {
        os.attr("startfile")(path);
    }
}

// The messagebox is read from the module globals at each call, so tests can replace it.
nb::object messagebox() { return this_module.attr("messagebox"); }

nb::object current_app_package_for_generation(nb::handle self) {
    nb::object result = nb::none();
    // An ordinary error while reading the config, an empty device list, or a falsy package all
    // leave None.
    ignore_ordinary([&] {
        nb::object devices = field(self, "mobile").attr("_executor").attr("config").attr("devices");
        if (nb::len(devices) == 0) return;
        nb::object package = nb::getattr(devices[nb::int_(0)], "app_package", nb::none());
        if (!package.is_none() && truthy(package)) result = package;
    });
    return result;
}

// ---------------------------------------------------------------- script review

void reload_reviewed_steps(nb::handle self, nb::handle path) {
    // Any ordinary failure, such as a missing or unreadable file, goes to an error box instead of
    // propagating.
    catch_ordinary(
        [&] {
            nb::object file = py::import("builtins").attr("open")(path, "r", "encoding"_a = "utf-8");
            nb::object text = try_finally([&] { return file.attr("read")(); }, [&] { file.attr("close")(); });
            text = text.attr("strip")();
            // A file that is empty after stripping leaves the recorded log unchanged.
            if (!truthy(text)) return;
            nb::object log = field(self, "record_log");
            // The log is switched to "normal" before editing so it accepts the replacement text.
            log.attr("config")("state"_a = "normal");
            log.attr("delete")("1.0", "end");
            // The whole log is replaced, with one trailing newline added back after the strip.
            log.attr("insert")("1.0", text + nb::str("\n"));
            self.attr("update_gutter")();
            // The reported count is the number of lines in the stripped text. Three lines give
            // "Reviewed and updated 3 recorded steps."
            size_t lines = nb::len(text.attr("splitlines")());
            self.attr("log_to_console")(py::to_str("Reviewed and updated " + std::to_string(lines) + " recorded steps."));
        },
        [&](const std::string& message) {
            messagebox().attr("showerror")("Review Steps", py::to_str("Failed to reload reviewed steps:\n\n" + message));
        });
}

void review_recorded_steps(nb::handle self) {
    nb::object text = field(self, "record_log").attr("get")("1.0", "end").attr("strip")();
    // An empty or whitespace-only log shows a warning and writes no file.
    if (!truthy(text)) {
        messagebox().attr("showwarning")("Review Steps", "No recorded steps to review.");
        return;
    }
    nb::object path = review_folder_path("editable_steps.py");
    // The review folder is created first, so the open below cannot fail on a missing directory.
    py::import("os").attr("makedirs")(py::import("os.path").attr("dirname")(path), "exist_ok"_a = true);
    nb::object file = py::import("builtins").attr("open")(path, "w", "encoding"_a = "utf-8");
    // The file is closed even when the write raises.
    try_finally([&] { file.attr("write")(text + nb::str("\n")); }, [&] { file.attr("close")(); });

    // Notepad is tried first and blocks until it closes. If it cannot start, the default "edit"
    // action is tried, which does not wait.
    bool opened = catch_ordinary(
        [&] {
            nb::list command;
            command.append("notepad.exe");
            command.append(path);
            py::import("subprocess").attr("call")(command);  // waits until the editor is closed
        },
        [&](const std::string&) {});
    if (!opened)
        opened = catch_ordinary([&] { open_with_default_action(path, "edit"); }, [&](const std::string&) {});
    if (!opened) {
        // When neither way opens the file, only its path is shown and nothing is read back.
        messagebox().attr("showinfo")("Review Steps", nb::str("Edit this file manually:\n") + nb::str(path));
        return;
    }
    // The editor may still be open: the steps are read back only once the user says the edits are saved.
    nb::object confirmed = messagebox().attr("askokcancel")(
        "Review Steps", nb::str("Edit the steps in:\n") + nb::str(path) +
                            nb::str("\n\nSave the file, then press OK to load the reviewed steps into the editor."));
    // Cancel keeps the log as it was. The file stays on disk.
    if (!truthy(confirmed)) return;
    reload_reviewed_steps(self, path);
}

void open_ai_review_folder(nb::handle self) {
    nb::object folder = nb::none();
    nb::object manifest = field(self, "generated_ai_manifest");
    // The last generation's review path is used when the manifest and that value are both
    // non-empty. Otherwise the default review_files folder is used.
    if (!manifest.is_none() && truthy(manifest)) folder = manifest.attr("get")("safe_review_path");
    if (folder.is_none() || !truthy(folder)) folder = review_folder_path("review_files");
    // The folder is created before it is opened, so it exists even before any generation.
    py::import("os").attr("makedirs")(folder, "exist_ok"_a = true);
    catch_ordinary([&] { open_with_default_action(folder, nullptr); },
                   [&](const std::string& message) {
                       messagebox().attr("showerror")("Open Review",
                                                      py::to_str("Failed to open review folder:\n\n" + message));
                   });
}

// ---------------------------------------------------------------- generation and merge

nb::object generator() { return py::import("orvanta.ai.model_smith"); }

void set_state(nb::handle self, const char* button, bool enabled) {
    // A true flag gives "normal" and a false one gives "disabled".
    field(self, button).attr("config")("state"_a = enabled ? "normal" : "disabled");
}

bool environment_has(const char* name) {
    nb::object value = py::import("os").attr("environ").attr("get")(name, "");
    // A value that is only whitespace counts as unset.
    return truthy(value.attr("strip")());
}

void on_generation_success(nb::handle self, nb::handle manifest) {
    // The manifest is kept on the window. Open Review and a later failure read it.
    set_field(self, "generated_ai_manifest", manifest);
    // A success enables all four buttons, including the merge.
    for (const char* button : {"btn_generate_som", "btn_regenerate_som", "btn_open_review", "btn_merge_som"})
        set_state(self, button, true);
    std::string files;
    // Each entry's review_path becomes one "- path" line in the console message. A manifest
    // without "files" lists none.
    nb::object entries = manifest.attr("get")("files");
    if (!entries.is_none()) {
        for (nb::handle entry : entries) {
            if (!files.empty()) files += "\n";
            files += "- " + py::str(entry["review_path"]);
        }
    }
    self.attr("log_to_console")(py::to_str(
        "Generated SOM + testcase files ready for review.\nOpen Review shows generated code only.\n" + files));
    // What the generation left out of the review (files outside the generated folders, an unreadable answer);
    // the manifest holds these texts masked.
    std::string left_out;
    nb::object notices = manifest.attr("get")("notices");
    if (!notices.is_none()) {
        for (nb::handle notice : notices) left_out += "\n- " + py::str(notice);
    }
    // The warning is logged only when the manifest holds at least one notice.
    if (!left_out.empty()) {
        self.attr("log_to_console")(py::to_str("Left out of the review:" + left_out), "is_warning"_a = true);
    }
    messagebox().attr("showinfo")(
        "Generate SOM + Testcase",
        "Generated Screen Object Model and testcase files for review.\n\nOptions:\n- Open Review to inspect generated "
        "files\n- Regenerate + Feedback to amend\n- Merge Generated when accepted");
}

void on_generation_failure(nb::handle self, const std::string& error) {
    // The error text passes through secrets::hide before it reaches the console or a dialog.
    std::string message = secrets::hide(error);
    set_state(self, "btn_generate_som", true);
    nb::object manifest = field(self, "generated_ai_manifest");
    bool held = !manifest.is_none() && truthy(manifest);
    // Regenerate and Open Review stay usable only while an earlier manifest is held. The merge is
    // off either way.
    set_state(self, "btn_regenerate_som", held);
    set_state(self, "btn_open_review", held);
    set_state(self, "btn_merge_som", false);
    self.attr("log_to_console")(py::to_str("Generate SOM failed: " + message), true);
    messagebox().attr("showerror")("Generate SOM", py::to_str("Failed to generate code:\n\n" + message));
}

void start_screen_object_generation(nb::handle self, nb::handle user_feedback) {
    // The key is asked for only when neither GEMINI_API_KEY nor GOOGLE_API_KEY has a non-blank
    // value. Cancel or a blank answer skips it.
    if (!environment_has("GEMINI_API_KEY") && !environment_has("GOOGLE_API_KEY")) {
        nb::object key = this_module.attr("simpledialog").attr("askstring")(
            "Gemini API Key",
            "Optional: Enter your Gemini API Key for AI code generation (press Cancel/OK to skip):", "show"_a = "*",
            "parent"_a = field(self, "root"));
        // The key goes into this process's environment only: never shown, logged or written anywhere.
        if (!key.is_none() && truthy(key.attr("strip")()))
            py::import("os").attr("environ")["GEMINI_API_KEY"] = key.attr("strip")();
    }
    // All four buttons are disabled while the run lasts, so none of them starts a second
    // generation or a merge until a handler re-enables them.
    for (const char* button : {"btn_generate_som", "btn_regenerate_som", "btn_open_review", "btn_merge_som"})
        set_state(self, button, false);
    nb::object feedback = nb::str(user_feedback);
    nb::object notice = nb::str("Generating Screen Object Model draft...");
    if (truthy(feedback)) notice = notice + nb::str("\nFeedback: ") + feedback;
    // The feedback can carry arbitrary text, so the notice is masked before logging.
    self.attr("log_to_console")(secrets::hide(notice));
    // The script is read on the Tk thread before the worker starts. The worker itself never reads
    // the text widget.
    nb::object recorded_code = field(self, "record_log").attr("get")("1.0", "end");

    // A weak reference keeps the worker from holding the window alive. If the window is gone when
    // the worker runs, it does nothing.
    nb::object window_ref = py::import("weakref").attr("ref")(self);
    nb::object worker = nb::cpp_function(
        [window_ref, recorded_code, feedback] {
            nb::object window = window_ref();
            if (window.is_none()) return;
            nb::object manifest;
            std::string failure;
            bool ok = catch_ordinary(
                [&] {
                    nb::object generate = generator().attr("generate_review_artifacts");
                    nb::object root = py::import("os.path").attr("abspath")(py::import("os").attr("getcwd")());
                    nb::object package = window.attr("_current_app_package_for_generation")();
                    manifest = generate("recorded_code"_a = recorded_code, "project_root"_a = root,
                                        "app_package"_a = package, "user_feedback"_a = feedback);
                },
                [&](const std::string& message) { failure = message; });
            if (ok) {
                // The result is handed back through editor::later with the window as owner, so the
                // button and dialog work runs on the Tk side.
                editor::later(window, "0", [manifest](nb::handle owner) { on_generation_success(owner, manifest); });
            } else {
                editor::later(window, "0", [failure](nb::handle owner) { on_generation_failure(owner, failure); });
            }
        },
        nb::name("generation_worker"));
    // start_worker refuses to start once the window is closing, so a generation begun during close
    // never runs.
    start_worker(self, worker);
}

void generate_screen_object_model(nb::handle self) {
    // A fresh generation forgets every earlier piece of feedback and runs with an empty feedback
    // string.
    field(self, "ai_feedback_history").attr("clear")();
    set_field(self, "last_ai_feedback", nb::str(""));
    self.attr("_start_screen_object_generation")("");
}

void regenerate_screen_object_model_with_feedback(nb::handle self) {
    nb::object answer = this_module.attr("simpledialog").attr("askstring")(
        "Regenerate + Feedback", "Tell Gemini what to amend, add, remove, or improve:",
        "initialvalue"_a = field(self, "last_ai_feedback"), "parent"_a = field(self, "root"));
    // Only Cancel (None) aborts. An empty answer still regenerates with the history so far, but
    // adds nothing to it.
    if (answer.is_none()) return;
    nb::object feedback = answer.attr("strip")();
    set_field(self, "last_ai_feedback", feedback);
    nb::object history = field(self, "ai_feedback_history");
    if (truthy(feedback)) history.attr("append")(feedback);
    nb::list numbered;
    size_t position = 0;
    // The history is numbered from 1. ["add login", "rename x"] becomes "1. add login\n2. rename
    // x".
    for (nb::handle entry : history) numbered.append(py::to_str(std::to_string(++position) + ". ") + nb::str(entry));
    self.attr("_start_screen_object_generation")(nb::str("\n").attr("join")(numbered));
}

// The merge runs on the Tk thread. Any ordinary error is masked and reported, and leaves the
// buttons as they were.
void merge_generated_screen_object_model(nb::handle self) {
    catch_ordinary(
        [&] {
            nb::object merge = generator().attr("merge_review_artifacts");
            nb::object root = py::import("os.path").attr("abspath")(py::import("os").attr("getcwd")());
            nb::object written = merge("project_root"_a = root);
            // After a successful merge the merge button is disabled until a later generation
            // succeeds.
            set_state(self, "btn_merge_som", false);
            nb::list paths;
            for (nb::handle path : written) paths.append(nb::str(path));
            nb::object listing = nb::str("\n").attr("join")(paths);
            self.attr("log_to_console")(nb::str("Merged generated Screen Object Model files:\n") + listing);
            messagebox().attr("showinfo")("Merge Generated", nb::str("Merged generated files:\n\n") + listing);
        },
        [&](const std::string& error) {
            std::string message = secrets::hide(error);
            self.attr("log_to_console")(py::to_str("Merge Generated failed: " + message), true);
            messagebox().attr("showerror")("Merge Generated", py::to_str("Failed to merge generated files:\n\n" + message));
        });
}

}  // namespace

// Registers the review group's methods on the window class. The leading-underscore entries are
// called by the flow itself: the worker calls the app-package lookup, and both generate actions
// call the start method.
void bind_review_flow(nb::class_<VisualRecorder>& cls) {
    cls.def("_current_app_package_for_generation", &current_app_package_for_generation,
            nb::sig("def _current_app_package_for_generation(self) -> str | None"),
            "The first configured device's app package, or None.")
        .def("review_recorded_steps", &review_recorded_steps, nb::sig("def review_recorded_steps(self) -> None"),
             "Review Steps: the script goes to .orvanta/ai_review/editable_steps.py for editing and comes back once "
             "the user confirms the edits are saved.")
        .def("open_ai_review_folder", &open_ai_review_folder, nb::sig("def open_ai_review_folder(self) -> None"),
             "Open Review: shows the folder of the generated code's review copies.")
        .def("generate_screen_object_model", &generate_screen_object_model,
             nb::sig("def generate_screen_object_model(self) -> None"),
             "Generate SOM + Testcase: a fresh generation from the script, its feedback history forgotten.")
        .def("regenerate_screen_object_model_with_feedback", &regenerate_screen_object_model_with_feedback,
             nb::sig("def regenerate_screen_object_model_with_feedback(self) -> None"),
             "Regenerate + Feedback: asks what to change and generates again with every feedback given so far.")
        .def("_start_screen_object_generation", &start_screen_object_generation, "user_feedback"_p = "",
             nb::sig("def _start_screen_object_generation(self, user_feedback: str = '') -> None"))
        .def("merge_generated_screen_object_model", &merge_generated_screen_object_model,
             nb::sig("def merge_generated_screen_object_model(self) -> None"),
             "Merge Generated: copies the last generation's files into the project.");
}

}  // namespace orvanta::recorder
