#include "screen_text.hpp"

namespace orvanta::mobile {

bool py_contains(nb::handle container, nb::handle item) {
    int found = PySequence_Contains(container.ptr(), item.ptr());
    if (found < 0) throw nb::python_error();
    return found == 1;
}

bool any_contains_ignoring_case(nb::handle texts, nb::handle needle) {
    // The needle is lowered at the first text, so an empty list answers False whatever the needle is.
    nb::object lowered;
    for (nb::handle text : texts) {
        if (!lowered.is_valid()) lowered = needle.attr("lower")();
        if (py_contains(text.attr("lower")(), lowered)) return true;
    }
    return false;
}

}  // namespace orvanta::mobile
