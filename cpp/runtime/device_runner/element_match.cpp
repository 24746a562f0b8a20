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

}  // namespace orvanta::device_runner
