/*
 * Scores element dictionaries, or parsed UI nodes, against a lower-cased target and picks one.
 * Each step has two versions: one over Python dicts and one over `ElementNodes` indices into a
 * shared `UiTree`. The dict versions return an element or None, the node versions an index or -1.
 * `located_element` and `located_node` try an exact bounds match first and fall back to scoring by
 * text; `exact_bounds` supplies that bounds list from a locator.
 */
#include "runtime/device_runner/element_match.hpp"

#include <nanobind/stl/string.h>

#include "common/pytext.hpp"
#include "runtime/device_runner/ui_tree.hpp"

namespace orvanta::device_runner {

std::string lowered(nb::handle value) { return lower_text(py::str(value)); }

int match_score(nb::handle element, std::string_view target) {
    // All three values are lowered before any comparison, so any exact hit outranks a partial one.
    // For target "ok", text "Okay" with content-desc "OK" scores 100, not 50.
    std::string values[3] = {lowered(element["text"]), lowered(element["content-desc"]),
                             lowered(element["resource-id"])};
    for (const std::string& value : values)
        if (value == target) return 100;
    // An empty target is found in every string, so it scores at least 50 on any element.
    for (const std::string& value : values)
        if (value.find(target) != std::string::npos) return 50;
    return 0;
}

nb::object best_match(nb::handle elements, std::string_view target, int* score) {
    nb::object chosen = nb::none();
    int best = 0;
    for (nb::handle element : elements) {
        int s = match_score(element, target);
        // Strictly greater, so a score of 0 is never chosen and the result stays None.
        if (s > best) {
            best = s;
            chosen = nb::borrow(element);
            if (best == 100) break;  // nothing scores higher; the first of equals stays chosen
        }
    }
    if (score) *score = best;
    return chosen;
}

int node_match_score(const UiNode& node, std::string_view target) {
    // Same order as match_score, but it reads the node's stored lower-cased fields and builds no
    // Python strings.
    if (node.text_lower == target || node.desc_lower == target || node.id_lower == target) return 100;
    for (std::string_view value : {node.text_lower, node.desc_lower, node.id_lower})
        if (value.find(target) != std::string_view::npos) return 50;
    return 0;
}

int32_t best_node(const ElementNodes& elements, std::string_view target, int* score) {
    int32_t chosen = -1;
    int best = 0;
    for (int32_t i : elements.nodes) {
        int s = node_match_score(elements.tree->nodes[i], target);
        if (s > best) {
            best = s;
            chosen = i;
            if (best == 100) break;  // nothing scores higher; the first of equals stays chosen
        }
    }
    if (score) *score = best;
    return chosen;
}

nb::object exact_bounds(std::string_view locator) {
    // A prefix test at position 0. "bounds=10,20,30,40" gives [10, 20, 30, 40], while
    // "bounds=1,2,3" fails the length check below and gives None.
    if (locator.rfind("bounds=", 0) != 0) return nb::none();
    nb::object numbers = bounds_locator_ints(locator);
    if (numbers.is_none() || nb::len(numbers) != 4) return nb::none();
    return numbers;
}

bool node_bounds_equal(const UiNode& node, nb::handle numbers) {
    // The slow path re-parses the text whenever the stored digits cannot be compared directly:
    // huge values, a different count, or more than four numbers.
    if (node.digits.huge || static_cast<size_t>(node.digits.count) != nb::len(numbers) || node.digits.count > 4)
        return parse_bounds(node.bounds).equal(numbers);
    for (int k = 0; k < node.digits.count; ++k) {
        int overflow = 0;
        // Any value outside long long range sets overflow and cannot equal a stored digit, so the
        // check fails.
        long long value = PyLong_AsLongLongAndOverflow(nb::handle(numbers)[k].ptr(), &overflow);
        if (overflow || value != node.digits.value[k]) return false;
    }
    return true;
}

nb::object element_with_bounds(nb::handle elements, nb::handle numbers) {
    nb::handle list_type = reinterpret_cast<PyObject*>(&PyList_Type);
    for (nb::handle el : elements) {
        // The stored bounds are turned into a list first, because a list equal to `numbers` is
        // needed for the comparison to succeed.
        if (list_type(el["bounds"]).equal(numbers)) return nb::borrow(el);
    }
    return nb::none();
}

int32_t node_with_bounds(const ElementNodes& elements, nb::handle numbers) {
    for (int32_t i : elements.nodes)
        if (node_bounds_equal(elements.tree->nodes[i], numbers)) return i;
    return -1;
}

nb::object located_element(nb::handle elements, nb::handle bounds, std::string_view target, bool best) {
    if (!bounds.is_none()) {
        nb::object found = element_with_bounds(elements, bounds);
        if (!found.is_none()) return found;
    }
    if (best) return best_match(elements, target);
    // Without `best`, the first element with any score wins, so an earlier partial match beats a
    // later exact one.
    for (nb::handle element : elements)
        if (match_score(element, target) > 0) return nb::borrow(element);
    return nb::none();
}

int32_t located_node(const ElementNodes& elements, nb::handle bounds, std::string_view target, bool best) {
    if (!bounds.is_none()) {
        int32_t found = node_with_bounds(elements, bounds);
        if (found >= 0) return found;
    }
    if (best) return best_node(elements, target);
    for (int32_t i : elements.nodes)
        if (node_match_score(elements.tree->nodes[i], target) > 0) return i;
    return -1;
}

}  // namespace orvanta::device_runner
