// The window's skeleton (screen column, inspector column, the action column's frame) and the inspector
// column's four sections: clicked elements, locator options, element properties, assertions and data tools.
#include "common/binding.hpp"
#include "recorder/layout.hpp"

namespace orvanta::recorder::layout {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// A section of the inspector panel: a titled frame packed across the panel.
nb::object section(const Layout& layout, nb::handle parent, const char* title) {
    // Each section packs across the panel with 5 pixels above and below, so sections stack in the
    // order they are built.
    nb::object frame = layout.tk.attr("LabelFrame")(parent, "text"_a = title, "bg"_a = kSectionBg, "fg"_a = kTitleFg,
                                                    "font"_a = font("Helvetica", 10, "bold"), "padx"_a = 5,
                                                    "pady"_a = 5);
    frame.attr("pack")("fill"_a = "x", "pady"_a = 5);
    return frame;
}

// Returned unpacked; each caller packs it with its own padding.
nb::object row_frame(const Layout& layout, nb::handle parent) {
    return layout.tk.attr("Frame")(parent, "bg"_a = kSectionBg);
}

// The window's columns side by side: screen, inspector (scrollable), actions; the editor column comes last.
void build_skeleton(const Layout& layout) {
    // Every column packs with side "left", so the columns appear left to right in the order they
    // are packed here; anything packed later lands to their right.
    nb::object tk = layout.tk, root = layout.root;
    // A 300 by 680 frame that fills vertically but does not expand. The screenshot canvas sits
    // centred inside it.
    nb::object left_frame = tk.attr("Frame")(root, "bg"_a = layout.colour("panel"), "width"_a = 300, "height"_a = 680,
                                             "highlightthickness"_a = 1,
                                             "highlightbackground"_a = layout.colour("border"));
    left_frame.attr("pack")("side"_a = "left", "fill"_a = "y", "expand"_a = false, "padx"_a = 10, "pady"_a = 10);
    layout.keep("left_frame", left_frame);
    nb::object canvas = tk.attr("Canvas")(left_frame, "bg"_a = "#020617", "highlightthickness"_a = 0);
    canvas.attr("pack")("anchor"_a = "center", "expand"_a = true);
    layout.keep("canvas", canvas);
    // Clicks and pointer motion on the screenshot go to on_canvas_click and on_canvas_hover.
    canvas.attr("bind")("<Button-1>", layout.method("on_canvas_click"));
    canvas.attr("bind")("<Motion>", layout.method("on_canvas_hover"));

    // The inspector and action columns keep their widths whatever their content asks.
    nb::object outer = tk.attr("Frame")(root, "bg"_a = layout.colour("panel"), "width"_a = 330, "highlightthickness"_a = 1,
                                        "highlightbackground"_a = layout.colour("border"));
    outer.attr("pack")("side"_a = "left", "fill"_a = "both", "padx"_a = 10, "pady"_a = 10);
    // With propagation off, the frame keeps its 330 pixel width instead of shrinking or growing to
    // fit the inspector sections.
    outer.attr("pack_propagate")(false);
    layout.keep("right_frame_outer", outer);
    nb::object actions = tk.attr("Frame")(root, "bg"_a = layout.colour("panel"), "width"_a = 190, "highlightthickness"_a = 1,
                                          "highlightbackground"_a = layout.colour("border"));
    actions.attr("pack")("side"_a = "left", "fill"_a = "y", "padx"_a = pad(0, 10), "pady"_a = 10);
    // The action column likewise keeps its 190 pixel width whatever buttons are later put in it.
    actions.attr("pack_propagate")(false);
    layout.keep("action_controls_frame", actions);

    nb::object viewport = tk.attr("Canvas")(outer, "bg"_a = layout.colour("panel"), "highlightthickness"_a = 0,
                                            "width"_a = 308);
    viewport.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);
    layout.keep("right_canvas", viewport);
    // The content frame is not packed. It is embedded in the viewport canvas as a window item, so
    // the sections scroll with the canvas.
    nb::object content = tk.attr("Frame")(viewport, "bg"_a = layout.colour("panel"));
    layout.keep("right_frame", content);
    // The item is anchored at its top-left corner, 12 pixels down from the canvas origin.
    nb::object item = viewport.attr("create_window")(nb::make_tuple(0, 12), "window"_a = content, "anchor"_a = "nw");
    layout.keep("right_frame_window", item);
    // The scrollbar that wire_scroll_panel returns is kept as right_scrollbar, next to the canvas,
    // content and window item it connects.
    layout.keep("right_scrollbar", wire_scroll_panel(tk, viewport, content, item, root, false, "_on_mousewheel"));
    leave_wheel_to_panels(root);
}

// One navigation button: the attribute it is kept under on self, its label, and the name of the
// method it calls.
struct NavButton {
    const char* attribute;
    const char* text;
    const char* command;
};

// The order here sets the grid columns 0 to 3 from left to right.
constexpr NavButton kNavButtons[] = {
    {"btn_select_parent", "↑ Parent", "select_parent_element"},
    {"btn_prev_sibling", "← Sibling", "select_prev_sibling_element"},
    {"btn_next_sibling", "→ Sibling", "select_next_sibling_element"},
    {"btn_select_child", "↓ Child", "select_child_element"},
};

void build_clicked_elements(const Layout& layout) {
    nb::object tk = layout.tk;
    nb::object frame = section(layout, layout.self.attr("right_frame"), " 🎯 Clicked Elements ");
    // With exportselection 0, selecting text in another widget does not clear this list's
    // selection.
    nb::object list = tk.attr("Listbox")(frame, "bg"_a = "#393e46", "fg"_a = "#eeeeee", "selectbackground"_a = "#00adb5",
                                         "height"_a = 4, "font"_a = font("Helvetica", 9), "exportselection"_a = 0,
                                         "relief"_a = "flat");
    list.attr("pack")("fill"_a = "x", "pady"_a = 2);
    layout.keep("list_elements", list);
    // Choosing a row calls on_element_selected.
    list.attr("bind")("<<ListboxSelect>>", layout.method("on_element_selected"));

    nb::object nav_frame = row_frame(layout, frame);
    nav_frame.attr("pack")("fill"_a = "x", "pady"_a = 4);
    // One uniform group with weight 1 gives all four columns the same width, whatever their
    // labels.
    for (int column = 0; column < 4; ++column)
        nav_frame.attr("grid_columnconfigure")(column, "weight"_a = 1, "uniform"_a = "nav_buttons");
    int column = 0;
    for (const NavButton& nav : kNavButtons) {
        // Every navigation button starts disabled, so no move is offered before an element is
        // selected.
        nb::object button = layout.rounded_button(nav_frame, "text"_a = nav.text, "font"_a = font("Segoe UI", 9, "bold"),
                                                  "state"_a = "disabled", "command"_a = layout.method(nav.command),
                                                  "height"_a = 30, "radius"_a = 11,
                                                  "font_group"_a = layout.inspector_buttons);
        button.attr("grid")("row"_a = 0, "column"_a = column++, "padx"_a = 2, "sticky"_a = "ew");
        layout.style_btn(button);
        layout.keep(nav.attribute, button);
    }

    // The frame starts empty and packed; the sibling index buttons are put into it later.
    nb::object siblings = row_frame(layout, frame);
    siblings.attr("pack")("fill"_a = "x", "pady"_a = 2);
    layout.keep("siblings_indices_frame", siblings);
}

void build_locator_options(const Layout& layout) {
    nb::object frame = section(layout, layout.self.attr("right_frame"), " 🏷️ Locator Options ");
    nb::object header = row_frame(layout, frame);
    header.attr("pack")("fill"_a = "x", "pady"_a = pad(0, 2));
    // Unlike the navigation buttons, the copy button is created enabled.
    nb::object copy = layout.rounded_button(header, "text"_a = "📋 Copy Locator", "font"_a = font("Segoe UI", 9, "bold"),
                                            "command"_a = layout.method("copy_locator_to_clipboard"), "height"_a = 28,
                                            "radius"_a = 10, "state"_a = "normal",
                                            "font_group"_a = layout.inspector_buttons);
    copy.attr("pack")("fill"_a = "x");
    layout.style_btn(copy, "bg"_a = "#0F766E", "fg"_a = "#FFFFFF", "active_bg"_a = "#14B8A6", "active_fg"_a = "#06121F");
    layout.keep("btn_copy_locator", copy);
    // The proposals are drawn in the section titles' colour.
    nb::object list = layout.tk.attr("Listbox")(frame, "bg"_a = "#393e46", "fg"_a = "#00adb5",
                                                "selectbackground"_a = "#00adb5", "height"_a = 3,
                                                "font"_a = font("Helvetica", 9), "exportselection"_a = 0,
                                                "relief"_a = "flat");
    list.attr("pack")("fill"_a = "x", "pady"_a = 2);
    layout.keep("list_locators", list);
}

void build_element_properties(const Layout& layout) {
    nb::object frame = section(layout, layout.self.attr("right_frame"), " 🔍 Element Properties ");
    nb::object header = row_frame(layout, frame);
    header.attr("pack")("fill"_a = "x", "pady"_a = 2);
    // Uses the default style_btn colours, unlike the teal Copy Locator button.
    nb::object copy = layout.rounded_button(header, "text"_a = "Copy Properties", "font"_a = font("Segoe UI", 9, "bold"),
                                            "command"_a = layout.method("copy_properties_to_clipboard"),
                                            "height"_a = 32, "radius"_a = 12, "state"_a = "normal",
                                            "font_group"_a = layout.inspector_buttons);
    copy.attr("pack")("fill"_a = "x");
    layout.style_btn(copy);
    // Read-only: code that writes the properties enables the text first.
    // Lines break between words: the hint and the properties read as text, never "i" / "nspect".
    nb::object text = layout.tk.attr("Text")(frame, "bg"_a = "#393e46", "fg"_a = "#eeeeee", "height"_a = 6, "width"_a = 45,
                                             "font"_a = font("Consolas", 10), "relief"_a = "flat", "wrap"_a = "word");
    text.attr("pack")("fill"_a = "x", "pady"_a = 2);
    // The hint goes in before the text is disabled, because Tk ignores inserts into a disabled
    // Text widget.
    text.attr("insert")("end", "Click on the device screen on the left to inspect elements...");
    text.attr("configure")("state"_a = "disabled");
    layout.keep("prop_text", text);
}

// One tool row: a caption, the attribute its combobox is kept under, exactly five choices, and the
// button's label, method and background colour.
struct ToolRow {
    const char* caption;
    const char* combo;
    const char* values[5];
    const char* button_text;
    const char* command;
    const char* bg;
};

constexpr ToolRow kToolRows[] = {
    {"Assert:", "combo_assertion",
     {"Verify Contains Text", "Verify Exact Text", "Verify Present", "Verify Enabled", "Verify Checked"}, "Apply",
     "action_apply_assertion", "#059669"},
    {"Data:", "combo_fixture_maker", {"Random Email", "Random Phone", "Person Name", "Timestamp", "UUID"}, "Insert",
     "action_insert_fixture_maker", "#2563EB"},
};

void build_assertion_tools(const Layout& layout) {
    nb::object frame = section(layout, layout.self.attr("right_frame"), " 🧪 Assertions & Data Tools ");
    // Each row packs its caption on the left, the combobox filling the middle and the button on
    // the right.
    for (const ToolRow& row : kToolRows) {
        nb::object line = row_frame(layout, frame);
        line.attr("pack")("fill"_a = "x", "pady"_a = 2);
        layout.tk.attr("Label")(line, "text"_a = row.caption, "bg"_a = kSectionBg, "fg"_a = "#eeeeee",
                                "font"_a = font("Segoe UI", 9, "bold"))
            .attr("pack")("side"_a = "left", "padx"_a = pad(0, 2));
        nb::list values;
        for (const char* value : row.values) values.append(value);
        // Read-only, so only the five listed choices can be picked; the first one is preselected
        // below.
        nb::object combo = layout.ttk.attr("Combobox")(line, "values"_a = values, "state"_a = "readonly",
                                                       "font"_a = font("Segoe UI", 8), "width"_a = 18);
        combo.attr("set")(row.values[0]);
        combo.attr("pack")("side"_a = "left", "fill"_a = "x", "expand"_a = true, "padx"_a = 2);
        layout.keep(row.combo, combo);
        // Only the combobox is kept on self; the button is reachable only through its command.
        nb::object button = layout.rounded_button(line, "text"_a = row.button_text, "font"_a = font("Segoe UI", 8, "bold"),
                                                  "command"_a = layout.method(row.command), "height"_a = 22,
                                                  "radius"_a = 6, "state"_a = "normal",
                                                  "font_group"_a = layout.inspector_buttons);
        button.attr("pack")("side"_a = "right", "padx"_a = 2);
        layout.style_btn(button, "bg"_a = row.bg, "fg"_a = "#FFFFFF");
    }
}

}  // namespace

void build_inspector_column(const Layout& layout) {
    // The skeleton must come first, since every section is put into right_frame, which it creates;
    // the sections then stack top to bottom in this call order.
    build_skeleton(layout);
    build_clicked_elements(layout);
    build_locator_options(layout);
    build_element_properties(layout);
    build_assertion_tools(layout);
}

}  // namespace orvanta::recorder::layout
