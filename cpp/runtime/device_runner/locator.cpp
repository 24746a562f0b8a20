// The locator engine: a locator string ("bounds=", "xpath=" or text) to the best node of a dump and to the
// point to touch. Scoring runs natively over the parsed tree; Python objects are made only for the result.
#include <climits>
#include <cstdlib>

#include "common/log.hpp"
#include "common/text.hpp"
#include "common/pytext.hpp"
#include "runtime/device_runner/element_match.hpp"
#include "runtime/device_runner/core.hpp"

namespace orvanta::device_runner {

using namespace nb::literals;

namespace {

// Byte-wise suffix test, used on class names and path pieces; an empty suffix matches any text.
bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Does Python's class_name.lower() contain `hint` (itself lower-cased)? ASCII names are folded on the fly.
bool class_contains(std::string_view class_name, std::string_view hint) {
    // Any byte of 0x80 or above sends the whole name through lower_text; only pure ASCII names
    // take the in-place fold below, which builds no string.
    for (char c : class_name)
        if (static_cast<unsigned char>(c) >= 0x80) return text::contains(lower_text(class_name), hint);
    // A hint longer than the name cannot fit. An empty hint matches any name at position 0.
    if (hint.size() > class_name.size()) return false;
    // Only A–Z are shifted to lower case; the hint is already lower-cased, so it is compared as it
    // is.
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (size_t at = 0; at + hint.size() <= class_name.size(); ++at) {
        size_t k = 0;
        while (k < hint.size() && fold(class_name[at + k]) == hint[k]) ++k;
        if (k == hint.size()) return true;
    }
    return false;
}

// A node with a non-empty bounds attribute can be chosen by a text locator.
bool has_bounds_text(const UiNode& node) { return node.has_bounds && !node.bounds.empty(); }

// Scores every node of the subtree against the lower-cased text, content description and id.
// Example: target "Login" equal to a clickable node's text gives 100 + 10; with hint "button" and
// class android.widget.Button it gives 160.
int32_t find_by_text(const UiTree& tree, int32_t root, std::string_view target, nb::handle preferred_class) {
    std::string target_lower = lower_text(target);
    std::string class_hint;
    bool has_hint = !preferred_class.is_none() && truthy(preferred_class);
    if (has_hint) class_hint = lower_text(py::str(preferred_class));
    // The exact target "search" turns on penalties that push "labs" and "history" entries below
    // other search matches.
    bool search_rule = target_lower == "search";

    int32_t best = -1;
    int best_score = INT_MIN;
    // Nodes are in document order, and a node's end is one past its last descendant, so this range
    // is exactly root's subtree.
    for (int32_t i = root, end = tree.nodes[root].end; i < end; ++i) {
        const UiNode& node = tree.nodes[i];
        int score;
        if (target_lower == node.text_lower || target_lower == node.desc_lower || target_lower == node.id_lower)
            score = 100;
        else if (text::contains(node.text_lower, target_lower) || text::contains(node.desc_lower, target_lower) ||
                 text::contains(node.id_lower, target_lower))
            score = 50;
        else
            continue;
        // Example: target "search" against description "Search Labs" scores 50 - 40 = 10.
        if (search_rule) {
            if (text::contains(node.text_lower, "labs") || text::contains(node.desc_lower, "labs")) score -= 40;
            if (text::contains(node.text_lower, "history")) score -= 10;
        }
        if (has_hint && class_contains(node.class_name, class_hint)) score += 50;
        if (node.clickable) score += 10;
        // Highest score wins; among equal scores the first in document order.
        if (has_bounds_text(node) && score > best_score) {
            best_score = score;
            best = i;
        }
    }
    // -1 when no node in the subtree matched and had bounds.
    return best;
}

// Splits a path expression at [ ] ( ) / = and white space; empty pieces are kept.
std::vector<std::string_view> split_path(std::string_view expr) {
    std::vector<std::string_view> pieces;
    size_t start = 0, i = 0;
    while (i < expr.size()) {
        char c = expr[i];
        size_t length = 1;
        bool separator = c == '[' || c == ']' || c == '(' || c == ')' || c == '/' || c == '=';
        if (!separator) {
            std::string_view rest = expr.substr(i);
            // One code point: white space splits as well.
            unsigned char lead = static_cast<unsigned char>(c);
            // Length of the code point from its lead byte (110xxxxx two, 1110xxxx three, 11110xxx
            // four); continuation or invalid bytes count as one.
            length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
            // A sequence cut off by the end of the text is taken one byte at a time.
            if (length > rest.size()) length = 1;
            // A code point that strip_unicode trims to nothing is white space and splits like the
            // bracket characters.
            separator = strip_unicode(rest.substr(0, length)).empty();
        }
        if (separator) {
            pieces.push_back(expr.substr(start, i - start));
            // A separator of several bytes is skipped whole, so the next piece starts after it.
            start = i + length;
        }
        i += length;
    }
    pieces.push_back(expr.substr(start));
    return pieces;
}

int32_t find_by_path(const UiTree& tree, int32_t root, std::string_view target) {
    // find_node passes only text that starts with "xpath=", so this is the expression after that
    // prefix, trimmed.
    std::string_view expr = strip_unicode(target.substr(target.find('=') + 1));
    std::string match_class;
    bool has_match = false;
    for (std::string_view piece : split_path(expr)) {
        // The first piece that looks like a class name wins, with every '*' dropped: "*TextView"
        // gives "TextView".
        if (text::contains(piece, ".") || ends_with(piece, "Layout") || ends_with(piece, "View") ||
            ends_with(piece, "Button")) {
            for (char c : piece)
                if (c != '*') match_class.push_back(c);
            has_match = true;
            break;
        }
    }
    int32_t end = tree.nodes[root].end;
    if (has_match) {
        // A match is the full class name or its last dotted part: "Button" matches
        // android.widget.Button but not android.widget.ImageButton.
        std::string dotted = "." + match_class;
        for (int32_t i = root; i < end; ++i) {
            std::string_view cls = tree.nodes[i].class_name;
            if (cls == match_class || ends_with(cls, dotted)) return i;
        }
    }
    // Fallback: the first node, in document order, whose non-empty class name appears anywhere in
    // the expression.
    for (int32_t i = root; i < end; ++i) {
        std::string_view cls = tree.nodes[i].class_name;
        if (!cls.empty() && text::contains(expr, cls)) return i;
    }
    return -1;
}

// Example: bounds "[0,10][100,200]" give 0, 10, 100, 200.
std::vector<int64_t> all_digit_runs(std::string_view text) {
    std::vector<int64_t> values;
    for_each_digit_run(text, [&](std::string_view run) { values.push_back(digit_run_value(run)); });
    return values;
}

// An exact match of all numbers returns at once; otherwise the node with the smallest summed
// difference wins, and only when that sum is 20 or less.
int32_t find_by_bounds(const UiTree& tree, int32_t root, std::string_view target) {
    nb::object pieces = bounds_locator_ints(target);
    if (pieces.is_none()) return -1;
    std::vector<int64_t> wanted;
    for (nb::handle piece : pieces) {
        int overflow = 0;
        long long value = PyLong_AsLongLongAndOverflow(piece.ptr(), &overflow);
        // A number beyond long long finds no node.
        if (overflow) return -1;
        wanted.push_back(value);
    }
    int32_t best = -1;
    // Starting at infinity makes the first candidate always the best so far.
    long double min_diff = 1.0L / 0.0L;
    for (int32_t i = root, end = tree.nodes[root].end; i < end; ++i) {
        const UiNode& node = tree.nodes[i];
        if (!has_bounds_text(node) || node.digits.count == 0) continue;
        std::vector<int64_t> values = all_digit_runs(node.bounds);
        if (values == wanted) return i;
        long double diff = 0;
        // Only positions both lists have are summed, so a count mismatch adds nothing. Example:
        // wanted 0,10,100,200 against 2,10,105,200 gives 7, close enough.
        for (size_t k = 0; k < values.size() && k < wanted.size(); ++k)
            diff += std::llabs(values[k] - wanted[k]);
        if (diff < min_diff) {
            min_diff = diff;
            best = i;
        }
    }
    return min_diff <= 20 ? best : -1;
}

// Python arithmetic keeps any size of int and floors toward minus infinity: (0 + 101) // 2 = 50,
// (-3 + 0) // 2 = -2.
nb::object py_center(nb::handle x1, nb::handle y1, nb::handle x2, nb::handle y2) {
    nb::object two = nb::int_(2);
    nb::object sx = nb::steal(PyNumber_Add(x1.ptr(), x2.ptr()));
    nb::object sy = nb::steal(PyNumber_Add(y1.ptr(), y2.ptr()));
    // A failed add leaves a Python error set, which is raised here.
    if (!sx.is_valid() || !sy.is_valid()) throw nb::python_error();
    return nb::make_tuple(nb::steal(PyNumber_FloorDivide(sx.ptr(), two.ptr())),
                          nb::steal(PyNumber_FloorDivide(sy.ptr(), two.ptr())));
}

// Missing attributes are logged as the word None, as str() prints a missing value.
std::string attribute_or_none(std::string_view value, bool present) {
    return present ? std::string(value) : std::string("None");
}

nb::object find_node_method(Self, nb::object root, nb::object target_text, nb::object preferred_class) {
    std::shared_ptr<const UiTree> tree = tree_from_element(root);
    // Index 0 is the tree's own root element, so the search covers the whole dump.
    int32_t index = find_node(*tree, 0, target_text, preferred_class);
    if (index < 0) return nb::none();
    // root.iter() visits the same elements in the same order as the tree's nodes.
    nb::list elements = nb::list(root.attr("iter")());
    return elements[index];
}

nb::object find_coordinates_method(Self self, nb::object target_text, nb::object preferred_class,
                                   nb::object force_refresh) {
    nb::handle h = self.h;
    if (!truthy(target_text)) return nb::none();
    std::string target = py::str(target_text);

    // Example: "bounds=[0,0][100,50]" returns (50, 25) with no dump; unless it yields exactly four
    // numbers, the dump search below handles it.
    if (target.rfind("bounds=", 0) == 0) {
        nb::object values = bounds_locator_ints(target);
        if (!values.is_none() && nb::len(values) == 4)
            return py_center(values[0], values[1], values[2], values[3]);
    }

    bool force = truthy(force_refresh);
    // After a screen change the coordinate cache is skipped and a fresh dump is asked for.
    bool mutated = truthy(h.attr("_screen_mutated"));
    nb::object known = h.attr("_known_coords");
    // The cached centres answer only while the dump they came from would still be served.
    if (!force && !mutated && held_dump_served(h) && py::contains(known, target_text)) {
        nb::object coords = known[target_text];
        log::debug([&] { return "Locator coordinate cache hit for '" + target + "': " + py::str(coords); });
        return coords;
    }

    nb::object xml = screen_hierarchy(h, force || mutated);
    if (!truthy(xml)) return nb::none();

    nb::object result = nb::none();
    // Ordinary Python errors raised while parsing or matching are logged, and the result stays
    // None.
    catch_ordinary(
        [&] {
            std::shared_ptr<const UiTree> tree = self.p->parsed(xml);
            int32_t index = find_node(*tree, 0, target_text, preferred_class);
            if (index < 0) return;
            const UiNode& node = tree->nodes[index];
            if (!node.has_bounds) py::raise(PyExc_TypeError, "expected string or bytes-like object, got 'NoneType'");
            // Bounds text without digits gives None and stores nothing in the cache.
            if (node.digits.count == 0) return;
            // Anything other than four numbers raises before a centre is computed.
            py::check_unpack(node.digits.count, 4);
            nb::object coords = center_of(node);
            // Keyed by the locator text, so the same locator against the same held dump is
            // answered by the cache above.
            known[target_text] = coords;
            log::debug([&] {
                return "Smart Match '" + target + "': class=" + attribute_or_none(node.class_name, node.has_class) +
                       ", text='" + attribute_or_none(node.text, node.has_text) + "' -> " + py::str(coords);
            });
            result = coords;
        },
        [](const std::string& message) { log::error("Failed to parse UI hierarchy: " + message); });
    return result;
}

}  // namespace

int32_t find_node(const UiTree& tree, int32_t root, nb::handle target_text, nb::handle preferred_class) {
    // A None locator or a root index outside the tree finds nothing.
    if (target_text.is_none() || root < 0 || root >= static_cast<int32_t>(tree.nodes.size())) return -1;
    std::string target = py::str(target_text);
    // The prefixes are checked in order and are case-sensitive; any other text, such as
    // "XPATH=...", is matched as plain text.
    if (target.rfind("xpath=", 0) == 0) return find_by_path(tree, root, target);
    if (target.rfind("bounds=", 0) == 0) return find_by_bounds(tree, root, target);
    return find_by_text(tree, root, target, preferred_class);
}

void bind_locator(RuntimeClass& cls) {
    cls.def("_find_node", &find_node_method, "root"_p, "target_text"_p, "preferred_class"_p = nb::none(),
            "The best node under a parsed dump's root element for a locator string, or None.",
        nb::sig("def _find_node(self, root: xml.etree.ElementTree.Element, target_text, preferred_class=None) -> xml.etree.ElementTree.Element | None"));
    cls.def("find_coordinates", &find_coordinates_method, "target_text"_p, "preferred_class"_p = nb::none(),
            "force_refresh"_p = false, "The (x, y) centre of the best element for a locator string, or None.",
        nb::sig("def find_coordinates(self, target_text, preferred_class=None, force_refresh: bool = False) -> tuple[int, int] | None"));
}

}  // namespace orvanta::device_runner
