// The action column: a scrollable panel with the "Actions Control" group (screen-lock status, auto-detect
// toggle, gesture pad, the device-action buttons) and the "AI Review" group; then the helper rows (attribute
// read, dropdown choice) and a spacer at the bottom of the inspector panel.
#include "common/binding.hpp"
#include "recorder/layout.hpp"

namespace orvanta::recorder::layout {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// bg / fg / active_bg / active_fg given to style_btn; none: the palette's default button colours.
struct Colours {
    const char* bg;
    const char* fg;
    const char* active_bg;
    const char* active_fg;
    const char* disabled_fg = nullptr;  // none: style_btn's own default
};

// One button of a table. `command` names a method of the recorder window, looked up through
// layout.method when the button is built. `enabled` picks the initial state, "normal" or
// "disabled".
struct ButtonEntry {
    const char* attribute;  // none: the button is not kept on the window
    const char* text;
    bool enabled;
    const char* command;
    // Value-initialised to all nulls, so an entry that gives no colours gets the palette's
    // defaults from style_btn.
    Colours colours = {};
};

// Colour sets shared by entries of the tables below. Their disabled_fg stays null, so style_btn's
// default disabled colour applies.
constexpr Colours kTeal{"#0F766E", "#FFFFFF", "#14B8A6", "#06121F"};
constexpr Colours kSteelBlue{"#285A7A", "#FFFFFF", "#33749E", "#FFFFFF"};
constexpr Colours kSlate{"#455A64", "#FFFFFF", "#607D8B", "#FFFFFF"};
constexpr Colours kPurple{"#5C2D91", "#FFFFFF", "#7443B8", "#FFFFFF"};

// In grid order: two columns, row by row.
constexpr ButtonEntry kActionButtons[] = {
    {"btn_select_app", "Select App", true, "action_select_app", kTeal},
    {"btn_kill_app", "Kill App", true, "action_kill_app", {"#7F1D1D", "#FFFFFF", "#DC2626", "#FFFFFF"}},
    {"btn_tap", "Tap", false, "action_tap"},
    {"btn_double_tap", "Dbl Tap", false, "action_double_tap"},
    {"btn_fill", "Fill Text", false, "action_fill"},
    {"btn_clear_text", "Clear Text", false, "action_clear_text"},
    {"btn_get_text", "Get Text", false, "action_get_text"},
    {"btn_get_element", "Get El", false, "action_get_element"},
    {"btn_draw_sign", "Draw Sign", true, "action_draw_sign"},
    {"btn_set_checked", "Checked", false, "action_set_checked"},
    {"btn_wait_present", "Wait Present", false, "action_wait_present"},
    {"btn_get_all_text", "Get All Text", false, "action_get_all_text"},
    {"btn_location", "Set Loc", true, "action_location"},
    {"btn_back", "Back Key", true, "action_back"},
    {"btn_enter", "Enter/Next", true, "action_enter"},
    {"btn_refresh", "Refresh", true, "refresh_screen"},
    {"btn_screenshot_path", "Screenshot", true, "action_take_screenshot_path", kSteelBlue},
    {"btn_open_notifications", "Notify", true, "action_open_notifications", kSlate},
    {"btn_find_click_image", "Image Click", true, "action_find_click_image", kPurple},
};

// In packing order, one full-width button a row.
constexpr ButtonEntry kReviewButtons[] = {
    {nullptr, "Copy to Clipboard", true, "copy_to_clipboard"},
    {nullptr, "Save to File", true, "save_recorded_file"},
    {"btn_review_steps", "Review Steps", true, "review_recorded_steps", kSteelBlue},
    {"btn_generate_som", "Generate SOM + Testcase", true, "generate_screen_object_model",
     {"#6B4EFF", "#FFFFFF", "#7C63FF", "#FFFFFF"}},
    {"btn_regenerate_som", "Regenerate + Feedback", false, "regenerate_screen_object_model_with_feedback",
     {"#5C2D91", "#FFFFFF", "#7443B8", "#FFFFFF", "#D8CCF2"}},
    {"btn_open_review", "Open Review", false, "open_ai_review_folder",
     {"#455A64", "#FFFFFF", "#607D8B", "#FFFFFF", "#CFD8DC"}},
    {"btn_merge_som", "Merge Generated", false, "merge_generated_screen_object_model",
     {"#8A5A00", "#FFFFFF", "#B87500", "#FFFFFF", "#FFE0A3"}},
};

// Every table button is built the same way, in the same font group. Only the parent and height
// differ: 26 in the action grid, 28 in the review list.
nb::object make_button(const Layout& layout, nb::handle parent, const ButtonEntry& entry, int height) {
    return layout.rounded_button(parent, "text"_a = entry.text, "command"_a = layout.method(entry.command),
                                 "state"_a = entry.enabled ? "normal" : "disabled",
                                 "font"_a = font("Segoe UI", 9, "bold"), "height"_a = height, "radius"_a = 10,
                                 "font_group"_a = layout.action_buttons);
}

void style(const Layout& layout, nb::handle button, const Colours& colours) {
    // Only the keys set here reach style_btn. An entry with no colours calls it with no colour
    // arguments at all.
    nb::dict given;
    // bg stands for the whole set of four: when it is null, fg and the two active colours are not
    // read.
    if (colours.bg) {
        given["bg"] = colours.bg;
        given["fg"] = colours.fg;
        given["active_bg"] = colours.active_bg;
        given["active_fg"] = colours.active_fg;
    }
    // disabled_fg is checked apart from bg, so it is passed whenever an entry sets it.
    if (colours.disabled_fg) given["disabled_fg"] = colours.disabled_fg;
    layout.style_btn(button, **given);
}

void keep(const Layout& layout, const ButtonEntry& entry, nb::handle button) {
    // Entries with a null attribute, such as "Copy to Clipboard", are built and wired but not
    // stored on the window, so no later code can reach them by name.
    if (entry.attribute) layout.keep(entry.attribute, button);
}

nb::object panel_frame(const Layout& layout, nb::handle parent) {
    return layout.tk.attr("Frame")(parent, "bg"_a = layout.colour("panel"));
}

nb::object titled_group(const Layout& layout, nb::handle parent, const char* title) {
    return layout.tk.attr("LabelFrame")(parent, "text"_a = title, "bg"_a = kSectionBg, "fg"_a = kTitleFg,
                                        "font"_a = font("Helvetica", 10, "bold"), "padx"_a = 5, "pady"_a = 5);
}

// Builds the scrolling frame that holds both groups. The content frame is a window item placed
// inside the canvas rather than packed into it, so the canvas can move it when scrolling.
nb::object build_panel(const Layout& layout) {
    nb::object column = layout.self.attr("action_controls_frame");
    nb::object canvas = layout.tk.attr("Canvas")(column, "bg"_a = layout.colour("panel"), "highlightthickness"_a = 0);
    canvas.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);
    layout.keep("action_canvas", canvas);
    nb::object inner = panel_frame(layout, canvas);
    layout.keep("action_inner_frame", inner);
    // The item is anchored at its north-west corner to the canvas origin (0, 0), so the frame's
    // top-left starts at the top of the scroll area.
    nb::object item = canvas.attr("create_window")(nb::make_tuple(0, 0), "window"_a = inner, "anchor"_a = "nw");
    layout.keep("action_inner_window", item);
    // The canvas, the inner frame and its window item are handed to wire_scroll_panel with the
    // wheel handler name "_on_action_mousewheel". The scrollbar it returns is kept as
    // action_scrollbar.
    layout.keep("action_scrollbar",
                wire_scroll_panel(layout.tk, canvas, inner, item, canvas, true, "_on_action_mousewheel"));
    // Both groups are packed into this frame, so they scroll together.
    return inner;
}

void build_actions_control(const Layout& layout, nb::handle inner) {
    nb::object tk = layout.tk;
    nb::object group = titled_group(layout, inner, " ⚡ Actions Control ");
    // The group packs with expand, so it takes any extra height of the panel. The AI Review group
    // below packs only with fill x.
    group.attr("pack")("fill"_a = "both", "expand"_a = true, "padx"_a = 0, "pady"_a = 0);

    nb::object status = tk.attr("Frame")(group, "bg"_a = kSectionBg);
    status.attr("pack")("fill"_a = "x", "pady"_a = 2);
    nb::object locked = tk.attr("Label")(status, "text"_a = "🔓 Screen: Global mobile mode", "bg"_a = kSectionBg,
                                         "fg"_a = "#eeeeee", "font"_a = font("Helvetica", 9, "italic"),
                                         "wraplength"_a = 160, "justify"_a = "left");
    locked.attr("pack")("anchor"_a = "w");
    layout.keep("lbl_locked_screen", locked);
    // The button shows this variable through textvariable. Setting the kept variable changes the
    // button's label without touching the button.
    nb::object toggle_text = tk.attr("StringVar")("master"_a = layout.root, "value"_a = "🤖 Auto-Detect: OFF");
    layout.keep("_auto_detect_btn_var", toggle_text);
    nb::object toggle = tk.attr("Button")(status, "textvariable"_a = toggle_text, "bg"_a = "#2D3748", "fg"_a = "#94A3B8",
                                          "activebackground"_a = "#1E293B", "activeforeground"_a = "#FFFFFF",
                                          "font"_a = font("Segoe UI", 8, "bold"), "relief"_a = "flat", "bd"_a = 0,
                                          "cursor"_a = "hand2", "pady"_a = 2,
                                          "command"_a = layout.method("_toggle_auto_screen_detect"));
    toggle.attr("pack")("anchor"_a = "w", "fill"_a = "x", "pady"_a = pad(2, 0));
    layout.keep("btn_auto_detect_screen", toggle);

    nb::object body = panel_frame(layout, group);
    body.attr("pack")("fill"_a = "both", "expand"_a = true, "pady"_a = pad(6, 8));
    nb::object remote_frame = panel_frame(layout, body);
    remote_frame.attr("pack")("fill"_a = "x", "pady"_a = pad(0, 8));
    // The pad's presses all go to the window method "_on_remote_pad_action".
    nb::object remote_pad = layout.remote_pad(remote_frame, "command"_a = layout.method("_on_remote_pad_action"),
                                              "size"_a = 150);
    remote_pad.attr("pack")("anchor"_a = "center");
    layout.keep("remote_pad", remote_pad);
    // The screen-lock code switches the pad's centre between "Get Screen" and "Unlock" through this name.
    layout.keep("btn_unlock_screen", remote_pad);

    nb::object grid = panel_frame(layout, body);
    grid.attr("pack")("fill"_a = "x");
    // Each button's grid cell is derived from its index. Row is index / 2 and column is index % 2.
    // With the 19 entries, rows 0 to 9 are filled, and index 18, "Image Click", sits alone at row
    // 9, column 0.
    int index = 0;
    for (const ButtonEntry& entry : kActionButtons) {
        nb::object button = make_button(layout, grid, entry, 26);
        button.attr("grid")("row"_a = index / 2, "column"_a = index % 2, "padx"_a = 2, "pady"_a = 2, "sticky"_a = "ew");
        // Both columns share the width equally, also under a last button alone in its row.
        grid.attr("grid_columnconfigure")(index % 2, "weight"_a = 1, "uniform"_a = "action_buttons");
        ++index;
        // Colours are applied after the button is placed. An entry with no colours still calls
        // style_btn, with no colour arguments.
        style(layout, button, entry.colours);
        keep(layout, entry, button);
    }
}

void build_ai_review(const Layout& layout, nb::handle inner) {
    nb::object group = titled_group(layout, inner, " 🧠 AI Review ");
    // The top padding of 8 separates this group from Actions Control. Because it does not expand,
    // it keeps only the height of its buttons.
    group.attr("pack")("fill"_a = "x", "pady"_a = pad(8, 0));
    for (const ButtonEntry& entry : kReviewButtons) {
        // Each review button is its own full-width row, in table order.
        nb::object button = make_button(layout, group, entry, 28);
        button.attr("pack")("fill"_a = "x", "padx"_a = 2, "pady"_a = 3);
        style(layout, button, entry.colours);
        keep(layout, entry, button);
    }
}

// One helper row: a caption, a kept StringVar, a combo box and a button. `values` has 9 slots;
// slots an entry does not fill stay null and are skipped when the list is built.
struct HelperRow {
    const char* caption;
    const char* variable;
    const char* initial;
    const char* combo;
    const char* values[9];
    bool readonly;
    const char* button;
    const char* button_text;
    bool enabled;
    const char* command;
};

constexpr HelperRow kHelperRows[] = {
    {"Attr:", "var_attribute", "text", "cb_attributes",
     {"text", "content-desc", "resource-id", "class", "clickable", "checked", "enabled", "bounds", "avg_color"}, true,
     "btn_insert_attr", "Insert Get Attr", true, "action_insert_attribute"},
    // The option may also be typed: the box is not read-only.
    {"Dropdown Option/Index:", "var_dropdown_option", "", "cb_dropdown_options", {"0", "1", "2", "Yes", "No", "Select"},
     false, "btn_insert_dropdown", "Insert Select", false, "action_insert_dropdown"},
};

// The bottom of the inspector panel: the helper rows and a spacer under them. Each row puts its caption on a
// line of its own, above the combo box and the button, so the button keeps room for its label whatever the
// caption's length.
void build_helper_tools(const Layout& layout) {
    nb::object tk = layout.tk;
    // These rows go into right_frame, not the scrolled action panel built by build_panel.
    nb::object content = layout.self.attr("right_frame");
    tk.attr("Label")(content, "text"_a = "🛠️ Helper Tools & Attributes", "bg"_a = kSectionBg, "fg"_a = kTitleFg,
                     "font"_a = font("Helvetica", 11, "bold"))
        .attr("pack")("anchor"_a = "w", "pady"_a = pad(15, 5));
    for (const HelperRow& row : kHelperRows) {
        nb::object line = tk.attr("Frame")(content, "bg"_a = kSectionBg);
        line.attr("pack")("fill"_a = "x", "pady"_a = 2);
        // Column 1 takes all spare width, so the button, placed with sticky "ew", stretches while
        // the combo box keeps its width of 12.
        line.attr("grid_columnconfigure")(1, "weight"_a = 1);
        // The caption spans both columns of row 0, so a long caption such as "Dropdown
        // Option/Index:" does not widen the combo column.
        tk.attr("Label")(line, "text"_a = row.caption, "bg"_a = kSectionBg, "fg"_a = "#eeeeee",
                         "font"_a = font("Helvetica", 10))
            .attr("grid")("row"_a = 0, "column"_a = 0, "columnspan"_a = 2, "sticky"_a = "w");
        // The attribute row starts at "text"; the dropdown row starts empty.
        nb::object variable = tk.attr("StringVar")("master"_a = layout.root, "value"_a = row.initial);
        layout.keep(row.variable, variable);
        nb::list values;
        // Stops counting at no fixed point: it walks all 9 slots and drops the nulls. The dropdown
        // row thus lists its 6 values only.
        for (const char* value : row.values)
            if (value) values.append(value);
        nb::dict options;
        options["textvariable"] = variable;
        options["values"] = values;
        options["width"] = 12;
        // "state" is added only when the row is read-only, so the options are passed as a dict.
        // The attribute box then accepts only its listed values, while the dropdown box keeps the
        // default editable state.
        if (row.readonly) options["state"] = "readonly";
        nb::object combo = layout.ttk.attr("Combobox")(line, **options);
        combo.attr("grid")("row"_a = 1, "column"_a = 0, "padx"_a = pad(0, 5), "sticky"_a = "w");
        layout.keep(row.combo, combo);
        // Helper buttons are taller (32) and rounder (12) than the table buttons, and belong to
        // the inspector_buttons font group, not action_buttons.
        nb::object button = layout.rounded_button(line, "text"_a = row.button_text, "font"_a = font("Segoe UI", 9, "bold"),
                                                  "state"_a = row.enabled ? "normal" : "disabled",
                                                  "command"_a = layout.method(row.command), "height"_a = 32,
                                                  "radius"_a = 12, "font_group"_a = layout.inspector_buttons);
        button.attr("grid")("row"_a = 1, "column"_a = 1, "padx"_a = 5, "sticky"_a = "ew");
        // Called with no colours, so every helper button gets style_btn's defaults.
        layout.style_btn(button);
        layout.keep(row.button, button);
    }
    nb::object spacer = tk.attr("Frame")(content, "bg"_a = layout.colour("panel"), "height"_a = 110);
    spacer.attr("pack")("fill"_a = "x", "pady"_a = pad(10, 24));
    // pack_propagate(False) keeps the frame from taking its content's size, so it holds its
    // 110-pixel height. This leaves scroll room under the last row.
    spacer.attr("pack_propagate")(false);
    layout.keep("middle_scroll_spacer", spacer);
}

}  // namespace

// build_panel must run first, since both groups pack into the frame it returns. Their call order
// also sets their top-to-bottom order.
void build_action_column(const Layout& layout) {
    nb::object inner = build_panel(layout);
    build_actions_control(layout, inner);
    build_ai_review(layout, inner);
    build_helper_tools(layout);
}

}  // namespace orvanta::recorder::layout
