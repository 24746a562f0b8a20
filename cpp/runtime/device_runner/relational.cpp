// Relational element search of ADBRuntime: the nearest element below, above, left or right of an anchor.
#include <nanobind/stl/string.h>

#include <algorithm>

#include "common/log.hpp"
#include "common/text.hpp"
#include "common/pytext.hpp"
#include "runtime/device_runner/bindings.hpp"
#include "runtime/device_runner/element_match.hpp"

namespace orvanta::device_runner {

using namespace nb::literals;

namespace {

// The numbers are the element dictionary's own Python ints, so the arithmetic is Python's: exact for any
// size of bounds value.
constexpr int kEdgeTolerance = 10;  // pixels
constexpr double kCrossAxisWeight = 0.5;

struct Box {
    nb::object x1, y1, x2, y2, cx, cy;
};

Box box_of(nb::handle el) {
    nb::object bounds = el["bounds"];
    py::check_unpack(nb::len(bounds), 4);
    nb::object center = el["center"];
    py::check_unpack(nb::len(center), 2);
    return {bounds[0], bounds[1], bounds[2], bounds[3], center[0], center[1]};
}

enum class Relation { below, above, left_of, right_of, unknown };

Relation relation_of(nb::handle relation) {
    if (relation.equal(nb::str("below"))) return Relation::below;
    if (relation.equal(nb::str("above"))) return Relation::above;
    if (relation.equal(nb::str("left_of"))) return Relation::left_of;
    if (relation.equal(nb::str("right_of"))) return Relation::right_of;
    return Relation::unknown;
}

nb::object absolute(const nb::object& value) {
    PyObject* result = PyNumber_Absolute(value.ptr());
    if (!result) throw nb::python_error();
    return nb::steal(result);
}

// The distance of element e from anchor a for the relation (a Python float), or an invalid object when e
// does not qualify. The gap term is signed (an element may reach up to the tolerance past the anchor's
// edge); only the cross-axis offset of the centres is absolute.
nb::object distance_for(Relation relation, const Box& a, const Box& e) {
    const nb::int_ tolerance(kEdgeTolerance);
    auto distance = [](const nb::object& gap, const nb::object& p, const nb::object& q) {
        return gap + nb::float_(kCrossAxisWeight) * absolute(p - q);
    };
    switch (relation) {
        case Relation::below:
            if (e.y1 >= a.y2 - tolerance) return distance(e.y1 - a.y2, e.cx, a.cx);
            return {};
        case Relation::above:
            if (e.y2 <= a.y1 + tolerance) return distance(a.y1 - e.y2, e.cx, a.cx);
            return {};
        case Relation::left_of:
            if (e.x2 <= a.x1 + tolerance) return distance(a.x1 - e.x2, e.cy, a.cy);
            return {};
        case Relation::right_of:
            if (e.x1 >= a.x2 - tolerance) return distance(e.x1 - a.x2, e.cy, a.cy);
            return {};
        default:
            return {};
    }
}


nb::object find_relative_element_data(Self self, nb::object anchor_text, nb::object relation, nb::object target_type,
                                      nb::object target_text) {
    nb::object elements = all_elements(self.h);
    if (!truthy(elements)) return nb::none();

    std::string anchor_lower = lowered(anchor_text);
    nb::object anchor = nb::none();
    for (nb::handle el : elements) {
        if (text::contains(lowered(el["text"]), anchor_lower) || text::contains(lowered(el["content-desc"]), anchor_lower) ||
            text::contains(lowered(el["resource-id"]), anchor_lower)) {
            anchor = nb::borrow(el);
            break;
        }
    }
    if (anchor.is_none()) {
        log::warning("Relational search failed: Anchor '" + py::str(anchor_text) + "' not found.");
        return nb::none();
    }
    const Box a = box_of(anchor);
    const Relation rel = relation_of(relation);
    const bool by_text = truthy(target_text), by_type = truthy(target_type);
    const std::string text_lower = by_text ? lowered(target_text) : std::string();
    const std::string type_lower = by_type ? lowered(target_type) : std::string();

    struct Candidate {
        nb::object distance;
        nb::object element;
    };
    std::vector<Candidate> candidates;
    for (nb::handle el : elements) {
        if (el.equal(anchor)) continue;  // the anchor, and any element identical to it
        if (by_text && !text::contains(lowered(el["text"]), text_lower) &&
            !text::contains(lowered(el["content-desc"]), text_lower))
            continue;
        if (by_type && !text::contains(lowered(el["class"]), type_lower)) continue;
        nb::object distance = distance_for(rel, a, box_of(el));
        if (distance.is_valid()) candidates.push_back({distance, nb::borrow(el)});
    }
    if (candidates.empty()) return nb::none();

    // The first of the smallest distances: a stable sort's first entry.
    auto nearest = std::min_element(candidates.begin(), candidates.end(),
                                    [](const Candidate& l, const Candidate& r) { return l.distance < r.distance; });
    log::info("Relational match found: " + py::str(relation) + " '" + py::str(anchor_text) + "' -> '" +
              py::str(nearest->element["text"]) + "' (dist=" + py::format(nearest->distance, ".1f") +
              ")");
    return nearest->element;
}

nb::object find_relative_element(Self self, nb::object anchor_text, nb::object relation, nb::object target_type,
                                 nb::object target_text) {
    nb::object found = self.h.attr("find_relative_element_data")(anchor_text, relation, "target_type"_a = target_type,
                                                                 "target_text"_a = target_text);
    if (found.is_none()) return nb::none();
    nb::object center = found["center"];
    remember_lookup(self.h, center);
    return center;
}

}  // namespace

void bind_relational(RuntimeClass& cls) {
    cls.def("find_relative_element_data", &find_relative_element_data, "anchor_text"_p, "relation"_p,
            "target_type"_p = nb::none(), "target_text"_p = nb::none(),
            "The element dictionary of the nearest element below, above, left_of or right_of an anchor text.",
        nb::sig("def find_relative_element_data(self, anchor_text, relation, target_type=None, target_text=None) -> dict[str, typing.Any] | None"));
    cls.def("find_relative_element", &find_relative_element, "anchor_text"_p, "relation"_p,
            "target_type"_p = nb::none(), "target_text"_p = nb::none(),
            "The centre of the element that find_relative_element_data finds, or None.",
        nb::sig("def find_relative_element(self, anchor_text, relation, target_type=None, target_text=None) -> tuple[int, int] | None"));
}

}  // namespace orvanta::device_runner
