// Locator proposals for the selected element, the chosen locator that actions use, the element's best locator,
// relational code through the anchor element or the parent, and the row of sibling index buttons.
//
// Screen values go into every proposal and into relational code as Python string literals (py::string_literal),
// so a value holding quotes, backslashes or line breaks still gives a row that reads back as the value and code
// that runs; plain values look exactly like "Login" in quotes. The chosen locator is the raw screen value again;
// an XPath row's path is the engine's "xpath=" locator, so a line recorded from it searches by its path.
#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "common/string_literal.hpp"
#include "common/text.hpp"
#include "recorder/inspector.hpp"

namespace orvanta::recorder::inspector {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// Adds the "xpath=" prefix to a path; locator_of_row uses it for XPath rows whose value does not
// already carry the prefix.
nb::object concat_xpath(nb::handle path) { return nb::str("xpath=") + nb::str(path); }

}  // namespace

// Only text that starts and ends with a double quote is read, and literal_eval turns its escapes
// back into characters. A failed read, or a result that is not a str, gives None, so callers fall
// back to their other rules.
nb::object read_python_literal(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return nb::none();
    nb::object value = nb::none();
    ignore_ordinary([&] { value = py::import("ast").attr("literal_eval")(py::to_str(text)); });
    return nb::isinstance<nb::str>(value) ? value : nb::none();
}

namespace {

// Compares identity, not equality: two elements with equal attributes are still different nodes
// here.
bool same(nb::handle a, nb::handle b) { return a.ptr() == b.ptr(); }

// The first position of this very object in `items`, -1 when it is not there.
long index_of(nb::handle items, nb::handle element) {
    // The scan stops at the first identical object, so the index is the element's position among
    // its parent's children.
    long count = static_cast<long>(nb::len(items));
    for (long i = 0; i < count; ++i)
        if (same(items[i], element)) return i;
    return -1;
}

// The value as a Python string literal, so quotes, backslashes and line breaks survive in the row
// and in generated code.
std::string literal_of(nb::handle value) { return py::str(py::string_literal(nb::str(value))); }

// The text after the last dot of the class, e.g. "android.widget.Button" gives "Button". A class
// without a dot stays whole, because rpartition then puts it in the last part.
std::string short_class(nb::handle element) { return py::str(nb::str(element["class"]).attr("rpartition")(".")[2]); }

// The word of the sibling form: mobile.button / mobile.input / mobile.element, from the anchor's class.
const char* type_word(nb::handle anchor) {
    // The class is lowercased before matching, and "button" is checked first. For example,
    // "android.widget.EditText" gives "input", and an unmatched class gives "element".
    std::string lowered = py::str(nb::str(anchor["class"]).attr("lower")());
    if (text::contains(lowered, "button")) return "button";
    if (text::contains(lowered, "edit") || text::contains(lowered, "input")) return "input";
    return "element";
}

// The anchor's own locator is asked for with ignore_anchor set, so it is always a plain value and
// never another relational form.
nb::object plain_best(nb::handle self, nb::handle element) {
    return self.attr("_get_best_locator")(element, "ignore_anchor"_a = true);
}

// For an anchor of class Button with text "Login" and a target at position 2, this gives
// mobile.button("Login").sibling(2). The index is the target's position among the parent's
// children, not an offset from the anchor.
std::string sibling_form(nb::handle self, nb::handle anchor, long index) {
    return std::string("mobile.") + type_word(anchor) + "(" + literal_of(plain_best(self, anchor)) + ").sibling(" +
           std::to_string(index) + ")";
}

// Same shape with .child(index), where index is the target's position among the children of
// `named`.
std::string child_form(nb::handle self, nb::handle named, long index) {
    return "mobile.element(" + literal_of(plain_best(self, named)) + ").child(" + std::to_string(index) + ")";
}

std::string xpath_of(nb::handle element) {
    if (has_value(element, "text")) return "//" + short_class(element) + "[@text='" + text_of(element, "text") + "']";
    if (has_value(element, "resource-id"))
        return "//" + short_class(element) + "[@resource-id='" + text_of(element, "resource-id") + "']";
    return "//*" + text_of(element, "class");
}

// Rebuilds the list from scratch on each call, so rows from the previously selected element never
// remain.
void populate_locators(nb::handle self, nb::handle element) {
    nb::object list = field(self, "list_locators");
    list.attr("delete")(0, "end");
    std::vector<std::string> entries;
    // Rows appear in this order: content-desc, text, resource-id, then the short id when it
    // differs from the full id.
    if (has_value(element, "content-desc")) entries.push_back("Content Desc: " + literal_of(element["content-desc"]));
    if (has_value(element, "text")) entries.push_back("Text: " + literal_of(element["text"]));
    if (has_value(element, "resource-id")) {
        nb::object id = element["resource-id"];
        entries.push_back("Resource ID: " + literal_of(id));
        nb::object short_id = nb::str(id).attr("rpartition")("/")[2];
        // The short id is the part after the last "/". It is skipped when it is empty or when the
        // id has no "/", because it would repeat the Resource ID row.
        if (truthy(short_id) && short_id.not_equal(nb::str(id))) entries.push_back("Short ID: " + literal_of(short_id));
    }

    // Relational code is only offered when the element has a parent and is found among that
    // parent's children.
    nb::object parent = self.attr("get_parent_element")(element);
    if (!parent.is_none()) {
        long index = index_of(self.attr("get_children_elements")(parent), element);
        if (index != -1) {
            nb::object anchor = field(self, "selected_anchor_element");
            std::string code;
            // The anchor's relation decides the form: it shares the parent, giving sibling; it is
            // the parent, giving child of the anchor; otherwise child of the element's own parent.
            if (!anchor.is_none() && !same(anchor, element)) {
                nb::object anchor_parent = self.attr("get_parent_element")(anchor);
                if (!anchor_parent.is_none() && same(anchor_parent, parent))
                    code = sibling_form(self, anchor, index);
                else if (same(anchor, parent))
                    code = child_form(self, anchor, index);
                else
                    code = child_form(self, parent, index);
            } else {
                // With no anchor, or with the element itself as anchor, the code goes through the
                // element's parent.
                code = child_form(self, parent, index);
            }
            // The code row is inserted at the front, so the first-row selection below picks it
            // whenever it exists.
            entries.insert(entries.begin(), "Sibling Code: " + code);
        }
    }
    // The XPath row always comes last and is always present, so every element has at least one
    // row.
    entries.push_back("XPath: " + literal_of(py::to_str(xpath_of(element))));

    for (const std::string& entry : entries) list.attr("insert")("end", py::to_str(entry));
    // Selects the first row, which get_selected_locator then reads back.
    list.attr("selection_set")(0);
}

// Relational results are only produced when ignore_anchor is false and an anchor other than the
// element is set. The sibling form is tried before the child form.
nb::object get_best_locator(nb::handle self, nb::handle element, nb::handle ignore_anchor) {
    if (!truthy(ignore_anchor)) {
        nb::object anchor = field(self, "selected_anchor_element");
        if (!anchor.is_none() && !same(anchor, element)) {
            nb::object anchor_parent = self.attr("get_parent_element")(anchor);
            nb::object parent = self.attr("get_parent_element")(element);
            if (!anchor_parent.is_none() && !parent.is_none() && same(anchor_parent, parent)) {
                long index = index_of(self.attr("get_children_elements")(parent), element);
                if (index != -1) return py::to_str(sibling_form(self, anchor, index));
            }
            if (!parent.is_none() && same(parent, anchor)) {
                long index = index_of(self.attr("get_children_elements")(anchor), element);
                if (index != -1) return py::to_str(child_form(self, anchor, index));
            }
        }
    }
    // Returns the first non-empty of content-desc, text and resource-id as the raw value, not as a
    // quoted literal.
    for (const char* key : {"content-desc", "text", "resource-id"})
        if (has_value(element, key)) return element[key];
    // With none of those present, the class path with the engine's "xpath=" prefix is returned.
    return py::to_str("xpath=//*" + text_of(element, "class"));
}

}  // namespace

// The value of a locator row: relational code as it stands, a quoted value as the text it stands for, an XPath
// row's path with the "xpath=" prefix the engine needs to read it as a path. Rows in any other form go by the older rules: the text after ':"' or ': "' less its last character, else
// the whole row.
nb::object locator_of_row(std::string_view row) {
    constexpr std::string_view kCode = "Sibling Code: ";
    // Code rows are returned verbatim after the label.
    if (row.substr(0, kCode.size()) == kCode) return py::to_str(row.substr(kCode.size()));
    size_t separator = row.find(": ");
    if (separator != std::string_view::npos) {
        // For example, Text: "Login" gives Login, and an XPath row's path gains "xpath=" unless it
        // already starts with it.
        nb::object value = read_python_literal(row.substr(separator + 2));
        if (!value.is_none() && row.substr(0, separator) == "XPath" &&
            !truthy(nb::str(value).attr("startswith")("xpath=")))
            return concat_xpath(value);
        if (!value.is_none()) return value;
    }
    for (std::string_view marker : {std::string_view(":\""), std::string_view(": \"")}) {
        size_t at = row.find(marker);
        if (at == std::string_view::npos) continue;
        std::string_view rest = row.substr(at + marker.size());
        // For example, Text:"abc" gives abc, with the last character (the closing quote) dropped.
        return py::to_str(rest.substr(0, rest.empty() ? 0 : rest.size() - 1));
    }
    return py::to_str(row);
}

namespace {

nb::object get_selected_locator(nb::handle self) {
    nb::object list = field(self, "list_locators");
    nb::object chosen = list.attr("curselection")();
    // With no row chosen, this falls back to the best locator of the currently selected element.
    if (nb::len(chosen) == 0) return self.attr("_get_best_locator")(field(self, "selected_element"));
    return locator_of_row(py::str(list.attr("get")(chosen[0])));
}

void update_sibling_index_buttons(nb::handle self, nb::handle element) {
    nb::object frame = field(self, "siblings_indices_frame");
    // Old buttons are destroyed first, so repeated selections never stack rows of buttons.
    for (nb::handle widget : frame.attr("winfo_children")()) widget.attr("destroy")();
    if (element.is_none()) return;
    nb::object parent = self.attr("get_parent_element")(element);
    if (parent.is_none()) return;
    nb::object siblings = self.attr("get_children_elements")(parent);
    // Nothing is shown for an element that is missing, has no parent, or is the only child.
    if (nb::len(siblings) <= 1) return;

    nb::object tk = this_module.attr("tk");
    tk.attr("Label")(frame, "text"_a = "Siblings:", "bg"_a = "#1E1E1E", "fg"_a = "#CCCCCC",
                     "font"_a = nb::make_tuple("Segoe UI", 9))
        .attr("pack")("anchor"_a = "w", "padx"_a = nb::make_tuple(0, 5), "pady"_a = nb::make_tuple(0, 2));
    nb::object container = tk.attr("Frame")(frame, "bg"_a = "#1E1E1E");
    container.attr("pack")("fill"_a = "x", "expand"_a = true);
    // Four equal-width columns share a uniform group, so every button gets the same width.
    for (int column = 0; column < 4; ++column)
        container.attr("grid_columnconfigure")(column, "weight"_a = 1, "uniform"_a = "sibling_buttons");

    // When the window has no RoundedButton attribute yet, plain tk.Button widgets are used
    // instead.
    nb::object button_class = nb::getattr(self, "RoundedButton", nb::none());
    nb::object owner = nb::borrow(self);
    long count = static_cast<long>(nb::len(siblings));
    for (long i = 0; i < count; ++i) {
        nb::object sibling = siblings[i];
        bool current = same(sibling, element);
        const char* bg = current ? "#00CC88" : "#333333";
        const char* fg = current ? "#000000" : "#FFFFFF";
        nb::tuple font = nb::make_tuple("Segoe UI", 8, current ? "bold" : "normal");
        // owner and sibling are captured as owned references, so each button keeps its target
        // element alive while it exists.
        nb::object command = nb::cpp_function(
            [owner, sibling]() { owner.attr("select_element_programmatically")(sibling); });
        nb::str label = py::to_str("Sib " + std::to_string(i));
        nb::object button;
        if (!button_class.is_none()) {
            button = button_class(container, "text"_a = label, "font"_a = font, "height"_a = 24, "radius"_a = 8,
                                  "command"_a = command);
            button.attr("config")("bg"_a = bg, "fg"_a = fg, "activebackground"_a = "#00ADB5",
                                  "activeforeground"_a = "#06121F");
        } else {
            button = tk.attr("Button")(container, "text"_a = label, "bg"_a = bg, "fg"_a = fg, "font"_a = font,
                                       "command"_a = command);
        }
        // Four buttons per row: for example, sibling 5 goes to row 1, column 1.
        button.attr("grid")("row"_a = i / 4, "column"_a = i % 4, "padx"_a = 2, "pady"_a = 2, "sticky"_a = "ew");
    }
}

}  // namespace

void bind_locators(nb::class_<VisualRecorder>& cls) {
    cls.def("populate_locators", &populate_locators, "el"_p, nb::sig("def populate_locators(self, el: dict) -> None"),
            "Fills the locator list with the element's proposals and chooses the first.")
        .def("_get_selected_locator", &get_selected_locator, nb::sig("def _get_selected_locator(self) -> str"))
        .def("_get_best_locator", &get_best_locator, "el"_p, "ignore_anchor"_p = false,
             nb::sig("def _get_best_locator(self, el: dict, ignore_anchor: bool = False) -> str"))
        .def("update_sibling_index_buttons", &update_sibling_index_buttons, "el"_p,
             nb::sig("def update_sibling_index_buttons(self, el: dict | None) -> None"));
}

}  // namespace orvanta::recorder::inspector
