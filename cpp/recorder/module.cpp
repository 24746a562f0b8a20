// orvanta.recorder: Orvanta Studio, the desktop visual inspector and recorder, and its program entry.
#include <nanobind/nanobind.h>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/actions.hpp"
#include "recorder/editor.hpp"
#include "recorder/inspector.hpp"
#include "recorder/recorder.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;
using namespace orvanta::binding;

namespace orvanta::recorder {

// Markup goes through the module's rich console, so rich tags like [dim] are rendered there.
void print(std::string_view markup) { this_module.attr("console").attr("print")(py::to_str(markup)); }

// Escapes rich markup, so square brackets inside a value are printed as text rather than read as
// tags.
std::string escape(nb::handle value) {
    return py::str(py::import("rich.markup").attr("escape")(nb::str(value)));
}

}  // namespace orvanta::recorder

namespace {

// The program entry: one window object, kept as the module's `recorder`, saving to `output` when given.
int run_studio(nb::handle output) {
    // The window is stored as the module's `recorder` before start, so code run inside the Studio
    // can reach it through the module.
    nb::module_ module = py::import(recorder::kModule);
    nb::object window = module.attr("VisualRecorder")();
    module.attr("recorder") = window;
    // The output path is made absolute before start, so a later change of working folder does not
    // change where the script is saved.
    if (!output.is_none()) set_field(window, "record_file", py::import("os.path").attr("abspath")(output));
    window.attr("start")();
    // Ended by Ctrl-C in the terminal: the shell's status for an interrupted program.
    return truthy(nb::getattr(window, "_interrupted", nb::bool_(false))) ? 130 : 0;
}

}  // namespace

NB_MODULE(recorder, m) {
    m.doc() = "Orvanta Studio: the visual inspector and recorder window, with its console fallback.";

    // The system modules and the console class are module globals: lines run in the Studio use them unimported.
    for (const char* name : {"os", "sys", "tempfile", "time"}) m.attr(name) = py::import(name);
    nb::object console_class = py::import("rich.console").attr("Console");
    m.attr("Console") = console_class;
    m.attr("Mobile") = py::import("orvanta.api.mobile").attr("Mobile");
    recorder::load_toolkit(m);
    // The console instance is created after load_toolkit and shared by print.
    m.attr("console") = console_class();
    m.attr("Prompt") = py::import("rich.prompt").attr("Prompt");
    recorder::fix_toolkit_library(m);

    // dynamic_attr lets the bound methods store fields such as ui_theme and RoundedButton on the
    // window object.
    nb::class_<recorder::VisualRecorder> cls(m, "VisualRecorder", nb::dynamic_attr(), nb::is_weak_referenceable(),
                                             "Orvanta Studio: visual inspector and recorder of test steps.");
    recorder::bind_window(cls);
    recorder::bind_layout(cls);
    recorder::actions::bind_runner(cls);
    recorder::actions::bind_element_actions(cls);
    recorder::actions::bind_text_reads(cls);
    recorder::actions::bind_widget_actions(cls);
    recorder::actions::bind_assertions(cls);
    recorder::actions::bind_device_actions(cls);
    recorder::actions::bind_image_click(cls);
    recorder::actions::bind_screen_context(cls);
    recorder::actions::bind_screen_popup(cls);
    recorder::bind_recorded_script(cls);
    recorder::bind_pointer(cls);
    recorder::bind_editor_keys(cls);
    recorder::bind_autocomplete(cls);
    recorder::bind_output_console(cls);
    recorder::bind_evidence(cls);
    recorder::bind_script_runner(cls);
    recorder::bind_review_flow(cls);
    recorder::inspector::bind_capture(cls);
    recorder::inspector::bind_picking(cls);
    recorder::inspector::bind_tree(cls);
    recorder::inspector::bind_locators(cls);
    recorder::inspector::bind_properties(cls);
    recorder::bind_console_recorder(cls);
    // Stays None until main creates the window.
    m.attr("recorder") = nb::none();
    recorder::statements::bind_checks(m);

    // main returns 130 when the window recorded an interruption, otherwise 0.
    m.def("main", &run_studio, "output"_p = nb::none(),
          nb::sig("def main(output: str | None = None) -> int"),
          "Opens Orvanta Studio; recorded scripts are saved to `output` (default: recorded_test.py in the working "
          "folder). Returns the exit status.");
    // Builds a style_btn from any palette and RoundedButton class, apart from the one the layout
    // creates for itself.
    m.def("_make_style_btn", &recorder::make_style_btn, "theme"_p, "rounded_button_class"_p,
          nb::sig("def _make_style_btn(theme: dict, rounded_button_class: type) -> object"),
          "The layout's style_btn for a palette and a RoundedButton class (the layout makes its own).");
}
