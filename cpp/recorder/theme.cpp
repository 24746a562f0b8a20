// The Studio's colours: one palette of twenty named colours, the themed-widget styles made from it, style_btn
// (one button's colours) and the theme pass that restyles the whole widget tree by kind.
#include <utility>
#include <vector>

#include "common/binding.hpp"
#include "common/pyclass.hpp"
#include "common/pytext.hpp"
#include "recorder/recorder.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;
using namespace nb::literals;

// Builds a new dict from the twenty fixed pairs on every call, so a caller that edits its palette
// never changes the table or another caller's copy.
nb::dict palette() {
    static constexpr std::pair<const char*, const char*> kColours[] = {
        {"bg", "#0F172A"},          {"panel", "#111827"},       {"surface", "#1F2937"},
        {"surface_alt", "#273449"}, {"border", "#334155"},      {"text", "#E5E7EB"},
        {"muted", "#94A3B8"},       {"accent", "#38BDF8"},      {"accent_dark", "#0284C7"},
        {"accent_text", "#06121F"}, {"success", "#22C55E"},     {"success_hover", "#16A34A"},
        {"danger", "#EF4444"},      {"danger_hover", "#DC2626"}, {"warning", "#F59E0B"},
        {"warning_hover", "#D97706"}, {"purple", "#7C3AED"},    {"purple_hover", "#8B5CF6"},
        {"blue", "#2563EB"},        {"blue_hover", "#3B82F6"},
    };
    nb::dict theme;
    for (const auto& [key, colour] : kColours) theme[key] = colour;
    return theme;
}

namespace {

// ttk's Style.map takes, for each option, a list of (state, value) pairs; this builds a list of
// one pair, for example [("active", accent)].
nb::list state_map(const char* state, nb::handle colour) {
    nb::list entries;
    entries.append(nb::make_tuple(state, colour));
    return entries;
}

}  // namespace

void configure_styles(nb::handle root, nb::handle theme) {
    // The style is bound to the root window, and theme_use runs first so that every configure and
    // map call below applies to the theme now in use.
    nb::object style = this_module.attr("ttk").attr("Style")(root);
    style.attr("theme_use")("clam");
    style.attr("configure")("TLabel", "background"_a = colour(theme, "panel"), "foreground"_a = colour(theme, "text"),
                            "font"_a = nb::make_tuple("Segoe UI", 10));
    // ttk's dotted style names inherit from the part after the dot, so Header.TLabel keeps the
    // panel background set on TLabel and overrides only the font and the foreground.
    style.attr("configure")("Header.TLabel", "font"_a = nb::make_tuple("Segoe UI", 14, "bold"),
                            "foreground"_a = colour(theme, "accent"));
    style.attr("configure")("TButton", "font"_a = nb::make_tuple("Segoe UI", 10, "bold"),
                            "background"_a = colour(theme, "surface"), "foreground"_a = colour(theme, "text"));
    // All three border colours get the same value, so the combobox's edge shows in one colour.
    style.attr("configure")("TCombobox", "fieldbackground"_a = colour(theme, "surface"), "background"_a = colour(theme, "surface"),
                            "foreground"_a = colour(theme, "text"), "arrowcolor"_a = colour(theme, "accent"),
                            "bordercolor"_a = colour(theme, "border"), "lightcolor"_a = colour(theme, "border"),
                            "darkcolor"_a = colour(theme, "border"));
    // While a button is active its background is the accent colour; in every other state it keeps
    // the surface colour from configure.
    style.attr("map")("TButton", "background"_a = state_map("active", colour(theme, "accent")));
    // A readonly combobox keeps the surface colour for its field instead of the background the
    // theme gives that state.
    style.attr("map")("TCombobox",
                      "fieldbackground"_a = state_map("readonly", colour(theme, "surface")));
}

namespace {

// A None class never matches, so a widget class that attribute_or_none could not find is skipped
// rather than raising; a result of -1 from PyObject_IsInstance becomes a Python error.
bool is_instance(nb::handle object, nb::handle cls) {
    if (cls.is_none()) return false;
    int result = PyObject_IsInstance(object.ptr(), cls.ptr());
    if (result < 0) throw nb::python_error();
    return result != 0;
}

// An empty colour (None or "") takes the palette's default.
nb::object colour_or(nb::handle given, nb::handle theme, const char* key) {
    // Both None and any falsy value fall back to the palette, for example bg="" with the key
    // "surface" gives theme["surface"].
    if (given.is_none() || !truthy(given)) return theme[key];
    return nb::borrow(given);
}

// cget may return a Tcl object rather than a str, so the state is compared through its str form.
bool disabled(nb::handle button) { return nb::str(button.attr("cget")("state")).equal(nb::str("disabled")); }

}  // namespace

// Returns a Python callable named style_btn that holds the palette and the RoundedButton class;
// each argument left as None takes its colour from the palette when the callable is called.
nb::object make_style_btn(nb::handle theme_handle, nb::handle rounded_button_handle) {
    nb::object theme = nb::borrow(theme_handle), rounded_button = nb::borrow(rounded_button_handle);
    return nb::cpp_function(
        [theme, rounded_button](nb::handle btn, nb::handle bg_in, nb::handle fg_in, nb::handle active_bg_in,
                                nb::handle active_fg_in, nb::handle disabled_fg) {
            nb::object bg = colour_or(bg_in, theme, "surface"), fg = colour_or(fg_in, theme, "text");
            nb::object active_bg = colour_or(active_bg_in, theme, "accent");
            nb::object active_fg = colour_or(active_fg_in, theme, "accent_text");
            nb::tuple font = nb::make_tuple("Segoe UI", 9, "bold");
            // A RoundedButton receives only its colours and font; it returns before the relief,
            // padding, highlight ring and hover bindings that a plain button gets.
            if (is_instance(btn, rounded_button)) {
                btn.attr("configure")("bg"_a = bg, "fg"_a = fg, "activebackground"_a = active_bg,
                                      "activeforeground"_a = active_fg, "disabledforeground"_a = disabled_fg,
                                      "font"_a = font);
                return;
            }
            btn.attr("configure")("bg"_a = bg, "fg"_a = fg, "activebackground"_a = active_bg,
                                  "activeforeground"_a = active_fg, "disabledforeground"_a = disabled_fg,
                                  "font"_a = font, "relief"_a = "flat", "bd"_a = 0, "padx"_a = 10, "pady"_a = 6,
                                  "cursor"_a = "hand2", "highlightthickness"_a = 1,
                                  "highlightbackground"_a = colour(theme, "border"), "highlightcolor"_a = active_bg);
            nb::object button = nb::borrow(btn);
            // Tk's bind with no "+" replaces the previous binding for the same sequence, so
            // styling one button twice leaves only the latest Enter and Leave handlers.
            btn.attr("bind")("<Enter>", nb::cpp_function([button, active_bg, active_fg](nb::handle) {
                // A disabled button ignores the pointer, so hovering never lights it up.
                if (disabled(button)) return;
                button.attr("configure")("bg"_a = active_bg, "fg"_a = active_fg, "highlightbackground"_a = active_bg);
            }));
            // Leave restores the colours captured when style_btn was called, so a background set
            // later with configure is lost after the next hover.
            btn.attr("bind")("<Leave>", nb::cpp_function([button, bg, fg, theme](nb::handle) {
                if (disabled(button)) return;
                button.attr("configure")("bg"_a = bg, "fg"_a = fg, "highlightbackground"_a = colour(theme, "border"));
            }));
        },
        nb::name("style_btn"), "btn"_p, "bg"_p = nb::none(), "fg"_p = nb::none(), "active_bg"_p = nb::none(),
        "active_fg"_p = nb::none(), "disabled_fg"_p = "#A8B3C7",
        nb::sig("def style_btn(btn: object, bg: str | None = None, fg: str | None = None, "
                "active_bg: str | None = None, active_fg: str | None = None, disabled_fg: str = '#A8B3C7') -> None"));
}

namespace {

// Restyles one widget by its kind; returns false for the window's own widget kinds, which keep their looks
// and whose inner items are not widgets of the tree.
bool restyle(nb::handle widget, nb::handle theme, nb::handle tk, nb::handle rounded_button, nb::handle remote_pad) {
    // A RoundedButton keeps its looks, and its children are not visited.
    if (is_instance(widget, rounded_button)) return false;
    // A RemotePad only gets the panel background; its inner items are not visited.
    if (is_instance(widget, remote_pad)) {
        widget.attr("configure")("bg"_a = colour(theme, "panel"));
        return false;
    }
    nb::object configure = widget.attr("configure");
    if (is_instance(widget, tk.attr("LabelFrame"))) {
        configure("bg"_a = colour(theme, "panel"), "fg"_a = colour(theme, "accent"), "font"_a = nb::make_tuple("Segoe UI", 10, "bold"),
                  "padx"_a = 8, "pady"_a = 8, "highlightbackground"_a = colour(theme, "border"));
    } else if (is_instance(widget, tk.attr("Frame"))) {
        configure("bg"_a = colour(theme, "panel"));
    } else if (is_instance(widget, tk.attr("Label"))) {
        configure("bg"_a = colour(theme, "panel"), "fg"_a = colour(theme, "text"), "font"_a = nb::make_tuple("Segoe UI", 10));
    } else if (is_instance(widget, tk.attr("Text"))) {
        configure("bg"_a = colour(theme, "surface"), "fg"_a = colour(theme, "text"), "insertbackground"_a = colour(theme, "text"),
                  "selectbackground"_a = colour(theme, "accent"), "selectforeground"_a = colour(theme, "accent_text"),
                  "font"_a = nb::make_tuple("Cascadia Mono", 10), "relief"_a = "flat", "bd"_a = 0,
                  "highlightthickness"_a = 1, "highlightbackground"_a = colour(theme, "border"));
    } else if (is_instance(widget, tk.attr("Listbox"))) {
        configure("bg"_a = colour(theme, "surface"), "fg"_a = colour(theme, "text"), "selectbackground"_a = colour(theme, "accent"),
                  "selectforeground"_a = colour(theme, "accent_text"), "font"_a = nb::make_tuple("Segoe UI", 9),
                  "relief"_a = "flat", "bd"_a = 0, "highlightthickness"_a = 1,
                  "highlightbackground"_a = colour(theme, "border"));
    } else if (is_instance(widget, tk.attr("Canvas"))) {
        configure("bg"_a = colour(theme, "panel"), "highlightthickness"_a = 0);
    } else if (is_instance(widget, tk.attr("Scrollbar"))) {
        configure("bg"_a = colour(theme, "surface"), "troughcolor"_a = colour(theme, "panel"), "activebackground"_a = colour(theme, "accent"),
                  "highlightbackground"_a = colour(theme, "panel"));
    }
    // Every other kind, including the ttk widgets, is left as it is but still descended into.
    return true;
}

// Gives None when the attribute is missing, so restyling goes on with fewer widget kinds to match.
nb::object attribute_or_none(nb::handle self, const char* name) {
    return nb::getattr(self, name, nb::none());
}

}  // namespace

void apply_modern_widget_theme(nb::handle self) {
    nb::object theme = attribute_or_none(self, "ui_theme");
    // With no ui_theme, or an empty one, nothing is restyled.
    if (theme.is_none() || !truthy(theme)) return;
    nb::object rounded_button = attribute_or_none(self, "RoundedButton");
    nb::object remote_pad = attribute_or_none(self, "RemotePad");
    nb::object tk = this_module.attr("tk");

    // Depth first, a widget before its children, children in the toolkit's order. A widget whose restyling
    // fails is still descended into; listing children is not guarded.
    std::vector<nb::object> pending{field(self, "root")};
    // An explicit stack of pending widgets stands in for recursion, so a deep widget tree never
    // deepens the C++ call stack.
    while (!pending.empty()) {
        nb::object widget = std::move(pending.back());
        pending.pop_back();
        // descend starts as true, so when restyle raises an ordinary error before it returns, the
        // widget's children are still visited.
        bool descend = true;
        ignore_ordinary([&] { descend = restyle(widget, theme, tk, rounded_button, remote_pad); });
        if (!descend) continue;
        nb::list children = nb::list(widget.attr("winfo_children")());
        // Children are pushed last-first so that the first child is popped next: for the children
        // [a, b, c] the pushes are c, b, a, and a is restyled first.
        for (size_t i = children.size(); i > 0; --i) pending.push_back(children[i - 1]);
    }

    // Final colours and fonts of the named widgets; the first one missing ends the fix-ups silently.
    ignore_ordinary([&] {
        // These calls come after the tree pass so that they override the colours that pass gave
        // these widgets by their kind.
        field(self, "canvas").attr("configure")("bg"_a = "#020617");
        field(self, "record_log").attr("configure")("font"_a = nb::make_tuple("Cascadia Mono", 11));
        field(self, "gutter").attr("configure")("bg"_a = colour(theme, "bg"), "fg"_a = colour(theme, "accent"),
                                                "font"_a = nb::make_tuple("Cascadia Mono", 11));
        field(self, "output_console").attr("configure")("bg"_a = "#020617", "fg"_a = colour(theme, "success"),
                                                        "font"_a = nb::make_tuple("Cascadia Mono", 10));
        field(self, "lbl_status").attr("configure")("fg"_a = colour(theme, "muted"),
                                                    "font"_a = nb::make_tuple("Segoe UI", 10, "italic"));
        field(self, "lbl_locked_screen").attr("configure")("fg"_a = colour(theme, "muted"),
                                                           "font"_a = nb::make_tuple("Segoe UI", 9, "italic"));
    });
}

}  // namespace orvanta::recorder
