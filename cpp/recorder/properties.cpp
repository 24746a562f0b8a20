// The properties panel of the selected element, with the average colour, relative centre and icon guess
// measured on the latest screenshot, and the inspector's two clipboard copies (locator and properties).
#include <cstdio>

#include "common/binding.hpp"
#include "common/image_region.hpp"
#include "common/pytext.hpp"
#include "recorder/inspector.hpp"

namespace orvanta::recorder::inspector {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

constexpr const char* kHint = "Click on the device screen on the left to inspect elements...";

// Returns {} without measuring when the screenshot file is missing, or when measuring fails with
// an ordinary Python error or finds an empty region. Otherwise it fills eight keys, which
// update_properties_panel reads back.
nb::dict get_element_image_attributes(nb::handle, nb::handle screenshot_path, nb::handle bounds) {
    nb::dict attributes;
    if (!truthy(py::import("os.path").attr("exists")(screenshot_path))) return attributes;
    ignore_ordinary([&] {
        pixels::RegionMeasure region = pixels::measure_region(screenshot_path, bounds);
        if (region.empty) return;
        // Eight bytes hold '#', six hex digits and the terminator while each channel stays below
        // 256; for example (255, 128, 0) becomes "#ff8000". snprintf truncates rather than
        // overflowing.
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%02x%02x%02x", region.r, region.g, region.b);
        attributes["avg_rgb"] = nb::make_tuple(region.r, region.g, region.b);
        attributes["hex_color"] = nb::str(colour);
        attributes["variance"] = nb::float_(region.variance);
        // The cut-off is strict: a variance of exactly 500.0 is not complex. The panel treats a
        // complex region as a sign of an icon or image.
        attributes["is_complex"] = nb::bool_(region.variance > 500.0);
        attributes["rel_cx"] = nb::float_(region.rel_cx);
        attributes["rel_cy"] = nb::float_(region.rel_cy);
        attributes["screen_w"] = nb::int_(region.width);
        attributes["screen_h"] = nb::int_(region.height);
    });
    return attributes;
}

// Uses Python's format spec, so 12.345 becomes "12.3" and an int such as 7 becomes "7.0".
std::string one_decimal(nb::handle value) { return py::format(value, ".1f"); }

// Multiplies through Python's number protocol, so ints and floats both work: 0.4567 gives "45.7".
// A value that cannot be multiplied raises the pending Python error.
std::string percent(nb::handle fraction) {
    nb::object scaled = nb::steal(PyNumber_Multiply(fraction.ptr(), nb::int_(100).ptr()));
    if (!scaled.is_valid()) throw nb::python_error();
    return one_decimal(scaled);
}

// The text widget is switched to normal only while it is rewritten and back to disabled
// afterwards, so the user cannot type into it. A None element shows only the hint.
void update_properties_panel(nb::handle self, nb::handle element) {
    nb::object text = field(self, "prop_text");
    text.attr("config")("state"_a = "normal");
    text.attr("delete")("1.0", "end");
    if (element.is_none()) {
        text.attr("insert")("end", kHint);
        text.attr("config")("state"_a = "disabled");
        return;
    }
    std::string info = "Class: " + text_of(element, "class") + "\n";
    // Each of these lines appears only when has_value holds for its key, so absent attributes
    // leave no empty rows.
    if (has_value(element, "text")) info += "Text: \"" + text_of(element, "text") + "\"\n";
    if (has_value(element, "content-desc")) info += "Content Description: \"" + text_of(element, "content-desc") + "\"\n";
    if (has_value(element, "resource-id")) info += "Resource ID: \"" + text_of(element, "resource-id") + "\"\n";
    nb::object bounds = element["bounds"];
    // Bounds must unpack to exactly four items; they are printed as two bracketed pairs in their
    // stored order.
    py::check_unpack(nb::len(bounds), 4);
    info += "Bounds: [" + py::str(bounds[0]) + ", " + py::str(bounds[1]) + "], [" + py::str(bounds[2]) + ", " +
            py::str(bounds[3]) + "]\n";
    auto flag = [&](const char* key) { return std::string(has_value(element, key) ? "True" : "False"); };
    info += "Clickable: " + flag("clickable") + " | Checked: " + flag("checked") + " | Enabled: " + flag("enabled") + "\n";

    // Called through the instance attribute; an empty dict is falsy and drops all three image
    // lines.
    nb::object image = self.attr("get_element_image_attributes")(field(self, "screenshot_path"), bounds);
    if (truthy(image)) {
        nb::object rgb = image["avg_rgb"];
        info += "Avg/Tile Color: " + py::str(image["hex_color"]) + " | RGB: (" + py::str(rgb[0]) + ", " +
                py::str(rgb[1]) + ", " + py::str(rgb[2]) + ")\n";
        info += "Rel Center: X=" + percent(image["rel_cx"]) + "%, Y=" + percent(image["rel_cy"]) + "%\n";
        // A class name containing "image" in any case, such as "android.widget.ImageView", counts
        // even when the variance is low.
        bool looks_like_image = py::contains(nb::str(element["class"]).attr("lower")(), nb::str("image")) ||
                                truthy(image["is_complex"]);
        info += std::string("Icon/Image detected: ") + (looks_like_image ? "Yes" : "No") + " (Variance: " +
                one_decimal(image["variance"]) + ")\n";
    }
    text.attr("insert")("end", py::to_str(info));
    text.attr("config")("state"_a = "disabled");
}

// The copy button's answer: a label and fill for a moment, then `label` on the normal fill.
void flash(nb::handle self, const char* during, const char* fill, int milliseconds, nb::object label) {
    // The button is drawn by hand: writing _bg and calling _draw repaints it. Each call schedules
    // its own restore after the given milliseconds, to the given label and the fill #0F766E.
    nb::object button = field(self, "btn_copy_locator");
    button.attr("config")("text"_a = during);
    set_field(button, "_bg", nb::str(fill));
    button.attr("_draw")();
    field(self, "root").attr("after")(milliseconds, nb::cpp_function([button, label]() {
        button.attr("config")("text"_a = label);
        set_field(button, "_bg", nb::str("#0F766E"));
        button.attr("_draw")();
    }));
}

// What the copy button puts on the clipboard for a row: the part after the first ": " with the double
// quotes at both ends removed (relational code as it stands; a quoted value as the text it stands for),
// else the whole row.
nb::object copied_value(std::string_view row) {
    // A row without ": " is copied whole. For example, Resource ID: "a:id/ok" is read as a Python
    // literal and gives a:id/ok.
    size_t separator = row.find(": ");
    if (separator == std::string_view::npos) return py::to_str(row);
    nb::object rest = py::to_str(row.substr(separator + 2));
    // Fourteen is the length of "Sibling Code: ", so those rows skip literal parsing. When
    // read_python_literal gives None, the raw text after the separator is kept and only its outer
    // double quotes are stripped.
    if (row.substr(0, 14) != "Sibling Code: ") {
        nb::object value = read_python_literal(row.substr(separator + 2));
        if (!value.is_none()) rest = value;
    }
    return rest.attr("strip")("\"");
}

void copy_locator_to_clipboard(nb::handle self) {
    nb::object list = field(self, "list_locators");
    nb::object chosen = list.attr("curselection")();
    // With no row selected the clipboard is left as it was and the button flashes red for 1.5 s.
    if (nb::len(chosen) == 0) {
        flash(self, "⚠ Nothing selected", "#7F1D1D", 1500, nb::str("📋 Copy Locator"));
        return;
    }
    nb::object value = copied_value(py::str(list.attr("get")(chosen[0])));
    nb::object root = field(self, "root");
    // Clearing before appending makes the value replace the clipboard rather than extend it.
    root.attr("clipboard_clear")();
    root.attr("clipboard_append")(value);
    // A press during an earlier flash comes back to the normal label, not to the flash's.
    nb::object label = field(field(self, "btn_copy_locator"), "_text");
    for (const char* passing : {"✓ Copied!", "⚠ Nothing selected"})
        if (label.equal(nb::str(passing))) label = nb::str("📋 Copy Locator");
    // Green for 1.4 s, then back to the label worked out above.
    flash(self, "✓ Copied!", "#166534", 1400, label);
}

void copy_properties_to_clipboard(nb::handle self) {
    nb::object root = field(self, "root");
    // Strip removes surrounding whitespace, including the line feed the text widget always adds at
    // its end.
    nb::object text = field(self, "prop_text").attr("get")("1.0", "end").attr("strip")();
    root.attr("clipboard_clear")();
    root.attr("clipboard_append")(text);
    // Giving root as the parent keeps the dialog above the main window.
    this_module.attr("messagebox").attr("showinfo")("Success", "Element properties copied to clipboard!", "parent"_a = root);
}

}  // namespace

void bind_properties(nb::class_<VisualRecorder>& cls) {
    // The panel method's Python parameter is named el, so keyword callers must use that name.
    cls.def("update_properties_panel", &update_properties_panel, "el"_p,
            nb::sig("def update_properties_panel(self, el: dict | None) -> None"))
        .def("get_element_image_attributes", &get_element_image_attributes, "screenshot_path"_p, "bounds"_p,
             nb::sig("def get_element_image_attributes(self, screenshot_path: str, bounds: list) -> dict"),
             "Average colour, variance and relative centre of the bounds on the screenshot; {} when they cannot "
             "be measured.")
        .def("copy_locator_to_clipboard", &copy_locator_to_clipboard,
             nb::sig("def copy_locator_to_clipboard(self) -> None"))
        .def("copy_properties_to_clipboard", &copy_properties_to_clipboard,
             nb::sig("def copy_properties_to_clipboard(self) -> None"));
}

}  // namespace orvanta::recorder::inspector
