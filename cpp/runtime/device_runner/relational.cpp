// Relational element search of ADBRuntime: the nearest element below, above, left or right of an anchor.
#include <nanobind/stl/string.h>

#include <algorithm>
#include <cstdlib>

#include "common/log.hpp"
#include "common/pytext.hpp"
#include "runtime/device_runner/bindings.hpp"
#include "runtime/device_runner/element_match.hpp"

namespace orvanta::device_runner {

using namespace nb::literals;

namespace {

constexpr int64_t kEdgeTolerance = 10;  // pixels
constexpr double kCrossAxisWeight = 0.5;

struct Box {
    int64_t x1, y1, x2, y2, cx, cy;
};

Box box_of(nb::handle el) {
    nb::object bounds = el["bounds"];
    nb::object center = el["center"];
    check_unpack(nb::len(bounds), 4);
    check_unpack(nb::len(center), 2);
    return {nb::cast<int64_t>(bounds[0]), nb::cast<int64_t>(bounds[1]), nb::cast<int64_t>(bounds[2]),
            nb::cast<int64_t>(bounds[3]), nb::cast<int64_t>(center[0]), nb::cast<int64_t>(center[1])};
}

enum class Relation { below, above, left_of, right_of, unknown };

Relation relation_of(nb::handle relation) {
    if (relation.equal(nb::str("below"))) return Relation::below;
    if (relation.equal(nb::str("above"))) return Relation::above;
    if (relation.equal(nb::str("left_of"))) return Relation::left_of;
    if (relation.equal(nb::str("right_of"))) return Relation::right_of;
    return Relation::unknown;
}

// The distance of element e from anchor a for the relation, or false when e does not qualify. The gap
// term is signed (an element may reach up to the tolerance past the anchor's edge); only the cross-axis
// offset of the centres is absolute.
bool distance_for(Relation relation, const Box& a, const Box& e, double& distance) {
    auto gap = [](int64_t from, int64_t to) { return static_cast<double>(from - to); };
    auto offset = [](int64_t p, int64_t q) { return kCrossAxisWeight * static_cast<double>(std::llabs(p - q)); };
    switch (relation) {
        case Relation::below:
            if (e.y1 < a.y2 - kEdgeTolerance) return false;
            distance = gap(e.y1, a.y2) + offset(e.cx, a.cx);
            return true;
        case Relation::above:
            if (e.y2 > a.y1 + kEdgeTolerance) return false;
            distance = gap(a.y1, e.y2) + offset(e.cx, a.cx);
            return true;
        case Relation::left_of:
            if (e.x2 > a.x1 + kEdgeTolerance) return false;
            distance = gap(a.x1, e.x2) + offset(e.cy, a.cy);
            return true;
        case Relation::right_of:
            if (e.x1 < a.x2 - kEdgeTolerance) return false;
            distance = gap(e.x1, a.x2) + offset(e.cy, a.cy);
            return true;
        default:
            return false;
    }
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

nb::object find_relative_element_data(Self self, nb::object anchor_text, nb::object relation, nb::object target_type,
                                      nb::object target_text) {
    nb::object elements = all_elements(self.h);
    if (!truthy(elements)) return nb::none();

    std::string anchor_lower = lowered(anchor_text);
    nb::object anchor = nb::none();
    for (nb::handle el : elements) {
        if (contains(lowered(el["text"]), anchor_lower) || contains(lowered(el["content-desc"]), anchor_lower) ||
            contains(lowered(el["resource-id"]), anchor_lower)) {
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
        double distance;
        nb::object element;
    };
    std::vector<Candidate> candidates;
    for (nb::handle el : elements) {
        if (el.equal(anchor)) continue;  // the anchor, and any element identical to it
        if (by_text && !contains(lowered(el["text"]), text_lower) &&
            !contains(lowered(el["content-desc"]), text_lower))
            continue;
        if (by_type && !contains(lowered(el["class"]), type_lower)) continue;
        double distance = 0.0;
        if (distance_for(rel, a, box_of(el), distance)) candidates.push_back({distance, nb::borrow(el)});
    }
    if (candidates.empty()) return nb::none();

    auto nearest = std::min_element(candidates.begin(), candidates.end(),
                                    [](const Candidate& l, const Candidate& r) { return l.distance < r.distance; });
    log::info("Relational match found: " + py::str(relation) + " '" + py::str(anchor_text) + "' -> '" +
              py::str(nearest->element["text"]) + "' (dist=" + py::format(nb::float_(nearest->distance), ".1f") +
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
    cls.def("find_relative_element_data", &find_relative_element_data, "anchor_text"_a.none(), "relation"_a.none(),
            "target_type"_a.none() = nb::none(), "target_text"_a.none() = nb::none(),
            "The element dictionary of the nearest element below, above, left_of or right_of an anchor text.");
    cls.def("find_relative_element", &find_relative_element, "anchor_text"_a.none(), "relation"_a.none(),
            "target_type"_a.none() = nb::none(), "target_text"_a.none() = nb::none(),
            "The centre of the element that find_relative_element_data finds, or None.");
}

}  // namespace orvanta::device_runner
