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

nb::object bounds_locator_ints(std::string_view locator) {
    std::string_view rest = locator.substr(locator.find('=') + 1);
    nb::handle int_type = reinterpret_cast<PyObject*>(&PyLong_Type);
    nb::list numbers;
    try {
        for (nb::handle piece : py::to_str(rest).attr("split")(",")) numbers.append(int_type(piece));
    } catch (const nb::python_error& error) {
        if (!error.matches(PyExc_ValueError)) throw;
        return nb::none();
    }
    return numbers;
}

void check_unpack(size_t count, size_t expected) {
    if (count == expected) return;
    std::string message = count > expected ? "too many values to unpack (expected " + std::to_string(expected) + ")"
                                           : "not enough values to unpack (expected " + std::to_string(expected) +
                                                 ", got " + std::to_string(count) + ")";
    PyErr_SetString(PyExc_ValueError, message.c_str());
    throw nb::python_error();
}

}  // namespace orvanta::device_runner
