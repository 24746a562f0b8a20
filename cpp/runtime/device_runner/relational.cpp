// Relational element search of ADBRuntime: the nearest element below, above, left or right of an anchor.
#include <nanobind/stl/string.h>

#include <algorithm>
#include <optional>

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
// The offset of the centres across the search axis counts half as much as the gap along it.
constexpr double kCrossAxisWeight = 0.5;

// The fields are Python objects taken straight from the element dictionary, so the comparisons and
// subtractions below run as Python operations.
struct Box {
    nb::object x1, y1, x2, y2, cx, cy;
};

Box box_of(nb::handle el) {
    nb::object bounds = el["bounds"];
    // check_unpack enforces the same length rules as Python tuple unpacking: "bounds" must have
    // four items and "center" two. The centre is read from the dictionary, not computed.
    py::check_unpack(nb::len(bounds), 4);
    nb::object center = el["center"];
    py::check_unpack(nb::len(center), 2);
    return {bounds[0], bounds[1], bounds[2], bounds[3], center[0], center[1]};
}

// Any relation text outside the four names maps to unknown, and no element qualifies for it, so
// the search returns None.
enum class Relation { below, above, left_of, right_of, unknown };

Relation relation_of(nb::handle relation) {
    // equal is Python ==, so a str subclass equal to "below" also matches.
    if (relation.equal(nb::str("below"))) return Relation::below;
    if (relation.equal(nb::str("above"))) return Relation::above;
    if (relation.equal(nb::str("left_of"))) return Relation::left_of;
    if (relation.equal(nb::str("right_of"))) return Relation::right_of;
    return Relation::unknown;
}

// PyNumber_Absolute keeps arbitrarily large Python ints exact, and a failure comes back as the
// pending Python error.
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
    // Example for below: the anchor has bounds (0,100,200,150) and centre x 100. An element with
    // y1=145 qualifies because 145 >= 150-10. Its gap is -5, and with centre x 130 the distance is
    // -5 + 0.5*30 = 10.0.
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
        // Unknown returns the invalid object, which the caller treats as "does not qualify".
        default:
            return {};
    }
}


// ---- the same search on the element list as nodes ----------------------------------------------------------

// Bounds values of up to 2^31 add, halve and scale exactly as doubles, as Python's int and float
// arithmetic does; larger ones are left to the search over dictionaries.
bool plain_numbers(const UiNode& node) {
    // A single node that fails this test sends the whole search back to the dictionary version.
    if (node.digits.huge) return false;
    for (int k = 0; k < 4; ++k)
        if (node.digits.value[k] >= (int64_t{1} << 31)) return false;
    return true;
}

struct NodeBox {
    int64_t x1, y1, x2, y2, cx, cy;
};

NodeBox box_of(const UiNode& node) {
    // The digit count must be exactly four, the same rule box_of applies to dictionary bounds. The
    // centre here is the integer half of each sum, so (10,20,31,41) gives the centre (20,30).
    py::check_unpack(static_cast<size_t>(node.digits.count), 4);
    const int64_t* v = node.digits.value;
    return {v[0], v[1], v[2], v[3], (v[0] + v[2]) / 2, (v[1] + v[3]) / 2};
}

std::optional<double> distance_for(Relation relation, const NodeBox& a, const NodeBox& e) {
    // Inputs below 2^31 keep every sum, difference and halving far inside int64, and each result
    // converts to double exactly.
    auto distance = [](int64_t gap, int64_t p, int64_t q) {
        return static_cast<double>(gap) + kCrossAxisWeight * static_cast<double>(p > q ? p - q : q - p);
    };
    switch (relation) {
        case Relation::below:
            if (e.y1 >= a.y2 - kEdgeTolerance) return distance(e.y1 - a.y2, e.cx, a.cx);
            return std::nullopt;
        case Relation::above:
            if (e.y2 <= a.y1 + kEdgeTolerance) return distance(a.y1 - e.y2, e.cx, a.cx);
            return std::nullopt;
        case Relation::left_of:
            if (e.x2 <= a.x1 + kEdgeTolerance) return distance(a.x1 - e.x2, e.cy, a.cy);
            return std::nullopt;
        case Relation::right_of:
            if (e.x1 >= a.x2 - kEdgeTolerance) return distance(e.x1 - a.x2, e.cy, a.cy);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// Two bounds texts hold the same numbers (what makes two element dictionaries' "bounds" equal).
bool same_numbers(std::string_view a, std::string_view b) {
    // Runs equal in value compare equal after their leading zeros are removed, so "007" matches
    // "7", and a run of only zeros becomes "0". The run counts must also match, because the two
    // vectors are compared whole.
    std::vector<std::string_view> left, right;
    auto significant = [](std::string_view run) {
        size_t first = run.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view("0") : run.substr(first);
    };
    for_each_digit_run(a, [&](std::string_view run) { left.push_back(significant(run)); });
    for_each_digit_run(b, [&](std::string_view run) { right.push_back(significant(run)); });
    return left == right;
}

// The element dictionaries of two nodes are equal: the same value under every key.
bool same_element(const UiNode& a, const UiNode& b) {
    // The address test catches the anchor itself. The field-by-field test also skips other nodes
    // whose dictionaries would be equal, matching el.equal(anchor) on the dictionary path.
    return &a == &b ||
           (a.text_trim == b.text_trim && a.desc_trim == b.desc_trim && a.id_trim == b.id_trim &&
            a.class_name == b.class_name && a.clickable == b.clickable && a.checked == b.checked &&
            a.focused == b.focused && a.enabled == b.enabled && same_numbers(a.bounds, b.bounds));
}


// find_relative_element_data over nodes; nothing when a bounds value is too large for plain numbers.
std::optional<nb::object> relative_of_nodes(const ElementNodes& elements, nb::handle anchor_text, nb::handle relation,
                                            nb::handle target_type, nb::handle target_text) {
    // An empty list answers None directly, without the dictionary fallback, because there is also
    // no tree to index.
    if (elements.nodes.empty()) return nb::none();  // also no tree to read
    const std::vector<UiNode>& nodes = elements.tree->nodes;
    // std::nullopt, unlike None, tells the caller to repeat the search over dictionaries.
    for (int32_t i : elements.nodes)
        if (!plain_numbers(nodes[i])) return std::nullopt;

    std::string anchor_lower = lowered(anchor_text);
    const UiNode* anchor = nullptr;
    // The anchor is the first node in list order whose lower-cased text, description or id
    // contains the anchor text. This is containment, unlike the equality used by is_enabled.
    for (int32_t i : elements.nodes) {
        const UiNode& node = nodes[i];
        if (text::contains(node.text_lower, anchor_lower) || text::contains(node.desc_lower, anchor_lower) ||
            text::contains(node.id_lower, anchor_lower)) {
            anchor = &node;
            break;
        }
    }
    if (!anchor) {
        log::warning("Relational search failed: Anchor '" + py::str(anchor_text) + "' not found.");
        return nb::none();
    }
    const NodeBox a = box_of(*anchor);
    const Relation rel = relation_of(relation);
    // A falsy target_text or target_type turns that filter off completely.
    const bool by_text = truthy(target_text), by_type = truthy(target_type);
    const std::string text_lower = by_text ? lowered(target_text) : std::string();
    const std::string type_lower = by_type ? lowered(target_type) : std::string();

    const UiNode* nearest = nullptr;
    double nearest_distance = 0;
    for (int32_t i : elements.nodes) {
        const UiNode& node = nodes[i];
        if (same_element(node, *anchor)) continue;  // the anchor, and any element identical to it
        // The text filter checks text and description only, not the resource id that the anchor
        // search also reads.
        if (by_text && !text::contains(node.text_lower, text_lower) && !text::contains(node.desc_lower, text_lower))
            continue;
        // The type filter is containment in the lower-cased class name, so "button" matches
        // "android.widget.Button".
        if (by_type && !text::contains(lower_text(node.class_name), type_lower)) continue;
        std::optional<double> distance = distance_for(rel, a, box_of(node));
        // The first of the smallest distances: a stable sort's first entry.
        if (distance && (!nearest || *distance < nearest_distance)) {
            nearest = &node;
            nearest_distance = *distance;
        }
    }
    if (!nearest) return nb::none();
    log::info("Relational match found: " + py::str(relation) + " '" + py::str(anchor_text) + "' -> '" +
              std::string(nearest->text_trim) + "' (dist=" + py::format(nb::float_(nearest_distance), ".1f") + ")");
    return nb::object(element_dict(*nearest));
}

nb::object find_relative_element_data(Self self, nb::object anchor_text, nb::object relation, nb::object target_type,
                                      nb::object target_text) {
    nb::object elements;
    if (std::optional<ElementNodes> nodes = element_nodes(self)) {
        // When the node search returns a result, None included, that result is final. Only
        // std::nullopt falls through to dictionaries built from the same nodes, so both paths
        // search the same list.
        if (std::optional<nb::object> found = relative_of_nodes(*nodes, anchor_text, relation, target_type, target_text))
            return *found;
        elements = element_dicts(*nodes);
    } else {
        elements = all_elements(self.h);
    }
    // An empty or falsy element list gives None before any anchor is looked for.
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
        // Python equality here means that any dictionary equal to the anchor's is skipped along
        // with the anchor itself.
        if (el.equal(anchor)) continue;  // the anchor, and any element identical to it
        if (by_text && !text::contains(lowered(el["text"]), text_lower) &&
            !text::contains(lowered(el["content-desc"]), text_lower))
            continue;
        if (by_type && !text::contains(lowered(el["class"]), type_lower)) continue;
        nb::object distance = distance_for(rel, a, box_of(el));
        // The invalid object from distance_for marks an element that is on the wrong side of the
        // anchor, and it is dropped.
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
    // The data lookup goes through the Python attribute, so an override of
    // find_relative_element_data decides the element. The centre is then recorded with
    // remember_lookup before it is returned.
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
