// The window's columns, built by _setup_layout between the palette set-up and the theme pass: the screen and
// inspector columns, the action column, the editor column with its run bar and console. Each builder creates,
// places, styles and wires its widgets and stores the ones other subsystems reach as window attributes.
#pragma once
#include <nanobind/nanobind.h>

#include "recorder/recorder.hpp"

namespace orvanta::recorder::layout {

namespace nb = nanobind;

// What the builders share while the layout runs.
struct Layout {
    nb::object self;            // the window object
    nb::object root;            // its Tk root window
    nb::object tk, ttk;         // the toolkit modules, read from the module's globals
    nb::object theme;           // ui_theme
    nb::object rounded_button;  // the RoundedButton class of this layout run
    nb::object remote_pad;      // the RemotePad class of this layout run
    nb::object style_btn;       // the layout's style_btn
    // The rounded buttons of each column show their labels in one size (RoundedButton's font_group).
    nb::list inspector_buttons, action_buttons, editor_buttons;

    nb::object method(const char* name) const { return self.attr(name); }  // a bound method, looked up now
    nb::object colour(const char* key) const { return theme[key]; }
    void keep(const char* name, nb::handle widget) const { self.attr(name) = widget; }
};

// Frame colour of the sections and rows that the theme pass later recolours.
constexpr const char* kSectionBg = "#222831";
constexpr const char* kTitleFg = "#00adb5";

// Fonts as (family, size[, style]) and two-sided paddings as Tk takes them.
inline nb::tuple font(const char* family, int size) { return nb::make_tuple(family, size); }
inline nb::tuple font(const char* family, int size, const char* style) { return nb::make_tuple(family, size, style); }
inline nb::tuple pad(int before, int after) { return nb::make_tuple(before, after); }

// Screen column, inspector column (scrollable) and the empty action column frame.
void build_inspector_column(const Layout& layout);
// The scrollable action panel, its groups, and the helper rows at the bottom of the inspector panel.
void build_action_column(const Layout& layout);
// The editor column: status line, editor with gutter and scrollbar, key bindings, run bar, console and the
// compact-mode wiring. The theme pass and the first pointer follow it in _setup_layout.
void build_editor_column(const Layout& layout);

// A scrollable panel: `canvas` is the viewport inside a fixed-width column, `inner` the content frame shown as
// the canvas's window item `window_item`. The scroll region follows the content, the content follows the
// viewport's width, a vertical scrollbar in the column shows while the content is taller than the viewport, and
// a wheel turn over anything inside the panel scrolls it. `add` says whether the wheel handler is added beside
// the application's earlier ones or replaces them. Returns the scrollbar.
nb::object wire_scroll_panel(nb::handle tk, nb::handle canvas, nb::handle inner, nb::handle window_item,
                             nb::handle bind_through, bool add, const char* handler_name);
// A wheel turn over a combo box scrolls the panel it stands in and never changes the box's value: the
// toolkit's own wheel bindings of the combo box class are removed for the whole application.
void leave_wheel_to_panels(nb::handle root);

// The run bar's wrapping grid: `buttons` in a grid of as many equal columns of at least `min_cell_width`
// pixels as the container's width holds, re-placed when the container's width changes the count.
void arrange_wrapped_buttons(nb::handle root, nb::handle container, nb::list buttons, long min_cell_width = 150);
// Editor, gutter and console shrink while the editor column is narrower than 430 pixels.
nb::object make_adjust_editor_compact_mode(nb::handle self);

}  // namespace orvanta::recorder::layout
