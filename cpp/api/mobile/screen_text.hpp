// Text tests shared by the queries and the checks, with Python's own semantics (str.lower, `in`:
// py::contains).
#pragma once
#include "mobile.hpp"

namespace orvanta::mobile {

// True at the first text of `texts` that contains `needle`, both lower-cased; the rest are not examined.
bool any_contains_ignoring_case(nb::handle texts, nb::handle needle);

}  // namespace orvanta::mobile
