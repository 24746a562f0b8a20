// Text tests shared by the queries and the checks, with Python's own semantics (`in`, str.lower).
#pragma once
#include "mobile.hpp"

namespace orvanta::mobile {

// `item in container`, as Python evaluates it.
bool py_contains(nb::handle container, nb::handle item);

// True at the first text of `texts` that contains `needle`, both lower-cased; the rest are not examined.
bool any_contains_ignoring_case(nb::handle texts, nb::handle needle);

}  // namespace orvanta::mobile
