#include "screen_text.hpp"

#include "common/pytext.hpp"

namespace orvanta::mobile {

bool any_contains_ignoring_case(nb::handle texts, nb::handle needle) {
    // The needle is lowered at the first text, so an empty list answers False whatever the needle is.
    nb::object lowered;
    for (nb::handle text : texts) {
        if (!lowered.is_valid()) lowered = needle.attr("lower")();
        if (py::contains(text.attr("lower")(), lowered)) return true;
    }
    return false;
}

}  // namespace orvanta::mobile
