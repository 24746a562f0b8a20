// The element tree of the inspector. The device engine reports a flat list in dump order; parents, children
// and siblings are derived from bounds containment and list order alone, on native boxes read once per query.
// This file is the one definition of parent and immediate child for the whole inspector.
#include <algorithm>
#include <numeric>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/inspector.hpp"

namespace orvanta::recorder::inspector {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// Goes through __index__ (PyNumber_Index), so int and bool bounds are accepted and a float or str
// raises TypeError; a value outside long long raises OverflowError.
int64_t integer(PyObject* value) {
    PyObject* index = PyNumber_Index(value);
    if (!index) throw nb::python_error();
    long long number = PyLong_AsLongLong(index);
    Py_DECREF(index);
    // -1 is a real coordinate, so it only means failure when a Python error is also set.
    if (number == -1 && PyErr_Occurred()) throw nb::python_error();
    return number;
}

}  // namespace

// Reads the element's "bounds" fresh on every call and requires exactly four items, taken in order
// as x1, y1, x2, y2; any iterable of four integers works, e.g. [0, 120, 1080, 360].
Box box_of(nb::handle element) {
    nb::object bounds = element["bounds"];
    // PySequence_Fast returns a list or tuple as it is and turns any other iterable into a list;
    // the message becomes the TypeError text for a non-iterable.
    PyObject* items = PySequence_Fast(bounds.ptr(), "cannot unpack non-iterable bounds");
    if (!items) throw nb::python_error();
    // Owning the new reference before the size check releases it when check_unpack or integer()
    // throws.
    nb::object owner = nb::steal(items);
    py::check_unpack(static_cast<size_t>(PySequence_Fast_GET_SIZE(items)), 4);
    PyObject** values = PySequence_Fast_ITEMS(items);
    return Box{integer(values[0]), integer(values[1]), integer(values[2]), integer(values[3])};
}

// Takes a snapshot of the window's elements and computes every box up front, so one malformed
// "bounds" anywhere makes the whole query raise. items_ holds borrowed pointers that stay valid
// only while list_ is held.
Tree::Tree(nb::handle self) : list_(field(self, "elements")) {
    PyObject* items = PySequence_Fast(list_.ptr(), "elements must be a sequence");
    if (!items) throw nb::python_error();
    list_ = nb::steal(items);  // a list (or the tuple made of it): its items stay alive with it
    Py_ssize_t count = PySequence_Fast_GET_SIZE(items);
    items_.reserve(static_cast<size_t>(count));
    boxes_.reserve(static_cast<size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* element = PySequence_Fast_GET_ITEM(items, i);
        items_.push_back(element);
        boxes_.push_back(box_of(element));
    }
}

// Compares object identity, not dict equality: an equal dict that is not in the list gives -1. The
// search is linear.
long Tree::position(nb::handle element) const {
    auto found = std::find(items_.begin(), items_.end(), element.ptr());
    return found == items_.end() ? -1 : static_cast<long>(found - items_.begin());
}

// Picks the enclosing element with the smallest area. Example: A and B both (0,0,100,100) at
// positions 0 and 1. parent(B) is A because 0 < 1. parent(A) skips B, so A gets a larger container
// or -1.
long Tree::parent(nb::handle element) const {
    Box child = box_of(element);
    __int128 child_area = child.area();
    long child_position = position(element);
    long best = -1;
    __int128 smallest = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        // The element itself is skipped by identity, so it is never its own parent.
        if (items_[i] == element.ptr() || !boxes_[i].contains(child)) continue;
        __int128 area = boxes_[i].area();
        // Of two elements with the same box the earlier one is the outer, never the reverse.
        if (area == child_area && static_cast<long>(i) >= child_position) continue;
        // Strict < keeps the earliest of several enclosing boxes that share the smallest area.
        if (best < 0 || area < smallest) {
            best = static_cast<long>(i);
            smallest = area;
        }
    }
    // -1 means nothing encloses the element: it is a root, or its box lies outside all others.
    return best;
}

// Works in two passes. It first gathers every descendant, then keeps those no other descendant
// encloses. The equal-box rule mirrors parent(), so an element counts as a child of P exactly when
// parent() of it could name P. The cost is quadratic in the number of descendants.
std::vector<size_t> Tree::children(nb::handle element) const {
    Box outer = box_of(element);
    __int128 outer_area = outer.area();
    long outer_position = position(element);
    std::vector<size_t> descendants;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] == element.ptr() || !outer.contains(boxes_[i])) continue;
        // Mirror of the rule in parent(): an equal box counts as inside only when it stands later
        // in the list.
        if (boxes_[i].area() == outer_area && static_cast<long>(i) <= outer_position) continue;
        descendants.push_back(i);
    }
    // An immediate child is a descendant that no other descendant encloses; an enclosing descendant of the
    // same area only counts when it stands earlier in the list.
    std::vector<size_t> result;
    for (size_t x : descendants) {
        bool immediate = true;
        for (size_t y : descendants) {
            // Skips x itself and every descendant that does not enclose x.
            if (items_[y] == items_[x] || !boxes_[y].contains(boxes_[x])) continue;
            // Example: descendants 2 and 3 with the same box. For x=2, y=3 is later and skipped,
            // so 2 is immediate. For x=3, y=2 is earlier and encloses it, so 3 is not, which
            // matches parent(3) being 2.
            if (boxes_[y].area() == boxes_[x].area() && y > x) continue;
            immediate = false;
            break;
        }
        // descendants was filled in index order, so the result stays in dump order.
        if (immediate) result.push_back(x);
    }
    return result;
}

// Every element whose box covers the point, smallest area first; the stable sort keeps dump order
// among equal areas, so the first entry is the innermost, earliest match.
std::vector<size_t> Tree::hits(int64_t x, int64_t y) const {
    std::vector<size_t> found;
    for (size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i].covers(x, y)) found.push_back(i);
    std::stable_sort(found.begin(), found.end(),
                     [&](size_t a, size_t b) { return boxes_[a].area() < boxes_[b].area(); });
    return found;
}

// The returned list holds the same element objects as the snapshot, not copies.
nb::list Tree::as_list(const std::vector<size_t>& indices) const {
    nb::list result;
    for (size_t i : indices) result.append(nb::handle(items_[i]));
    return result;
}

// Applies str() to whatever value the key holds.
std::string text_of(nb::handle element, const char* key) { return py::str(element[key]); }

// Plain truthiness: an empty string or None counts as no value.
bool has_value(nb::handle element, const char* key) { return truthy(element[key]); }

namespace {

// The part after the last `separator`, the whole text when there is none (str.rpartition's tail).
nb::object after_last(nb::handle value, const char* separator) {
    // rpartition gives ('', '', value) without the separator, so index 2 is then the whole text;
    // "android.widget.Button" gives "Button".
    return nb::str(value).attr("rpartition")(separator)[2];
}

nb::object first_characters(nb::handle value, long count) {
    // A text shorter than count comes back whole; a longer one is cut with no ellipsis.
    return nb::str(value)[nb::slice(nb::int_(0), nb::int_(count), nb::none())];
}

}  // namespace

// Example: class "android.widget.TextView", resource-id "pkg:id/title", text "Hello", empty
// content-desc gives "TextView [id: title] [text: 'Hello']".
nb::str element_label(nb::handle element) {
    std::string label = py::str(after_last(element["class"], "."));
    if (has_value(element, "resource-id")) label += " [id: " + py::str(after_last(element["resource-id"], "/")) + "]";
    if (has_value(element, "text")) label += " [text: '" + py::str(first_characters(element["text"], 25)) + "']";
    if (has_value(element, "content-desc"))
        label += " [desc: '" + py::str(first_characters(element["content-desc"], 25)) + "']";
    return py::to_str(label);
}

// Deleting by tag first leaves one rectangle per tag. Bounds are divided by scale_x and scale_y to
// get canvas coordinates, e.g. x1=540 with scale_x 2.0 draws at 270.
void draw_box(nb::handle self, nb::handle element, const char* tag, const char* colour, int width) {
    nb::object canvas = field(self, "canvas");
    canvas.attr("delete")(tag);
    Box box = box_of(element);
    double sx = nb::cast<double>(field(self, "scale_x")), sy = nb::cast<double>(field(self, "scale_y"));
    canvas.attr("create_rectangle")(static_cast<double>(box.x1) / sx, static_cast<double>(box.y1) / sy,
                                    static_cast<double>(box.x2) / sx, static_cast<double>(box.y2) / sy,
                                    "outline"_a = colour, "width"_a = width, "tags"_a = tag);
}

// Each named attribute must already exist on the window; all ten buttons get state and colours
// together.
void set_element_actions_enabled(nb::handle self, bool enabled) {
    static constexpr const char* kButtons[] = {"btn_tap",        "btn_double_tap",  "btn_fill",
                                               "btn_clear_text", "btn_get_text",    "btn_get_element",
                                               "btn_set_checked", "btn_insert_dropdown", "btn_wait_present",
                                               "btn_get_all_text"};
    for (const char* name : kButtons)
        field(self, name).attr("config")("state"_a = enabled ? "normal" : "disabled",
                                          "bg"_a = enabled ? "#00adb5" : "#393e46",
                                          "fg"_a = enabled ? "#222831" : "#888888");
}

namespace {

// Builds a fresh Tree per call, so the answer follows the current element list; the parent
// returned is the list's own dict.
nb::object get_parent_element(nb::handle self, nb::handle child) {
    Tree tree(self);
    long parent = tree.parent(child);
    return parent < 0 ? nb::none() : nb::borrow(tree.item(static_cast<size_t>(parent)));
}

nb::list get_children_elements(nb::handle self, nb::handle parent) {
    Tree tree(self);
    return tree.as_list(tree.children(parent));
}

// A navigation button's look: only the state goes through config, the colours are its fields.
void set_nav_button(nb::handle button, bool enabled) {
    // _draw must run after the field changes, or the button keeps its old colours.
    button.attr("config")("state"_a = enabled ? "normal" : "disabled");
    set_field(button, "_bg", nb::str(enabled ? "#00adb5" : "#393e46"));
    set_field(button, "_fg", nb::str(enabled ? "#222831" : "#888888"));
    button.attr("_draw")();
}

}  // namespace

// Also destroys every widget in the sibling-index frame.
void reset_navigation(nb::handle self) {
    for (const char* name : {"btn_select_parent", "btn_prev_sibling", "btn_next_sibling", "btn_select_child"})
        set_nav_button(field(self, name), false);
    for (nb::handle widget : field(self, "siblings_indices_frame").attr("winfo_children")()) widget.attr("destroy")();
}

namespace {

// With no selection it only resets. Previous and next need a parent with more than one child; with
// no parent all three upward and sideways buttons are disabled. The child button needs at least
// one child.
void update_navigation_buttons(nb::handle self) {
    nb::object selected = field(self, "selected_element");
    nb::object parent_button = field(self, "btn_select_parent"), previous = field(self, "btn_prev_sibling"),
               next = field(self, "btn_next_sibling"), child_button = field(self, "btn_select_child");
    if (selected.is_none()) {
        reset_navigation(self);
        return;
    }
    nb::object parent = self.attr("get_parent_element")(selected);
    nb::object children = self.attr("get_children_elements")(selected);
    if (!parent.is_none()) {
        set_nav_button(parent_button, true);
        // Counts the parent's children, which include the selected element itself, so more than
        // one means a sibling exists.
        bool several = nb::len(self.attr("get_children_elements")(parent)) > 1;
        set_nav_button(previous, several);
        set_nav_button(next, several);
    } else {
        for (nb::handle button : {parent_button, previous, next}) set_nav_button(button, false);
    }
    set_nav_button(child_button, nb::len(children) > 0);
    self.attr("update_sibling_index_buttons")(selected);
}

// Selection moves: every one ends in select_element_programmatically, which keeps the anchor.
void select_element_programmatically(nb::handle self, nb::handle element) {
    // Set first: the panels and update_navigation_buttons below read selected_element.
    set_field(self, "selected_element", element);
    draw_box(self, element, "selection_box", "#00FFFF", 3);
    nb::object list = field(self, "list_elements");
    // The list is cut to a single row for this element, selected at row 0.
    list.attr("delete")(0, "end");
    list.attr("insert")("end", element_label(element));
    list.attr("selection_set")(0);
    set_field(self, "_programmatic_row", element);  // what that one row stands for (picking.cpp)
    self.attr("update_properties_panel")(element);
    self.attr("populate_locators")(element);
    set_element_actions_enabled(self, true);
    // Runs last because it reads the selected element stored above.
    self.attr("update_navigation_buttons")();
}

void select_parent_element(nb::handle self) {
    nb::object selected = field(self, "selected_element");
    if (selected.is_none()) return;
    nb::object parent = self.attr("get_parent_element")(selected);
    if (!parent.is_none()) self.attr("select_element_programmatically")(parent);
}

// Moves with wrap-around. Example: 3 siblings, current 0, direction -1 gives ((-1 % 3) + 3) % 3 =
// 2, the last sibling. The C++ % keeps the sign, hence the + count.
void step_sibling(nb::handle self, long direction) {
    nb::object selected = field(self, "selected_element");
    if (selected.is_none()) return;
    nb::object parent = self.attr("get_parent_element")(selected);
    if (parent.is_none()) return;
    nb::object siblings = self.attr("get_children_elements")(parent);
    long count = static_cast<long>(nb::len(siblings));
    // A lone child has no sibling to move to.
    if (count <= 1) return;
    long current = -1;
    for (long i = 0; i < count && current < 0; ++i)
        if (siblings[i].ptr() == selected.ptr()) current = i;
    // The selection is found by identity; if it is not among its parent's children, nothing moves.
    if (current < 0) return;
    long target = ((current + direction) % count + count) % count;
    self.attr("select_element_programmatically")(siblings[target]);
}

void select_child_element(nb::handle self) {
    nb::object selected = field(self, "selected_element");
    if (selected.is_none()) return;
    nb::object children = self.attr("get_children_elements")(selected);
    // The first immediate child in dump order.
    if (nb::len(children) > 0) self.attr("select_element_programmatically")(children[0]);
}

}  // namespace

// Previous and next share step_sibling through two small lambdas that pass the direction.
void bind_tree(nb::class_<VisualRecorder>& cls) {
    cls.def("get_parent_element", &get_parent_element, "child_el"_p,
            nb::sig("def get_parent_element(self, child_el: dict) -> dict | None"),
            "The smallest element whose bounds contain the element's (the earlier of two equal boxes is the "
            "outer one), or None.")
        .def("get_children_elements", &get_children_elements, "parent_el"_p,
             nb::sig("def get_children_elements(self, parent_el: dict) -> list"),
             "The element's immediate children in list order: elements inside it that no other such element "
             "encloses.")
        .def("update_navigation_buttons", &update_navigation_buttons,
             nb::sig("def update_navigation_buttons(self) -> None"))
        .def("select_element_programmatically", &select_element_programmatically, "el"_p,
             nb::sig("def select_element_programmatically(self, el: dict) -> None"))
        .def("select_parent_element", &select_parent_element, nb::sig("def select_parent_element(self) -> None"))
        .def("select_prev_sibling_element", [](nb::handle self) { step_sibling(self, -1); },
             nb::sig("def select_prev_sibling_element(self) -> None"))
        .def("select_next_sibling_element", [](nb::handle self) { step_sibling(self, 1); },
             nb::sig("def select_next_sibling_element(self) -> None"))
        .def("select_child_element", &select_child_element, nb::sig("def select_child_element(self) -> None"));
}

}  // namespace orvanta::recorder::inspector
