#include "runtime/device_runner/element_match.hpp"

#include <nanobind/stl/string.h>

#include "common/pytext.hpp"
#include "runtime/device_runner/ui_tree.hpp"

namespace orvanta::device_runner {

std::string lowered(nb::handle value) { return lower_text(py::str(value)); }

int match_score(nb::handle element, std::string_view target) {
    std::string values[3] = {lowered(element["text"]), lowered(element["content-desc"]),
                             lowered(element["resource-id"])};
    for (const std::string& value : values)
        if (value == target) return 100;
    for (const std::string& value : values)
        if (value.find(target) != std::string::npos) return 50;
    return 0;
}

nb::object best_match(nb::handle elements, std::string_view target, int* score) {
    nb::object chosen = nb::none();
    int best = 0;
    for (nb::handle element : elements) {
        int s = match_score(element, target);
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

}  // namespace orvanta::device_runner
