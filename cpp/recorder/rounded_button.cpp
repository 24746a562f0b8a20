// RoundedButton: the Studio's push button, a tkinter.Canvas subclass drawn as a rounded rectangle with a centred,
// wrapped label, a hover look and a disabled look, answering the part of tk.Button's options the window uses.
#include <algorithm>
#include <cstdlib>
#include <string>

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

// Options the button keeps as fields: option name, field name.
constexpr std::pair<const char*, const char*> kFieldOptions[] = {
    {"state", "_state"}, {"text", "_text"}, {"command", "_command"},
    {"bg", "_bg"}, {"fg", "_fg"}, {"activebackground", "_active_bg"}, {"activeforeground", "_active_fg"},
    {"disabledforeground", "_disabled_fg"}, {"font", "_font"},
};

bool is_disabled(nb::handle self) { return w::text_equals(field(self, "_state"), "disabled"); }

// The size the button is painted at: the canvas's own once it has been laid out; before that (the toolkit then
// reports 1 x 1) at least 80 x 30, the later "<Configure>" repainting it at its real size. A laid-out button
// smaller than that is painted inside its size, so no part of its outline or label is cut off.
std::pair<long long, long long> painted_size(nb::handle self) {
    long long width = nb::cast<long long>(self.attr("winfo_width")());
    long long height = nb::cast<long long>(self.attr("winfo_height")());
    if (width <= 1 && height <= 1) return {80, 30};
    return {std::max(width, 2LL), std::max(height, 2LL)};
}

long long tk_int(nb::handle tk, nb::handle value) { return nb::cast<long long>(tk.attr("getint")(value)); }

// A font as `font actual` describes it: the family, the size in points (negative: pixels) and the styles.
struct FontFacts {
    nb::object family;
    long long points = 0;  // the size without its sign
    long long sign = 1;
    nb::list styles;
};

FontFacts facts_of(nb::handle tk, nb::handle font) {
    nb::dict actual;
    nb::object parts = tk.attr("splitlist")(tk.attr("call")("font", "actual", font));
    for (size_t i = 0; i + 1 < nb::len(parts); i += 2) actual[parts[i]] = parts[i + 1];
    FontFacts facts;
    facts.family = actual["-family"];
    long long size = tk_int(tk, actual["-size"]);
    facts.points = std::llabs(size);
    facts.sign = size < 0 ? -1 : 1;
    if (py::str(actual["-weight"]) == "bold") facts.styles.append("bold");
    if (py::str(actual["-slant"]) == "italic") facts.styles.append("italic");
    return facts;
}

// The same font at another size.
nb::object at_points(const FontFacts& facts, long long points) {
    nb::list description;
    description.append(facts.family);
    description.append(facts.sign * points);
    for (nb::handle style : facts.styles) description.append(style);
    return nb::tuple(description);
}

// The room the label has: the wrap width, and the height the fit is judged on (the height the canvas really
// has, its requested one before the first layout).
std::pair<long long, long long> label_room(nb::handle self) {
    long long wrap = std::max(painted_size(self).first - 12, 40LL);
    long long shown = nb::cast<long long>(self.attr("winfo_height")());
    if (shown <= 1) shown = tk_int(self.attr("tk"), self.attr("cget")("height"));
    return {wrap, shown};
}

// The point size the label fits at: the font's own, unless the label would wrap onto more lines than the
// button has room for (a substituted font wider than the one the sizes were made for); then one point smaller
// at a time, down to 6 points, until the label fits on one line. 0 when the font cannot be measured (it is
// drawn as it is). Kept on the button (`_fit`) for the text, font and room it was found for.
long long fitting_points(nb::handle self) {
    auto [wrap, height] = label_room(self);
    nb::object font = field(self, "_font"), text = field(self, "_text");
    nb::tuple key = nb::make_tuple(text, font, wrap, height);
    nb::object known = nb::getattr(self, "_fit", nb::none());
    if (!known.is_none() && known[0].equal(key)) return nb::cast<long long>(known[1]);
    long long points = 0;
    try {
        nb::object tk = self.attr("tk");
        auto measure = [&](nb::handle candidate) {
            return tk_int(tk, tk.attr("call")("font", "measure", candidate, text));
        };
        FontFacts facts = facts_of(tk, font);
        points = facts.points;
        bool fits = py::str(text).find('\n') != std::string::npos || measure(font) <= wrap ||
                    // Two lines fit when they leave the outline a few pixels above and below.
                    2 * tk_int(tk, tk.attr("call")("font", "metrics", font, "-linespace")) <= height - 6;
        while (!fits && points > 6) fits = measure(at_points(facts, --points)) <= wrap;
    } catch (nb::python_error& error) {
        if (!is_ordinary(error)) throw;
        points = 0;
    }
    set_field(self, "_fit", nb::make_tuple(key, points));
    return points;
}

bool alive(nb::handle widget) {
    bool exists = false;
    ignore_ordinary([&] { exists = truthy(widget.attr("winfo_exists")()); });
    return exists;
}

// The buttons that show their labels in one size (`_font_group`, a list the layout gives the buttons of one
// column), without the ones destroyed since.
nb::list font_group(nb::handle self) {
    nb::object group = nb::getattr(self, "_font_group", nb::none());
    nb::list members;
    if (group.is_none()) return members;
    for (nb::handle member : group)
        if (alive(member)) members.append(member);
    group.attr("__setitem__")(nb::slice(nb::none(), nb::none(), nb::none()), members);
    return members;
}

// The size the label is drawn at: its own fit, or the smallest fit of its group.
long long drawn_points(nb::handle self, nb::handle members) {
    long long points = fitting_points(self);
    for (nb::handle member : members) {
        if (member.is(self)) continue;
        long long theirs = fitting_points(member);
        if (theirs > 0 && (points == 0 || theirs < points)) points = theirs;
    }
    return points;
}

// Draws the button. With `follow`, the other buttons of its group drawn at another size are drawn again, so
// the group shows one size whichever button's size changed.
void paint(nb::handle self, nb::handle theme, bool follow) {
    self.attr("delete")("all");
    auto [width, height] = painted_size(self);
    bool disabled = is_disabled(self);
    bool hover = truthy(field(self, "_hover"));
    nb::object fill = hover && !disabled ? field(self, "_active_bg") : field(self, "_bg");
    nb::object label = disabled ? field(self, "_disabled_fg") : (hover ? field(self, "_active_fg") : field(self, "_fg"));
    nb::object outline = hover ? field(self, "_active_bg") : nb::object(colour(theme, "border"));
    self.attr("_rounded_rect")(1, 1, width - 1, height - 1, field(self, "_radius"), "fill"_a = fill,
                               "outline"_a = outline, "width"_a = 1);
    nb::list members = font_group(self);
    long long points = drawn_points(self, members);
    nb::object font = field(self, "_font");
    if (points > 0) ignore_ordinary([&] {
        FontFacts facts = facts_of(self.attr("tk"), font);
        if (points != facts.points) font = at_points(facts, points);  // the `_font` field is left as it is
    });
    self.attr("create_text")(width / 2.0, height / 2.0, "text"_a = field(self, "_text"), "fill"_a = label,
                             "font"_a = font, "width"_a = label_room(self).first, "justify"_a = "center");
    set_field(self, "_drawn_points", nb::int_(points));
    if (!follow) return;
    for (nb::handle member : members) {
        if (member.is(self)) continue;
        nb::object theirs = nb::getattr(member, "_drawn_points", nb::none());
        if (theirs.is_none() || nb::cast<long long>(theirs) != points) paint(member, theme, false);
    }
}

}  // namespace

nb::object make_rounded_button_class(nb::handle theme_handle, nb::handle tk_handle) {
    nb::object theme = nb::borrow(theme_handle), tk = nb::borrow(tk_handle);
    nb::dict ns;
    ns["__doc__"] = "Canvas-backed rounded button with the subset of tk.Button API we use.";

    ns["__init__"] = pyclass::method(
        "__init__",
        [theme, tk](nb::handle self, nb::handle parent, nb::object text, nb::object command, nb::object state,
                    nb::kwargs kw) {
            nb::dict options = nb::borrow<nb::dict>(kw);
            set_field(self, "_text", text);
            set_field(self, "_command", command);
            set_field(self, "_state", state);
            set_field(self, "_bg", w::pop(options, "bg", colour(theme, "surface")));
            set_field(self, "_fg", w::pop(options, "fg", colour(theme, "text")));
            set_field(self, "_active_bg", w::pop(options, "activebackground", colour(theme, "accent")));
            set_field(self, "_active_fg", w::pop(options, "activeforeground", colour(theme, "accent_text")));
            set_field(self, "_disabled_fg", w::pop(options, "disabledforeground", nb::str("#A8B3C7")));
            set_field(self, "_font", w::pop(options, "font", nb::make_tuple("Segoe UI", 9, "bold")));
            set_field(self, "_radius", w::pop(options, "radius", nb::int_(12)));
            nb::object height = w::pop(options, "height", nb::int_(34));
            long long label_length = static_cast<long long>(nb::len(nb::str(text)));
            nb::object width = w::pop(options, "width", nb::int_(std::max(76LL, std::min(140LL, 8 * label_length + 28))));
            set_field(self, "_hover", nb::bool_(false));
            nb::object group = w::pop(options, "font_group", nb::none());

            nb::object background = colour(theme, "panel");
            ignore_ordinary([&] { background = parent.attr("cget")("bg"); });
            nb::dict fixed;
            fixed["width"] = width;
            fixed["height"] = height;
            fixed["bg"] = background;
            fixed["highlightthickness"] = 0;
            fixed["bd"] = 0;
            fixed["relief"] = "flat";
            fixed["cursor"] = "hand2";
            w::init_canvas(tk, self, parent, fixed, options);
            if (!group.is_none()) {  // buttons that show their labels in one size: the list is shared
                group.attr("append")(self);
                set_field(self, "_font_group", group);
            }

            w::bind_method(self, "<Configure>", "_draw", false);
            w::bind_method(self, "<Enter>", "_on_enter", true);
            w::bind_method(self, "<Leave>", "_on_leave", true);
            w::bind_method(self, "<Button-1>", "_on_click", true);
        },
        "parent"_p, "text"_p = "", "command"_p = nb::none(), "state"_p = "normal", "kw"_a,
        nb::sig("def __init__(self, parent: object, text: str = '', command: object = None, state: str = 'normal', "
                "**kw: object) -> None"));

    ns["_rounded_rect"] = pyclass::method(
        "_rounded_rect",
        [](nb::handle self, nb::object x1, nb::object y1, nb::object x2, nb::object y2, nb::object r,
           nb::kwargs kw) {
            nb::tuple points = nb::make_tuple(x1 + r, y1, x2 - r, y1, x2, y1, x2, y1 + r, x2, y2 - r, x2, y2,
                                              x2 - r, y2, x1 + r, y2, x1, y2, x1, y2 - r, x1, y1 + r, x1, y1);
            nb::dict options = nb::borrow<nb::dict>(kw);
            options["smooth"] = true;
            nb::object create = self.attr("create_polygon");
            PyObject* item = PyObject_Call(create.ptr(), points.ptr(), options.ptr());
            if (!item) throw nb::python_error();
            return nb::steal(item);
        },
        "x1"_p, "y1"_p, "x2"_p, "y2"_p, "radius"_p, "kw"_a,
        nb::sig("def _rounded_rect(self, x1: float, y1: float, x2: float, y2: float, radius: float, **kw: object) "
                "-> int"));

    ns["_draw"] = pyclass::method(
        "_draw", [theme](nb::handle self) { paint(self, theme, true); }, nb::sig("def _draw(self) -> None"));

    ns["_on_enter"] = pyclass::method(
        "_on_enter",
        [](nb::handle self, nb::handle) {
            if (is_disabled(self)) return;
            set_field(self, "_hover", nb::bool_(true));
            self.attr("_draw")();
        },
        "event"_p, nb::sig("def _on_enter(self, event: object) -> None"));

    ns["_on_leave"] = pyclass::method(
        "_on_leave",
        [](nb::handle self, nb::handle) {
            set_field(self, "_hover", nb::bool_(false));
            self.attr("_draw")();
        },
        "event"_p, nb::sig("def _on_leave(self, event: object) -> None"));

    ns["_on_click"] = pyclass::method(
        "_on_click",
        [](nb::handle self, nb::handle) {
            nb::object command = field(self, "_command");
            if (!is_disabled(self) && !command.is_none() && truthy(command)) command();
        },
        "event"_p, nb::sig("def _on_click(self, event: object) -> None"));

    w::add_option_methods(
        ns, tk,
        [tk](nb::handle self, nb::dict options) {
            for (const auto& [option, name] : kFieldOptions)
                if (w::has(options, option)) set_field(self, name, w::pop(options, option, nb::none()));
            if (w::has(options, "cursor")) {  // applied to the canvas at once
                nb::dict cursor;
                cursor["cursor"] = w::pop(options, "cursor", nb::none());
                w::configure_canvas(tk, self, cursor);
            }
        },
        [](nb::handle self, const std::string& key) -> nb::object {
            for (auto [option, name] : {std::pair{"state", "_state"}, std::pair{"text", "_text"},
                                        std::pair{"bg", "_bg"}, std::pair{"fg", "_fg"}})
                if (key == option) return field(self, name);
            return nb::object();
        });

    return pyclass::make("RoundedButton", nb::make_tuple(tk.attr("Canvas")), ns, kModule);
}

}  // namespace orvanta::recorder
