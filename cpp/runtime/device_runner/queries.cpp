// Element state and attribute queries of ADBRuntime, and the visual attributes measured on a screenshot.
#include <nanobind/stl/string.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/binding.hpp"
#include "common/clock.hpp"
#include "common/log.hpp"
#include "common/image_region.hpp"
#include "common/pytext.hpp"
#include "runtime/device_runner/bindings.hpp"
#include "runtime/device_runner/element_match.hpp"

namespace orvanta::device_runner {

using namespace nb::literals;

namespace {

// The dump comes from get_screen_hierarchy looked up on the Python object, so a subclass override
// supplies it. An empty or missing dump answers False instead of raising.
nb::object is_enabled(Self self, nb::object target_text) {
    nb::object xml = screen_hierarchy(self.h);
    if (!truthy(xml)) return nb::bool_(false);
    // A dump that is not XML reads as "not enabled", so pollers keep polling instead of failing.
    std::shared_ptr<const UiTree> tree = self.p->parsed_or_null(xml);
    if (!tree) return nb::bool_(false);
    std::string locator = py::str(target_text);
    // When the locator gives exact bounds, a node with equal bounds decides the answer before any
    // text is compared. Nodes without bounds are skipped in this pass.
    nb::object bounds = exact_bounds(locator);
    if (!bounds.is_none()) {
        for (const UiNode& node : tree->nodes)
            if (node.has_bounds && node_bounds_equal(node, bounds)) return nb::bool_(node.enabled);
    }
    // The fallback uses equality, not containment, against the lower-cased text, description or
    // id. The first node in document order wins, so any later duplicate is never read.
    std::string target = lower_text(locator);
    for (const UiNode& node : tree->nodes) {
        if (target == node.text_lower || target == node.desc_lower || target == node.id_lower)
            return nb::bool_(node.enabled);
    }
    // No match gives the same False as a disabled element, so a caller cannot tell the two apart.
    return nb::bool_(false);
}

// Both searches pass false as the last argument of the locate call, where is_checked passes true.
// The node view is used when element_nodes gives one, and the get_all_elements dictionaries
// otherwise.
nb::object is_present(Self self, nb::object target_text) {
    std::string locator = py::str(target_text);
    nb::object bounds = exact_bounds(locator);
    std::string target = lower_text(locator);
    if (std::optional<ElementNodes> elements = element_nodes(self))
        return nb::bool_(located_node(*elements, bounds, target, false) >= 0);
    return nb::bool_(!located_element(all_elements(self.h), bounds, target, false).is_none());
}

nb::object is_checked(Self self, nb::object target_text) {
    std::string locator = py::str(target_text);
    nb::object bounds = exact_bounds(locator);
    std::string target = lower_text(locator);
    nb::object checked;
    if (std::optional<ElementNodes> elements = element_nodes(self)) {
        int32_t chosen = located_node(*elements, bounds, target, true);
        if (chosen < 0) return nb::bool_(false);
        // On the node path the answer is the parsed node's flag. In the fallback it is whatever
        // object the dictionary holds under "checked", and that object is both logged and
        // returned.
        checked = nb::bool_(elements->tree->nodes[chosen].checked);
    } else {
        nb::object chosen = located_element(all_elements(self.h), bounds, target, true);
        if (chosen.is_none()) return nb::bool_(false);
        checked = chosen["checked"];
    }
    log::debug("State check for '" + py::str(target_text) + "': checked=" + py::str(checked));
    return checked;
}

// The call goes through the Python attribute, so an override of _add_visual_attributes on a
// subclass takes effect for every query here.
nb::object with_visual_attributes(Self self, nb::handle el) { return self.h.attr("_add_visual_attributes")(el); }

// The bounds numbers of the node an `xpath=` locator finds on the current dump, or None; errors propagate to
// the caller, which decides which of them mean "score the locator as text instead".
nb::object xpath_node_bounds(Self self, nb::handle target) {
    // parsed is used rather than parsed_or_null, so a dump that fails to parse raises to the
    // caller instead of reading as "not found".
    nb::object xml = screen_hierarchy(self.h);
    if (!truthy(xml)) return nb::none();
    std::shared_ptr<const UiTree> tree = self.p->parsed(xml);
    int32_t index = find_node(*tree, 0, target, nb::none());
    if (index < 0) return nb::none();
    const UiNode& node = tree->nodes[index];
    // A found node without bounds, or with an empty bounds text, gives None just like no node at
    // all.
    if (!node.has_bounds || node.bounds.empty()) return nb::none();
    return parse_bounds(node.bounds);
}

// get_element_attributes on the element list as nodes: the same three steps, one dictionary made.
nb::object element_attributes_of_nodes(Self self, nb::handle target, const ElementNodes& elements) {
    std::string locator = py::str(target);
    int32_t found = -1;
    // The call rfind(prefix, 0) == 0 is a prefix test. If a "bounds=" locator whose numbers cannot
    // be read, or match no node, is not resolved by the xpath step, it is scored as text below.
    if (locator.rfind("bounds=", 0) == 0) {
        nb::object numbers = bounds_locator_ints(locator);
        if (!numbers.is_none()) found = node_with_bounds(elements, numbers);
    }
    // The path step runs only when the bounds step found nothing. A locator cannot start with both
    // prefixes, so in practice only one of the two steps applies.
    if (found < 0 && locator.rfind("xpath=", 0) == 0) {
        try {
            nb::object bounds = xpath_node_bounds(self, target);
            if (!bounds.is_none()) found = node_with_bounds(elements, bounds);
        } catch (const nb::python_error& error) {
            if (!is_ordinary(error)) throw;  // an unusable path locator is scored as text below
        } catch (const std::exception&) {
        }
    }
    // Text scoring is the last resort and is used for any locator. For example, "xpath=//x" that
    // found no node is lower-cased and scored as plain text.
    if (found < 0) found = best_node(elements, lower_text(locator));
    if (found >= 0) return with_visual_attributes(self, element_dict(elements.tree->nodes[found]));
    log::warning("No element found matching locator target: '" + locator + "'");
    // A miss returns an empty dictionary, not None, so callers test its truthiness.
    return nb::dict();
}

nb::object get_element_attributes(Self self, nb::object target) {
    if (std::optional<ElementNodes> nodes = element_nodes(self))
        return element_attributes_of_nodes(self, target, *nodes);
    // This dictionary fallback follows the same order: bounds first, then path, then text.
    nb::object elements = all_elements(self.h);
    std::string locator = py::str(target);

    if (locator.rfind("bounds=", 0) == 0) {
        nb::object numbers = bounds_locator_ints(locator);
        if (!numbers.is_none()) {
            nb::object found = element_with_bounds(elements, numbers);
            if (!found.is_none()) return with_visual_attributes(self, found);
        }
    }
    if (locator.rfind("xpath=", 0) == 0) {
        nb::object found = nb::none();
        // An unusable path locator is scored as text below.
        ignore_ordinary([&] {
            nb::object bounds = xpath_node_bounds(self, target);
            if (!bounds.is_none()) found = element_with_bounds(elements, bounds);
        });
        if (!found.is_none()) return with_visual_attributes(self, found);
    }

    // best_match ranks the dictionaries by the lower-cased locator. Only a None result leads to
    // the warning and the empty dictionary.
    nb::object chosen = best_match(elements, lower_text(locator));
    if (!chosen.is_none()) return with_visual_attributes(self, chosen);
    log::warning("No element found matching locator target: '" + locator + "'");
    return nb::dict();
}

nb::object get_focused_element(Self self) {
    if (std::optional<ElementNodes> elements = element_nodes(self)) {
        // The first focused element in list order wins, and an empty dictionary means that none is
        // focused.
        for (int32_t i : elements->nodes) {
            const UiNode& node = elements->tree->nodes[i];
            if (node.focused) return with_visual_attributes(self, element_dict(node));
        }
        return nb::dict();
    }
    for (nb::handle el : all_elements(self.h)) {
        if (truthy(el["focused"])) return with_visual_attributes(self, el);
    }
    return nb::dict();
}

// ---- visual attributes ------------------------------------------------------------------------------------

// Measures the element's region on the screenshot at `path` and adds the eight visual keys to `el`.
void measure(nb::handle self, nb::handle el, nb::handle path) {
    // take_screenshot is looked up on the Python object and writes the file at path before it is
    // read. The region is taken from the element's own "bounds" value.
    self.attr("take_screenshot")(path);
    pixels::RegionMeasure region = pixels::measure_region(path, el["bounds"]);
    // An empty region leaves el without any visual keys.
    if (region.empty) return;
    // Eight bytes hold "#", six hex digits and the terminator. For example, r=255, g=128, b=0
    // gives "#ff8000".
    char color[8];
    std::snprintf(color, sizeof color, "#%02x%02x%02x", region.r, region.g, region.b);

    el["avg_color"] = nb::str(color);
    el["avg_rgb"] = nb::make_tuple(region.r, region.g, region.b);
    el["rel_cx"] = nb::float_(region.rel_cx);
    el["rel_cy"] = nb::float_(region.rel_cy);
    el["variance"] = nb::float_(region.variance);
    // The test is strictly greater than 500.0, so a variance of exactly 500.0 reads as not
    // complex.
    el["is_complex"] = nb::bool_(region.variance > 500.0);
    el["screen_w"] = nb::int_(region.width);
    el["screen_h"] = nb::int_(region.height);
}

// A fresh, private file for the screenshot, named after the process and the second.
nb::object temporary_screenshot_path() {
    // Both modules are imported on each call.
    nb::module_ tempfile = py::import("tempfile");
    nb::module_ os = py::import("os");
    long long seconds = static_cast<long long>(clock::time());
    std::string prefix = "temp_attrib_" + py::str(os.attr("getpid")()) + "_" + std::to_string(seconds) + "_";
    // mkstemp creates the file and returns an open descriptor with the path. Closing the
    // descriptor right away leaves only the path for take_screenshot to write to. For example, pid
    // 4242 at second 100 gives a name that starts "temp_attrib_4242_100_" and ends ".png".
    nb::tuple made = nb::borrow<nb::tuple>(tempfile.attr("mkstemp")("suffix"_a = ".png", "prefix"_a = prefix));
    os.attr("close")(made[0]);
    return made[1];
}

void remove_quietly(nb::handle path) {
    // Any ordinary error while checking or removing the file is dropped, so cleanup never replaces
    // the outcome of the measuring step.
    ignore_ordinary([&] {
        nb::module_ os = py::import("os");
        if (truthy(os.attr("path").attr("exists")(path))) os.attr("remove")(path);
    });
}

nb::object add_visual_attributes(Self self, nb::object el) {
    // A falsy el, or one without a "bounds" key, is returned unchanged. PySequence_Contains
    // returns -1 on error, and the PyErr_Occurred check raises that error instead of hiding it as
    // "no bounds".
    if (!truthy(el) || PySequence_Contains(el.ptr(), nb::str("bounds").ptr()) != 1) {
        if (PyErr_Occurred()) throw nb::python_error();
        return el;
    }
    // The image and array libraries are needed: their absence is the caller's error.
    py::import("PIL.Image");
    py::import("numpy");

    nb::object path = temporary_screenshot_path();
    // The second callable removes the file even when a non-ordinary error escapes the first one.
    try_finally(
        [&] {
            try {
                measure(self.h, el, path);
            } catch (nb::python_error& error) {
                // An ordinary Python error is logged with its formatted traceback and then
                // swallowed, so el comes back without the full set of visual keys.
                if (!is_ordinary(error)) throw;
                log::error("Error adding visual attributes: " + error_text(error));
                nb::object lines = py::import("traceback").attr("format_exception")(error.value());
                log::error(py::str(nb::str("").attr("join")(lines)));
            } catch (const std::exception& error) {
                log::error(std::string("Error adding visual attributes: ") + error.what());
                log::error(std::string("Traceback (native): ") + error.what());
            }
        },
        [&] { remove_quietly(path); });
    // The keys are written into the caller's dictionary, and the same object is returned.
    return el;
}

}  // namespace

// Each method is registered under its Python name. with_visual_attributes and the other helpers
// reach _add_visual_attributes through that name.
void bind_queries(RuntimeClass& cls) {
    cls.def("is_enabled", &is_enabled, "target_text"_p,
            "Whether the first node whose text, description or id equals the target is enabled.",
        nb::sig("def is_enabled(self, target_text) -> bool"));
    cls.def("_add_visual_attributes", &add_visual_attributes, "el"_p,
            "Add colour, variance and position keys measured on a fresh screenshot to an element dictionary.",
        nb::sig("def _add_visual_attributes(self, el: dict[str, typing.Any]) -> dict[str, typing.Any]"));
    cls.def("get_element_attributes", &get_element_attributes, "target"_p,
            "The element dictionary of the element a locator names, with its visual attributes.",
        nb::sig("def get_element_attributes(self, target: str) -> dict[str, typing.Any]"));
    cls.def("get_focused_element", &get_focused_element,
            "The element dictionary of the first focused element, with its visual attributes.",
        nb::sig("def get_focused_element(self) -> dict[str, typing.Any]"));
    cls.def("is_present", &is_present, "target_text"_p,
            "Whether an element's text, description or id equals or contains the target.",
        nb::sig("def is_present(self, target_text) -> bool"));
    cls.def("is_checked", &is_checked, "target_text"_p, "The checked state of the best-matching element.",
        nb::sig("def is_checked(self, target_text) -> bool"));
}

}  // namespace orvanta::device_runner
