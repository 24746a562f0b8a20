// What an action on the selected element acts on and records, settled at the press: the locator (or the line of
// relational code) whose recorded line, replayed by the device engine's own rules on the screen the window
// shows, reaches the element that was picked.
//
// The rules are the engine's, run on a private ADBRuntime whose dump is the one the displayed element list was
// read from (it never runs adb): the centre cache that a lookup on an unchanged screen answers from, the
// locator search a fresh dump gets (with the action's preferred class, and without it, as reads search), and
// the tree navigation behind sibling() and child(). Candidates, first that reaches wins:
//   1. the chosen row of the locator list;
//   2. the other rows, in list order;
//   3. relational code through an anchor that finds this element alone: a sibling (sibling form), then the
//      parent (child form), each named by its content description, text or resource id;
//   4. the element's bounds ("bounds=l,t,r,b"): the line then depends on position, and the output console
//      says so.
// The live action goes to the same element: the plain locator of the line, or the element's bounds for
// relational code (what the code's navigation hands the action when the script runs).
// When no dump describes the displayed element list (the screen changed since, or the engine keeps none),
// nothing can be checked: the chosen row is recorded as it stands, and the live action goes to its plain
// locator or, for relational code, to the element's bounds (its plain best locator when it has none).
#include <optional>
#include <string>
#include <vector>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/actions.hpp"
#include "recorder/inspector.hpp"

namespace orvanta::recorder::actions {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// One way to name the element in a recorded line.
struct Candidate {
    nb::object locator;  // the plain locator, or the anchor's locator of relational code
    const char* form = nullptr;  // nullptr for a plain locator, else "sibling" or "child"
    const char* word = "element";  // mobile.<word>(...) of the relational code
    long index = 0;
};

nb::object code_of(const Candidate& c) {
    return py::to_str("mobile." + std::string(c.word) + "(" + py::str(literal(c.locator)) + ")." + c.form + "(" +
                      std::to_string(c.index) + ")");
}

nb::str bounds_locator(nb::handle element) {
    nb::list numbers;
    for (nb::handle value : element["bounds"]) numbers.append(nb::str(py::to_int(value)));
    return concat({text("bounds="), nb::str(",").attr("join")(numbers)});
}

// The engine's reading of the displayed screen.
class Replay {
public:
    // Empty when the engine holds no dump, or its dump is not the one the element list was read from.
    static std::optional<Replay> of_window(nb::handle self, nb::handle element);

    bool reaches(const Candidate& c, nb::handle preferred_class) {
        return c.form ? navigation_reaches(c) : locator_reaches(c.locator, preferred_class);
    }
    // The index of the element among the anchor's siblings or children as the engine lists them, or -1.
    long engine_index(nb::handle anchor_locator, const char* form) {
        nb::object listed = engine_.attr(std::string(form) == "sibling" ? "get_siblings_locators"
                                                                        : "get_children_locators")(anchor_locator);
        long count = static_cast<long>(nb::len(listed));
        for (long i = 0; i < count; ++i)
            if (listed[i].equal(bounds_)) return i;
        return -1;
    }

private:
    Replay(nb::object engine, nb::object xml, nb::object element)
        : engine_(std::move(engine)), xml_(std::move(xml)), element_(std::move(element)) {
        bounds_ = bounds_locator(element_);
        root_ = py::import("xml.etree.ElementTree").attr("fromstring")(xml_);
    }

    // The node the engine's locator search picks on this dump has the element's bounds.
    bool search_finds(nb::handle locator, nb::handle preferred_class) {
        nb::object node = engine_.attr("_find_node")(root_, locator, preferred_class);
        if (node.is_none()) return false;
        nb::object numbers = engine_.attr("_parse_bounds")(node.attr("get")("bounds"));
        return numbers.equal(nb::list(element_["bounds"]));
    }

    bool locator_reaches(nb::handle locator, nb::handle preferred_class) {
        // bounds= locators are touched at their own centre and read by their numbers.
        if (truthy(nb::str(locator).attr("startswith")("bounds="))) return nb::str(locator).equal(bounds_);
        // An unchanged screen answers from the centre cache, filled from the dump in document order.
        nb::object known = engine_.attr("_known_coords");
        if (py::contains(known, locator) && !known[locator].equal(element_["center"])) return false;
        if (!search_finds(locator, preferred_class)) return false;
        return preferred_class.is_none() || search_finds(locator, nb::none());
    }

    bool navigation_reaches(const Candidate& c) {
        nb::object found = engine_.attr(std::string(c.form) == "sibling" ? "get_sibling_locator"
                                                                         : "get_child_locator")(c.locator, c.index);
        return found.equal(bounds_);
    }

    nb::object engine_, xml_, element_, bounds_, root_;
};

// A device engine that reads `xml` as the screen and never drives the device.
nb::object private_engine(nb::handle self, nb::handle xml) {
    nb::object engine = py::import("orvanta.runtime.device_runner")
                            .attr("ADBRuntime")("log_path"_a = field(self, "temp_dir"));
    nb::object dump = nb::borrow(xml);
    engine.attr("get_screen_hierarchy") = nb::cpp_function(
        [dump](nb::handle) { return dump; }, "force_refresh"_a = false, nb::name("frozen_dump"));
    engine.attr("_run_adb") = nb::cpp_function(
        [](nb::handle) -> nb::object {
            py::raise(PyExc_RuntimeError, "the replay check never drives the device");
        },
        "args"_a, nb::name("no_device"));
    engine.attr("_batch_cache_all_coords")(dump);
    return engine;
}

// The elements' identifying values agree, pair by pair.
bool same_screen(nb::handle shown, nb::handle read) {
    if (nb::len(shown) != nb::len(read)) return false;
    size_t count = nb::len(shown);
    for (size_t i = 0; i < count; ++i) {
        for (const char* key : {"bounds", "class", "text", "content-desc", "resource-id"}) {
            nb::object a = nb::borrow(shown)[i].attr("get")(key), b = nb::borrow(read)[i].attr("get")(key);
            if (!(std::string(key) == "bounds" ? nb::list(a).equal(nb::list(b)) : a.equal(b))) return false;
        }
    }
    return true;
}

std::optional<Replay> Replay::of_window(nb::handle self, nb::handle element) {
    std::optional<Replay> replay;
    // Anything this reading cannot make sense of (a stand-in engine, a dump that is not XML) means "cannot
    // check", never a failed action.
    ignore_ordinary([&] {
        nb::object elements = field(self, "elements");
        bool shown = false;
        for (nb::handle item : elements) shown = shown || item.is(element);
        if (!shown) return;
        nb::object xml = nb::getattr(field(self, "mobile").attr("_executor").attr("adb"), "_cached_xml", nb::none());
        if (!nb::isinstance<nb::str>(xml) || !truthy(xml)) return;
        nb::object engine = private_engine(self, xml);
        if (!same_screen(elements, engine.attr("get_all_elements")())) return;
        replay = Replay(engine, xml, nb::borrow(element));
    });
    return replay;
}

// The relational code of a "Sibling Code" row, read back: mobile.<word>("<anchor>").<form>(<index>).
std::optional<Candidate> parse_code(nb::handle code) {
    nb::object match = py::import("re").attr("fullmatch")(
        R"(mobile\.(element|button|input)\((".*")\)\.(sibling|child)\((\d+)\))", code, py::import("re").attr("S"));
    if (match.is_none()) return std::nullopt;
    nb::object anchor = inspector::read_python_literal(py::str(match.attr("group")(2)));
    if (anchor.is_none()) return std::nullopt;
    Candidate c;
    c.locator = anchor;
    std::string word = py::str(match.attr("group")(1)), form = py::str(match.attr("group")(3));
    c.word = word == "button" ? "button" : word == "input" ? "input" : "element";
    c.form = form == "sibling" ? "sibling" : "child";
    c.index = nb::cast<long>(py::to_int(match.attr("group")(4)));
    return c;
}

std::optional<Candidate> candidate_of(nb::handle locator) {
    if (truthy(nb::str(locator).attr("startswith")("mobile."))) return parse_code(locator);
    Candidate c;
    c.locator = nb::borrow(locator);
    return c;
}

// The element's own plain values, in the order of the best locator.
std::vector<nb::object> plain_values(nb::handle element) {
    std::vector<nb::object> values;
    for (const char* key : {"content-desc", "text", "resource-id"}) {
        nb::object value = element.attr("get")(key, "");
        if (truthy(value)) values.push_back(nb::str(value));
    }
    return values;
}

// Relational code through the siblings, then through the parent, with the index the engine gives.
std::optional<Candidate> anchored(nb::handle self, Replay& replay, nb::handle element, nb::handle preferred_class) {
    nb::object parent = self.attr("get_parent_element")(element);
    if (parent.is_none()) return std::nullopt;
    std::vector<std::pair<nb::object, const char*>> anchors;
    for (nb::handle sibling : self.attr("get_children_elements")(parent))
        if (!sibling.is(element)) anchors.emplace_back(nb::borrow(sibling), "sibling");
    anchors.emplace_back(parent, "child");
    for (auto& [anchor, form] : anchors) {
        for (nb::object& value : plain_values(anchor)) {
            long index = replay.engine_index(value, form);
            if (index < 0) continue;
            Candidate c;
            c.locator = value;
            c.form = form;
            c.word = std::string(form) == "sibling" ? kind_word(anchor) : "element";
            c.index = index;
            if (replay.reaches(c, preferred_class)) return c;
        }
    }
    return std::nullopt;
}

Target target_of(const Candidate& c, nb::handle element) {
    Target target;
    target.relational = c.form != nullptr;
    target.chosen = target.relational ? code_of(c) : c.locator;
    target.live = target.relational ? nb::object(bounds_locator(element)) : c.locator;
    return target;
}

Target unchecked(nb::handle self, nb::handle element, nb::handle chosen) {
    Target target;
    target.chosen = nb::borrow(chosen);
    target.relational = truthy(nb::str(chosen).attr("startswith")("mobile."));
    target.live = target.chosen;
    if (target.relational) {
        // An element without readable bounds leaves its own plain locator.
        if (!ignore_ordinary([&] { target.live = bounds_locator(element); }))
            target.live = self.attr("_get_best_locator")(element, "ignore_anchor"_a = true);
    }
    return target;
}

// Every row of the locator list, as the locator it stands for.
std::vector<nb::object> listed_locators(nb::handle self) {
    std::vector<nb::object> locators;
    ignore_ordinary([&] {
        for (nb::handle row : field(self, "list_locators").attr("get")(0, "end"))
            locators.push_back(inspector::locator_of_row(py::str(row)));
    });
    return locators;
}

void say(nb::handle self, nb::handle message) {
    ignore_ordinary([&] { self.attr("log_to_console")(message); });
}

// How the recorded line names the element: the quoted locator, or the relational code.
nb::object named(const Target& target) { return target.relational ? target.chosen : nb::object(literal(target.chosen)); }

}  // namespace

Target take_target(nb::handle self, const char* preferred_class) {
    nb::object element = field(self, "selected_element");
    nb::object chosen = self.attr("_get_selected_locator")();
    std::optional<Replay> replay = Replay::of_window(self, element);
    if (!replay) return unchecked(self, element, chosen);
    nb::object preferred = preferred_class ? nb::object(nb::str(preferred_class)) : nb::none();

    std::vector<nb::object> proposals = {chosen};
    for (nb::object& row : listed_locators(self)) proposals.push_back(row);
    for (size_t i = 0; i < proposals.size(); ++i) {
        std::optional<Candidate> c = candidate_of(proposals[i]);
        if (!c || !replay->reaches(*c, preferred)) continue;
        Target target = target_of(*c, element);
        if (i > 0)
            say(self, concat({text("The chosen locator finds another element on this screen (or none); the line "
                                   "uses "),
                              named(target), text(", which finds the picked one.")}));
        return target;
    }
    if (std::optional<Candidate> c = anchored(self, *replay, element, preferred)) {
        Target target = target_of(*c, element);
        say(self, concat({text("No locator of the picked element finds it alone on this screen; the line uses "),
                          named(target), text(", through an element that is unique here.")}));
        return target;
    }
    Candidate by_bounds;
    by_bounds.locator = bounds_locator(element);
    Target target = target_of(by_bounds, element);
    say(self, concat({text("No locator finds the picked element on this screen; the line names it by its bounds, "),
                      named(target), text(", so it depends on the element's position.")}));
    return target;
}

}  // namespace orvanta::recorder::actions
