// The console recorder: Orvanta Studio's stand-in when no window can open. A command loop on the terminal that
// performs a few device actions through the window object's Mobile, records each as a step of the recorded
// script, saves the steps on request and closes the device session on an exit word.
#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "common/string_literal.hpp"
#include "recorder/recorder.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

const char* const kBanner[] = {
    "[bold cyan]=== Orvanta CLI-based Test Recorder ===[/bold cyan]",
    "This mode runs fully in the terminal. Navigate and record actions step-by-step.\n",
    "Commands:",
    "  [green]tap[/green]      - Tap on an element (checks text, ids, and matches)",
    "  [green]fill[/green]     - Fill an input field with text",
    "  [green]get_text[/green] - Get text from an element",
    "  [green]back[/green]     - Simulate back hardware keypress",
    "  [green]inspect[/green]  - Print a map of current screen elements",
    "  [green]save[/green]     - Save the recorded script to recorded_test.py",
    "  [green]exit[/green]     - Close the recorder\n",
};

const char* const kTargetQuestion = "Enter element text, resource-id, or accessibility-desc";

nb::object ask(const char* question) { return this_module.attr("Prompt").attr("ask")(question); }

// A typed answer inside a recorded step: a Python string literal, so a quote or backslash in it keeps the
// step valid test code (a plain answer gives exactly "answer").
std::string literal(nb::handle answer) { return py::str(py::string_literal(nb::str(answer))); }

// The typed value as the terminal may show it: masked as the device engine masks its own log of it, when the
// field it went into is a password field by the engine's rule (a star a character).
std::string shown_value(nb::handle self, nb::handle value) {
    bool secret = false;
    ignore_ordinary([&] {
        secret = truthy(field(self, "mobile").attr("_executor").attr("adb").attr("_typing_into_password")());
    });
    if (!secret) return escape(value);
    return std::string(static_cast<size_t>(nb::len(nb::str(value))), '*');
}

void record(nb::handle self, const std::string& step) { field(self, "recorded_steps").attr("append")(py::to_str(step)); }

void save(nb::handle self) {
    std::string script = "# Orvanta Recorded Test Script\n"
                         "def test_recorded_flow(mobile):\n"
                         "    mobile.launch_app(\"com.android.settings\") # Modify to your app package\n";
    for (nb::handle step : field(self, "recorded_steps")) script += "    " + py::str(step) + "\n";
    nb::object record_file = field(self, "record_file");
    if (script_file::foreign(self, record_file)) {
        nb::object answer = this_module.attr("Prompt").attr("ask")(py::to_str(
            escape(record_file) + " already exists and was not written by this recorder. Replace it? " +
            escape(nb::str("[y/N]"))));
        std::string word = py::str(nb::str(answer).attr("strip")().attr("lower")());
        if (word != "y" && word != "yes") {
            print("[yellow]Not saved: " + escape(record_file) + " is left as it was.[/yellow]");
            return;
        }
    }
    // UTF-8 on every system, as the window's save: a step with "é" imports under pytest anywhere.
    nb::object file = py::import("builtins").attr("open")(record_file, "w", "encoding"_a = "utf-8");
    try_finally([&] { file.attr("write")(py::to_str(script)); }, [&] { file.attr("close")(); });
    script_file::note_written(self, record_file);
    print("[bold green]Saved script to " + escape(record_file) + "[/bold green]");
}

// Carries out one command (already trimmed and lower-cased); false on an exit word.
bool perform(nb::handle self, const std::string& command) {
    if (command == "exit" || command == "quit" || command == "q") return false;
    nb::object mobile = field(self, "mobile");
    if (command == "inspect") {
        mobile.attr("inspect")();
    } else if (command == "back") {
        mobile.attr("press_back")();
        mobile.attr("execute")();
        record(self, "mobile.press_back()");
        print("[green]Performed Back keypress[/green]");
    } else if (command == "tap") {
        nb::object target = ask(kTargetQuestion);
        mobile.attr("tap")(target);
        mobile.attr("execute")();
        record(self, "mobile.tap(" + literal(target) + ")");
        print("[green]Tapped on: " + escape(target) + "[/green]");
    } else if (command == "fill") {
        nb::object target = ask("Enter field label or resource-id");
        nb::object value = ask("Enter text to write");
        mobile.attr("fill")(target, value);
        mobile.attr("execute")();
        record(self, "mobile.fill(" + literal(target) + ", " + literal(value) + ")");
        print("[green]Filled '" + escape(target) + "' with: " + shown_value(self, value) + "[/green]");
    } else if (command == "get_text") {
        nb::object target = ask(kTargetQuestion);
        nb::object text = mobile.attr("get_text")(target);
        record(self, "mobile.get_text(" + literal(target) + ")");
        print("[green]Got text: '" + escape(text) + "' for target: " + escape(target) + "[/green]");
    } else if (command == "save") {
        save(self);
    } else {
        print("[red]Invalid action. Use: tap, fill, back, inspect, save, exit[/red]");
    }
    return true;
}

void command_loop(nb::handle self) {
    while (true) {
        bool go_on = true, input_ended = false;
        catch_ordinary(
            [&] {
                nb::object answer;
                try {
                    answer = ask("[bold yellow]record[/bold yellow]");
                } catch (nb::python_error& error) {
                    // The terminal's input has ended: no command can ever be read again.
                    if (!error.matches(PyExc_EOFError)) throw;
                    input_ended = true;
                    return;
                }
                go_on = perform(self, py::str(nb::str(answer).attr("strip")().attr("lower")()));
            },
            [&](const std::string& message) {
                print("[bold red]Action Error:[/bold red] " + escape(py::to_str(message)));
            });
        if (!go_on || input_ended) break;
    }
}

void start_cli_recorder(nb::handle self) {
    nb::object executor = field(self, "mobile").attr("_executor");
    try {
        for (const char* line : kBanner) print(line);
        command_loop(self);
    } catch (nb::python_error& error) {
        // A broken terminal ends the recorder, never with the device session left open. (An interrupt from
        // the terminal ends it at once, as the start-up expects.)
        if (!is_ordinary(error)) throw;
        cleanup_and_rethrow([&] { executor.attr("stop_session")(); });
    }
    executor.attr("stop_session")();
    print("[bold magenta]CLI Recorder exited.[/bold magenta]");
}

}  // namespace

void bind_console_recorder(nb::class_<VisualRecorder>& cls) {
    cls.def("_start_cli_recorder", &start_cli_recorder, nb::sig("def _start_cli_recorder(self) -> None"),
            "The console recorder: a command loop on the terminal (tap, fill, get_text, back, inspect, save, exit) "
            "that records steps and closes the device session when it ends.");
}

}  // namespace orvanta::recorder
