// The editor column: the execution-status line, the script editor with its line-number gutter and shared
// scrollbar, the editor's key and mouse bindings, the run bar and the output console.
#include <string>

#include "common/binding.hpp"
#include "recorder/layout.hpp"

namespace orvanta::recorder::layout {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// self.<method>() for an event the method does not take; the method is looked up when the event comes.
nb::object call_without_event(nb::handle self_handle, const char* method) {
    nb::object self = nb::borrow(self_handle);
    std::string name = method;
    return nb::cpp_function([self, name](nb::handle) { return self.attr(name.c_str())(); }, "event"_p);
}

// The editor's bindings, in binding order: the window's handler of each event, given the event or called
// without it. Shift-Tab arrives on X11 as ISO_Left_Tab, and the wheel as buttons 4 and 5: both are bound too.
struct EditorBinding {
    const char* sequence;
    const char* method;
    bool takes_event = true;
};

constexpr EditorBinding kEditorBindings[] = {
    {"<KeyRelease>", "on_editor_key"},
    {"<KeyPress>", "on_key_press"},
    {"<ButtonRelease-1>", "on_editor_click"},
    {"<Button-1>", "hide_autocomplete_popup", false},  // before the click's own handling
    {"<Tab>", "on_tab"},
    {"<Shift-Tab>", "on_outdent"},
    {"<ISO_Left_Tab>", "on_outdent"},
    {"<Control-Tab>", "on_outdent"},
    {"<Control-a>", "on_select_all"},
    {"<Control-A>", "on_select_all"},
    {"<Control-c>", "on_copy"},
    {"<Control-C>", "on_copy"},
    {"<Control-v>", "on_paste"},
    {"<Control-V>", "on_paste"},
    {"<Control-x>", "on_cut"},
    {"<Control-X>", "on_cut"},
    {"<Control-z>", "on_undo"},
    {"<Control-Z>", "on_undo"},
    {"<Control-y>", "on_redo"},
    {"<Control-Y>", "on_redo"},
    // Size changes and wheel turns re-align the gutter with the editor.
    {"<Configure>", "sync_gutter_yview", false},
    {"<MouseWheel>", "sync_gutter_yview", false},
    {"<Button-4>", "sync_gutter_yview", false},
    {"<Button-5>", "sync_gutter_yview", false},
};

void build_editor(const Layout& layout, nb::handle column) {
    nb::object tk = layout.tk, self = layout.self;
    nb::object container = tk.attr("Frame")(column, "bg"_a = kSectionBg);
    container.attr("pack")("fill"_a = "both", "expand"_a = true, "pady"_a = 5);
    // Packing order keeps the scrollbar at the right edge and the gutter's fixed width at the left.
    nb::object scroll = tk.attr("Scrollbar")(container, "orient"_a = "vertical");
    scroll.attr("pack")("side"_a = "right", "fill"_a = "y");
    layout.keep("editor_scroll", scroll);
    nb::object gutter = tk.attr("Text")(container, "width"_a = 5, "height"_a = 14, "bg"_a = kSectionBg, "fg"_a = kTitleFg,
                                        "font"_a = font("Consolas", 11), "bd"_a = 0, "highlightthickness"_a = 0,
                                        "yscrollcommand"_a = scroll.attr("set"), "wrap"_a = "none");
    gutter.attr("pack")("side"_a = "left", "fill"_a = "y");
    layout.keep("gutter", gutter);
    gutter.attr("bind")("<ButtonRelease-1>", layout.method("on_gutter_click"));
    nb::object editor = tk.attr("Text")(
        container, "bg"_a = "#393e46", "fg"_a = "#eeeeee", "insertbackground"_a = "#FFFFFF", "font"_a = font("Consolas", 11),
        "bd"_a = 0, "highlightthickness"_a = 0, "yscrollcommand"_a = scroll.attr("set"), "undo"_a = true,
        "autoseparators"_a = true, "selectbackground"_a = "#00adb5", "selectforeground"_a = "#222831", "width"_a = 48,
        "height"_a = 14, "wrap"_a = "none");  // a wrapped line would push the gutter's numbers out of line
    editor.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);
    layout.keep("record_log", editor);

    // The scrollbar moves editor and gutter together; the gutter, one row longer than the script, is then
    // aligned with the editor's first line.
    scroll.attr("configure")("command"_a = nb::cpp_function(
                                 [self](nb::args args) {
                                     field(self, "record_log").attr("yview")(*args);
                                     field(self, "gutter").attr("yview")(*args);
                                     self.attr("sync_gutter_yview")();
                                 },
                                 nb::name("sync_scroll")));

    editor.attr("tag_configure")("exec_pointer", "background"_a = "#1E4E2E", "foreground"_a = "#FFFFFF");
    editor.attr("tag_configure")("exec_error", "background"_a = "#6E2E2E", "foreground"_a = "#FFFFFF");
    editor.attr("tag_raise")("sel");  // a selection stays visible on the pointer line
    layout.keep("autocomplete_popup", nb::none());
    layout.keep("autocomplete_list", nb::none());

    for (const EditorBinding& binding : kEditorBindings)
        editor.attr("bind")(binding.sequence, binding.takes_event ? layout.method(binding.method)
                                                                  : call_without_event(self, binding.method));
}

struct RunButton {
    const char* attribute;
    const char* text;
    const char* command;
    bool enabled;
    const char* bg;
    const char* active_bg;
};

constexpr RunButton kRunButtons[] = {
    {"btn_run", "Run/Continue", "run_execution", true, "#107C41", "#149b52"},
    {"btn_next", "Next Step", "run_step", true, "#0078D4", "#1a91ec"},
    {"btn_stop", "Stop", "stop_execution", false, "#A80000", "#cc0000"},
};

void build_run_bar(const Layout& layout, nb::handle column) {
    nb::object toolbar = layout.tk.attr("Frame")(column, "bg"_a = kSectionBg);
    toolbar.attr("pack")("fill"_a = "x", "pady"_a = 10);
    nb::list buttons;
    for (const RunButton& run : kRunButtons) {
        nb::object button = layout.rounded_button(toolbar, "text"_a = run.text, "font"_a = font("Segoe UI", 10, "bold"),
                                                  "command"_a = layout.method(run.command),
                                                  "state"_a = run.enabled ? "normal" : "disabled", "width"_a = 128,
                                                  "height"_a = 34, "radius"_a = 13,
                                                  "font_group"_a = layout.editor_buttons);
        layout.style_btn(button, "bg"_a = run.bg, "fg"_a = "#FFFFFF", "active_bg"_a = run.active_bg,
                         "active_fg"_a = "#FFFFFF");
        layout.keep(run.attribute, button);
        buttons.append(button);
    }
    arrange_wrapped_buttons(layout.root, toolbar, buttons, 128);
}

void build_console(const Layout& layout, nb::handle column) {
    nb::object tk = layout.tk;
    tk.attr("Label")(column, "text"_a = "💻 Orvanta Python IDLE Output", "bg"_a = kSectionBg, "fg"_a = kTitleFg,
                     "font"_a = font("Helvetica", 11, "bold"))
        .attr("pack")("anchor"_a = "w", "pady"_a = pad(10, 5));
    nb::object console = tk.attr("Text")(column, "bg"_a = kSectionBg, "fg"_a = kTitleFg, "insertbackground"_a = "#FFFFFF",
                                         "height"_a = 12, "width"_a = 48, "font"_a = font("Consolas", 10),
                                         "selectbackground"_a = "#00adb5", "selectforeground"_a = "#222831",
                                         "relief"_a = "flat");
    console.attr("pack")("fill"_a = "x", "pady"_a = 5);
    layout.keep("output_console", console);
    // Read-only for the user; log_to_console enables it around each insertion.
    console.attr("insert")("end", "Python IDLE console ready.\n>>> ");
    console.attr("configure")("state"_a = "disabled");
}

}  // namespace

void build_editor_column(const Layout& layout) {
    nb::object tk = layout.tk;
    nb::object column = tk.attr("Frame")(layout.root, "bg"_a = kSectionBg, "width"_a = 370);
    column.attr("pack")("side"_a = "right", "fill"_a = "both", "expand"_a = true, "padx"_a = 10, "pady"_a = 10);
    layout.keep("idle_frame", column);
    nb::object status = tk.attr("Label")(column, "text"_a = "Execution Pointer: Line 1 (Idle)", "bg"_a = kSectionBg,
                                         "fg"_a = "#eeeeee", "font"_a = font("Helvetica", 10, "italic"));
    status.attr("pack")("anchor"_a = "w", "pady"_a = pad(0, 5));
    layout.keep("lbl_status", status);

    build_editor(layout, column);
    layout.method("_update_log_preview")();  // the script header, before the run bar and the console exist
    build_run_bar(layout, column);
    build_console(layout, column);

    nb::object adjust = make_adjust_editor_compact_mode(layout.self);
    column.attr("bind")("<Configure>", adjust);
    layout.root.attr("after")(0, adjust);
}

}  // namespace orvanta::recorder::layout
