// Matching element dictionaries (as get_all_elements gives them) against a lower-cased target text,
// reading the numbers of a bounds locator, and unpacking them as Python does.
#pragma once
#include <string>
#include <string_view>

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

// The integers of a "bounds=" locator: the text after the first "=", split at every ",", each piece read
// as Python's int() reads it (sign and surrounding blanks allowed). A list of ints, or None when a piece
// is not an integer.
nb::object bounds_locator_ints(std::string_view locator);

// Raises the ValueError that Python's unpacking of `count` values into `expected` names raises, unless
// the counts agree ("too many values to unpack (expected 4)", "not enough values to unpack (expected 4,
// got 3)").
void check_unpack(size_t count, size_t expected);

}  // namespace orvanta::device_runner
