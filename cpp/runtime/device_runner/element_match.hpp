// Matching element dictionaries (as get_all_elements gives them) against a lower-cased target text,
// and reading the numbers of a bounds locator.
#pragma once
#include <string>
#include <string_view>

#include "common/pytext.hpp"
#include "runtime/device_runner/adb_runtime.hpp"

namespace orvanta::device_runner {

// Python's str.lower() of a value's text form.
std::string lowered(nb::handle value);

// 100 when the target equals the lower-cased "text", "content-desc" or "resource-id" of the element,
// else 50 when it is contained in one of them, else 0. `target` is already lower-cased.
int match_score(nb::handle element, std::string_view target);

// The element with the highest score above 0, the earliest in list order among equals; None when none
// scores. `score` receives the winning score.
nb::object best_match(nb::handle elements, std::string_view target, int* score = nullptr);

// match_score of a node's element dictionary, read from the node.
int node_match_score(const UiNode& node, std::string_view target);

// best_match over the element list as nodes: the index of the chosen node, or -1.
int32_t best_node(const ElementNodes& elements, std::string_view target, int* score = nullptr);

// The integers of a "bounds=" locator: the text after the first "=" read by py::int_list (a list of ints,
// or None when a piece is not an integer).
inline nb::object bounds_locator_ints(std::string_view locator) {
    return py::int_list(locator.substr(locator.find('=') + 1));
}

}  // namespace orvanta::device_runner
