// Element text and tree navigation of ADBRuntime: texts under an element, the focused element's centre,
// and bounds locators of an element's parent, children and siblings. All readings are native over the
// parsed dump.
#include <nanobind/stl/string.h>

#include <unordered_set>

#include "common/pytext.hpp"
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

using namespace nb::literals;

namespace {

// The parsed held dump and the node a locator names in it; `tree` is empty when there is no dump, the
// dump is not XML or nothing matches.
struct Located {
    std::shared_ptr<const UiTree> tree;
    int32_t index = -1;
    explicit operator bool() const { return tree && index >= 0; }
    const UiNode& node() const { return tree->nodes[index]; }
};

std::shared_ptr<const UiTree> held_tree(Self self) {
    nb::object xml = screen_hierarchy(self.h);
    if (!truthy(xml)) return {};
    return self.p->parsed_or_null(xml);
}

Located locate(Self self, nb::handle target) {
    Located found;
    found.tree = held_tree(self);
    if (!found.tree) return found;
    // A failing search reads as "not found".
    ignore_ordinary([&] { found.index = find_node(*found.tree, 0, target, nb::none()); });
    return found;
}

// The texts of a node and its descendants in document order (text before description within a node),
// each trimmed, empty ones left out, each kept at its first occurrence only, joined with a blank.
std::string joined_texts(const UiTree& tree, int32_t from, int32_t to) {
    std::unordered_set<std::string_view> seen;
    std::string joined;
    auto add = [&](std::string_view text) {
        if (text.empty() || !seen.insert(text).second) return;
        if (!joined.empty()) joined += ' ';
        joined += text;
    };
    for (int32_t i = from; i < to; ++i) {
        add(tree.nodes[i].text_trim);
        add(tree.nodes[i].desc_trim);
    }
    return joined;
}

enum class BoundsRead { none, locator, malformed };

// The bounds locator of a node: "bounds=" and the first four integers of its "bounds" attribute.
// `none` when the attribute is missing, empty or holds no digits; `malformed` for one to three integers.
BoundsRead bounds_locator(const UiNode& node, std::string& locator) {
    if (!node.has_bounds || node.bounds.empty() || node.digits.count == 0) return BoundsRead::none;
    if (node.digits.count < 4) return BoundsRead::malformed;
    locator = "bounds=";
    std::string_view text = node.bounds;
    int taken = 0;
    size_t i = 0;
    while (taken < 4) {
        while (text[i] < '0' || text[i] > '9') ++i;
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        std::string_view digits = text.substr(start, i - start);
        size_t first = digits.find_first_not_of('0');  // as int() reads it: no leading zeros
        if (taken++) locator += ',';
        locator += first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
    }
    return BoundsRead::locator;
}

nb::object locator_or_none(const UiNode& node) {
    std::string locator;
    if (bounds_locator(node, locator) != BoundsRead::locator) return nb::none();
    return py::to_str(locator);
}

// Bounds locators of the direct children of `parent`, skipping children without bounds and stopping at
// a child whose bounds hold one to three integers.
nb::list child_locators(const UiTree& tree, int32_t parent) {
    nb::list locators;
    for (int32_t child : tree.children(parent)) {
        std::string locator;
        BoundsRead read = bounds_locator(tree.nodes[child], locator);
        if (read == BoundsRead::malformed) break;
        if (read == BoundsRead::locator) locators.append(py::to_str(locator));
    }
    return locators;
}

// Does 0 <= index < count hold, compared as Python compares (0 <= index first)? Raises what Python's
// comparison raises.
bool index_in_range(nb::handle index, size_t count) {
    return nb::int_(0) <= index && index < nb::int_(count);
}

nb::object get_element_text(Self self, nb::object target_text) {
    Located found = locate(self, target_text);
    if (!found) return nb::none();
    const UiNode& node = found.node();
    if (!node.text_trim.empty()) return py::to_str(node.text_trim);
    if (!node.desc_trim.empty()) return py::to_str(node.desc_trim);
    std::string joined = joined_texts(*found.tree, found.index, node.end);
    if (joined.empty()) return nb::none();
    return py::to_str(joined);
}

nb::object get_element_text_recursive(Self self, nb::object target_text) {
    Located found = locate(self, target_text);
    if (!found) return nb::str("");
    return py::to_str(joined_texts(*found.tree, found.index, found.node().end));
}

nb::object find_focused_coordinates(Self self) {
    std::shared_ptr<const UiTree> tree = held_tree(self);
    if (!tree) return nb::none();
    for (const UiNode& node : tree->nodes) {
        if (!node.focused) continue;
        if (!node.has_bounds) return nb::none();  // a focused node without bounds ends the search
        if (node.digits.count == 0) continue;
        if (node.digits.count != 4) return nb::none();
        return center_of(node);
    }
    return nb::none();
}

nb::object get_parent_locator(Self self, nb::object target) {
    Located found = locate(self, target);
    if (!found || found.node().parent < 0) return nb::none();
    return locator_or_none(found.tree->nodes[found.node().parent]);
}

nb::object get_child_locator(Self self, nb::object target, nb::object index) {
    Located found = locate(self, target);
    if (!found) return nb::none();
    std::vector<int32_t> children = found.tree->children(found.index);
    // An index that is not an integer finds nothing.
    nb::object locator = nb::none();
    ignore_ordinary([&] {
        if (!index_in_range(index, children.size())) return;
        Py_ssize_t position = PyNumber_AsSsize_t(index.ptr(), PyExc_IndexError);
        if (position == -1 && PyErr_Occurred()) throw nb::python_error();
        locator = locator_or_none(found.tree->nodes[children[static_cast<size_t>(position)]]);
    });
    return locator;
}

nb::object get_children_locators(Self self, nb::object target) {
    Located found = locate(self, target);
    if (!found) return nb::list();
    return child_locators(*found.tree, found.index);
}

nb::object get_siblings_locators(Self self, nb::object target) {
    Located found = locate(self, target);
    if (!found || found.node().parent < 0) return nb::list();
    return child_locators(*found.tree, found.node().parent);
}

nb::object get_sibling_locator(Self self, nb::object target, nb::object index) {
    nb::object locators = self.h.attr("get_siblings_locators")(target);
    if (index_in_range(index, nb::len(locators))) return locators[index];
    return nb::none();
}

}  // namespace

void bind_navigation(RuntimeClass& cls) {
    cls.def("get_element_text", &get_element_text, "target_text"_p,
            "The element's text, else its description, else the texts of its descendants; None without any.",
        nb::sig("def get_element_text(self, target_text) -> str | None"));
    cls.def("get_element_text_recursive", &get_element_text_recursive, "target_text"_p,
            "All texts and descriptions of the element and its descendants, each once, joined with blanks.",
        nb::sig("def get_element_text_recursive(self, target_text) -> str"));
    cls.def("find_focused_coordinates", &find_focused_coordinates,
            "The centre of the first focused element, or None.",
        nb::sig("def find_focused_coordinates(self) -> tuple[int, int] | None"));
    cls.def("get_parent_locator", &get_parent_locator, "target"_p, "A bounds locator of the element's parent.",
        nb::sig("def get_parent_locator(self, target: str) -> str | None"));
    cls.def("get_child_locator", &get_child_locator, "target"_p, "index"_p,
            "A bounds locator of the element's child at index.",
        nb::sig("def get_child_locator(self, target: str, index: int) -> str | None"));
    cls.def("get_children_locators", &get_children_locators, "target"_p,
            "Bounds locators of the element's children that have bounds.",
        nb::sig("def get_children_locators(self, target: str) -> list[str]"));
    cls.def("get_siblings_locators", &get_siblings_locators, "target"_p,
            "Bounds locators of the children of the element's parent, the element itself included.",
        nb::sig("def get_siblings_locators(self, target: str) -> list[str]"));
    cls.def("get_sibling_locator", &get_sibling_locator, "target"_p, "index"_p,
            "The entry at index of get_siblings_locators.",
        nb::sig("def get_sibling_locator(self, target: str, index: int) -> str | None"));
}

}  // namespace orvanta::device_runner
