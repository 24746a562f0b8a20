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

// The four integers of a "bounds=x1,y1,x2,y2" locator (what child(), sibling() and parent() hand out), or
// None for any other locator.
nb::object exact_bounds(std::string_view locator);

// The bounds numbers of a node, or of an element dictionary, equal `numbers` (Python ints) exactly: same
// count, same values.
bool node_bounds_equal(const UiNode& node, nb::handle numbers);
nb::object element_with_bounds(nb::handle elements, nb::handle numbers);  // the first such element, or None
int32_t node_with_bounds(const ElementNodes& elements, nb::handle numbers);  // its index, or -1

// The element a state query or an element wait looks at. With `bounds` (from exact_bounds) the first element
// with exactly those bounds; failing that, or without them, the element whose text, description or id holds
// the lower-cased `target`: the first one, or the best-scoring one when `best` is set. None / -1 when none.
nb::object located_element(nb::handle elements, nb::handle bounds, std::string_view target, bool best);
int32_t located_node(const ElementNodes& elements, nb::handle bounds, std::string_view target, bool best);

}  // namespace orvanta::device_runner
