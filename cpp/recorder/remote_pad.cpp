// RemotePad: the circular gesture pad, a tkinter.Canvas subclass with four swipe segments around a centre
// button. It hit-tests, highlights and reports the zone name to its command; the recorder actions decide what
// happens. Configuring its state switches the centre between "get_screen" (disabled) and "unlock" (normal).
#include <algorithm>
#include <cmath>
#include <tuple>

#include "common/binding.hpp"
#include "common/pyclass.hpp"
#include "common/pytext.hpp"
#include "recorder/recorder.hpp"
#include "recorder/widgets.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;
using namespace nb::literals;
namespace w = widgets;

namespace {

// Segments in drawing order: zone name and start angle (degrees counter-clockwise from three o'clock).
constexpr std::pair<const char*, int> kSegments[] = {{"up", 46}, {"right", -44}, {"down", 226}, {"left", 136}};

// Sets the mode and the label together, so they stay paired: "get_screen" goes with "Get\nScreen"
// and "unlock" goes with "Unlock". The mode is what a click on the centre reports, and what the
// cget for "state" reads back.
void set_centre(nb::handle self, const char* mode, const char* text) {
    set_field(self, "_center_mode", nb::str(mode));
    set_field(self, "_center_text", nb::str(text));
}

// Hit-tests against a square whose side is the widget's width. With width 172 the centre is at 86,
// the centre disc reaches 41.28 and the ring reaches 82.56. The point (130, 90) gives dx=44, dy=4
// and a distance of about 44.2, so it falls in the ring and is horizontal: "right". A tie where
// |dx| equals |dy| falls to up or down.
nb::object zone_at(nb::handle self, double x, double y) {
    // The width is clamped to at least 1, so an unmapped canvas still yields a positive size.
    double size = static_cast<double>(std::max(nb::cast<long long>(self.attr("winfo_width")()), 1LL));
    double center = size / 2;
    double dx = x - center, dy = y - center;
    double distance = std::pow(dx * dx + dy * dy, 0.5);
    // A point inside the centre disc reports the current centre mode, not a fixed name. A click
    // there sends "get_screen" or "unlock".
    if (distance <= 0.24 * size) return field(self, "_center_mode");
    // A point beyond the outer ring reports None, which the click handler ignores.
    if (distance > 0.48 * size) return nb::none();
    if (std::fabs(dx) > std::fabs(dy)) return nb::str(dx > 0 ? "right" : "left");
    return nb::str(dy > 0 ? "down" : "up");
}

}  // namespace

// Builds a new class on each call. Every method closes over this window's palette and tk module,
// so pads made from one class share that theme.
nb::object make_remote_pad_class(nb::handle theme_handle, nb::handle tk_handle) {
    nb::object theme = nb::borrow(theme_handle), tk = nb::borrow(tk_handle);
    nb::dict ns;
    ns["__doc__"] = "Circular remote-style gesture pad for tap and directional swipes.";

    ns["__init__"] = pyclass::method(
        "__init__",
        [theme, tk](nb::handle self, nb::handle parent, nb::object command, nb::kwargs kw) {
            nb::dict options = nb::borrow<nb::dict>(kw);
            // "size" is removed from the options before they reach the canvas, and becomes both
            // width and height. The default is 172.
            nb::object size = w::pop(options, "size", nb::int_(172));
            nb::dict fixed;
            fixed["width"] = size;
            fixed["height"] = size;
            fixed["bg"] = colour(theme, "panel");
            fixed["highlightthickness"] = 0;
            fixed["bd"] = 0;
            fixed["cursor"] = "hand2";
            // The remaining caller options are handed to the canvas init along with these fixed
            // ones.
            w::init_canvas(tk, self, parent, fixed, options);
            // The fields are set before the bindings so that the first <Configure> redraw finds
            // them.
            set_field(self, "_command", command);
            set_field(self, "_hover_target", nb::none());
            set_centre(self, "get_screen", "Get\nScreen");
            // Redraws on every resize and on first display. This is the only call that draws the
            // pad initially.
            w::bind_method(self, "<Configure>", "_draw", false);
            w::bind_method(self, "<Motion>", "_on_motion", true);
            w::bind_method(self, "<Leave>", "_on_leave", true);
            w::bind_method(self, "<Button-1>", "_on_click", true);
        },
        "parent"_p, "command"_p = nb::none(), "kw"_a,
        nb::sig("def __init__(self, parent: object, command: object = None, **kw: object) -> None"));

    ns["_target_for_point"] = pyclass::method(
        "_target_for_point",
        [](nb::handle self, nb::handle x, nb::handle y) {
            // Both coordinates go through float, so integer event coordinates work too.
            return zone_at(self, nb::cast<double>(nb::float_(x)), nb::cast<double>(nb::float_(y)));
        },
        "x"_p, "y"_p, nb::sig("def _target_for_point(self, x: float, y: float) -> str | None"));

    ns["_segment_fill"] = pyclass::method(
        "_segment_fill",
        [theme](nb::handle self, nb::handle zone) -> nb::object {
            // The hovered segment uses accent_dark and every other segment uses surface_alt.
            return field(self, "_hover_target").equal(zone) ? colour(theme, "accent_dark") : colour(theme, "surface_alt");
        },
        "zone"_p, nb::sig("def _segment_fill(self, zone: str) -> str"));

    ns["_draw"] = pyclass::method(
        "_draw",
        [theme](nb::handle self) {
            // Each draw starts from an empty canvas and rebuilds every item.
            self.attr("delete")("all");
            long long width = nb::cast<long long>(self.attr("winfo_width")());
            long long height = nb::cast<long long>(self.attr("winfo_height")());
            // Drawing uses the smaller side, with a floor of 120. A 100×200 canvas still draws at
            // a scale of 120.
            double size = static_cast<double>(std::max(std::min(width, height), 120LL));
            // The box is inset by 11 so the 8-pixel segment outlines stay on the canvas.
            const double pad = 11, center = size / 2;
            nb::tuple box = nb::make_tuple(pad, pad, size - pad, size - pad);
            nb::object gap = colour(theme, "panel");
            // Each arc spans 88 degrees, which leaves 2-degree gaps. "up" covers 46–134, "left"
            // 136–224, "down" 226–314 and "right" -44–44. The panel-coloured outline widens each
            // gap.
            for (const auto& [zone, start] : kSegments)
                self.attr("create_arc")(box, "start"_a = start, "extent"_a = 88,
                                        "fill"_a = self.attr("_segment_fill")(zone), "outline"_a = gap,
                                        "width"_a = 8);
            self.attr("create_oval")(box, "outline"_a = colour(theme, "border"), "width"_a = 2);

            double inner = 0.235 * size;
            // The centre is highlighted only when the hover target equals the current mode, which
            // is what zone_at returns inside the disc.
            bool centre_hover = field(self, "_hover_target").equal(field(self, "_center_mode"));
            self.attr("create_oval")(center - inner, center - inner, center + inner, center + inner,
                                     "fill"_a = centre_hover ? nb::object(colour(theme, "accent")) : nb::str("#020617"),
                                     "outline"_a = colour(theme, "border"), "width"_a = 2);
            self.attr("create_text")(center, center, "text"_a = field(self, "_center_text"),
                                     "fill"_a = centre_hover ? colour(theme, "accent_text") : colour(theme, "text"),
                                     "font"_a = nb::make_tuple("Segoe UI", 8, "bold"), "justify"_a = "center");
            nb::tuple arrow_font = nb::make_tuple("Segoe UI", 15, "bold");
            // The arrow labels sit at 22% and 78% of the size along each axis, inside their
            // segments.
            const std::tuple<const char*, double, double> arrows[] = {{"↑", center, 0.22 * size},
                                                                      {"→", 0.78 * size, center},
                                                                      {"↓", center, 0.78 * size},
                                                                      {"←", 0.22 * size, center}};
            for (const auto& [text, x, y] : arrows)
                self.attr("create_text")(x, y, "text"_a = text, "fill"_a = colour(theme, "text"), "font"_a = arrow_font);
        },
        nb::sig("def _draw(self) -> None"));

    ns["_on_motion"] = pyclass::method(
        "_on_motion",
        [](nb::handle self, nb::handle event) {
            nb::object zone = self.attr("_target_for_point")(event.attr("x"), event.attr("y"));
            // Redraws only when the zone changes, not on every motion event inside the same zone.
            if (zone.not_equal(field(self, "_hover_target"))) {
                set_field(self, "_hover_target", zone);
                self.attr("_draw")();
            }
        },
        "event"_p, nb::sig("def _on_motion(self, event: object) -> None"));

    ns["_on_leave"] = pyclass::method(
        "_on_leave",
        [](nb::handle self, nb::handle) {
            // Leaving the canvas clears the highlight.
            set_field(self, "_hover_target", nb::none());
            self.attr("_draw")();
        },
        "event"_p, nb::sig("def _on_leave(self, event: object) -> None"));

    ns["_on_click"] = pyclass::method(
        "_on_click",
        [](nb::handle self, nb::handle event) {
            nb::object zone = self.attr("_target_for_point")(event.attr("x"), event.attr("y"));
            nb::object command = field(self, "_command");
            // A click outside the ring, or with no truthy command, does nothing. Otherwise the
            // command gets the zone name or the centre mode.
            if (!zone.is_none() && !command.is_none() && truthy(command)) command(zone);
        },
        "event"_p, nb::sig("def _on_click(self, event: object) -> None"));

    w::add_option_methods(
        ns, tk,
        [](nb::handle self, nb::dict options) {
            if (w::has(options, "state")) {
                // "normal" switches the centre to unlock. Any other state value switches it back
                // to get_screen and resets its label.
                if (w::text_equals(w::pop(options, "state", nb::none()), "normal"))
                    set_centre(self, "unlock", "Unlock");
                else
                    set_centre(self, "get_screen", "Get\nScreen");
            }
            // "text" is applied after "state", so a configure call that passes both keeps the
            // given text rather than the mode's default label.
            if (w::has(options, "text")) set_field(self, "_center_text", w::pop(options, "text", nb::none()));
            // A "bg" option is dropped, so the pad keeps the panel colour.
            if (w::has(options, "bg")) w::pop(options, "bg", nb::none());  // the pad keeps the panel colour
        },
        [](nb::handle self, const std::string& key) -> nb::object {
            if (key == "state")
                return nb::str(w::text_equals(field(self, "_center_mode"), "unlock") ? "normal" : "disabled");
            if (key == "text") return field(self, "_center_text");
            // Every other key returns an empty object, meaning the key is not one the pad handles
            // itself.
            return nb::object();
        });

    // The class is named RemotePad, subclasses tk.Canvas, and is placed under this module's name.
    return pyclass::make("RemotePad", nb::make_tuple(tk.attr("Canvas")), ns, kModule);
}

}  // namespace orvanta::recorder
