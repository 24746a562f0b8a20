// Waits of ADBRuntime: for an element, for loaders to go, for the screen to settle.
#include <nanobind/stl/string.h>

#include <algorithm>
#include <optional>

#include "common/clock.hpp"
#include "common/log.hpp"
#include "common/text.hpp"
#include "common/pytext.hpp"
#include "runtime/device_runner/bindings.hpp"
#include "runtime/device_runner/element_match.hpp"

namespace orvanta::device_runner {

using namespace nb::literals;

namespace {

// Are fewer than `timeout` seconds gone since `start`? Compared the way Python compares the numbers.
bool before_deadline(double start, nb::handle timeout) {
    // Converts the elapsed seconds to a Python float and compares it with `timeout` using Python's
    // `<`, so `timeout` may be an int, a float or any object that compares with a float. For
    // example, 29.9 < 30 keeps the loop running.
    return nb::float_(clock::time() - start) < timeout;
}

// Polls until the condition holds. "visible" succeeds on any match, "clickable" only when the
// first matched element is clickable, and "gone" when nothing matches on a screen that was read.
// Any other condition never succeeds and runs to the timeout.
nb::object wait_element(Self self, nb::object target_text, nb::object condition, nb::object timeout) {
    std::string target = py::str(target_text);
    std::string cond = py::str(condition);
    log::info("Waiting for '" + target + "' to be " + cond + " (timeout=" + py::str(timeout) + "s)");
    bool visible = condition.equal(nb::str("visible"));
    bool clickable = condition.equal(nb::str("clickable"));
    bool gone = condition.equal(nb::str("gone"));
    std::string wanted = lowered(target_text);
    nb::object bounds = exact_bounds(target);

    double start = clock::time();
    // The pause grows by half after each poll up to `max_poll`: 0.05, 0.075, 0.1125, 0.169, 0.253,
    // 0.380, then 0.5 seconds for every later poll.
    double pause = 0.05;
    const double max_poll = 0.5;
    std::optional<std::string> unreadable;  // why the last poll could not read the screen
    while (before_deadline(start, timeout)) {
        // Only the first matching element counts.
        bool matched = false, wanted_state = false;
        // Reads the parsed native tree when `element_nodes` yields one, and otherwise falls back
        // to the Python element records from `all_elements`. Both paths use the same lowered
        // target and bounds, so they should agree on which element is first.
        if (std::optional<ElementNodes> elements = element_nodes(self)) {
            int32_t found = located_node(*elements, bounds, wanted, false);
            matched = found >= 0;
            wanted_state = matched && (visible || (clickable && elements->tree->nodes[found].clickable));
        } else {
            nb::object found = located_element(all_elements(self.h), bounds, wanted, false);
            matched = !found.is_none();
            wanted_state = matched && (visible || (clickable && truthy(found["clickable"])));
        }
        if (wanted_state) {
            log::debug("Wait successful: '" + target + "' is " + cond);
            return nb::bool_(true);
        }
        // An element is gone only from a screen that was read.
        unreadable = gone && !matched ? unreadable_screen(self) : std::nullopt;
        if (gone && !matched && !unreadable) {
            log::debug("Wait successful: '" + target + "' is " + cond);
            return nb::bool_(true);
        }
        invalidate(self.h);
        clock::sleep(pause);
        pause = std::min(pause * 1.5, max_poll);
    }
    // A "gone" wait whose last poll could not read the screen reports that reason, because "no
    // match" there proves nothing.
    if (gone && unreadable) {
        log::warning("Wait timed out for '" + target + "' to be " + cond + ": the screen could not be read (" +
                     *unreadable + ")");
        return nb::bool_(false);
    }
    log::warning("Wait timed out for '" + target + "' to be " + cond);
    return nb::bool_(false);
}


// A progress indicator: its class names one, or its lower-cased text holds a loading word.
bool is_loader(std::string_view class_name, std::string_view text_lower) {
    // Class names match as case-sensitive substrings, so "android.widget.ProgressBar" counts. The
    // text is already lower-cased, so "Loading…" matches "loading".
    static constexpr std::string_view loader_classes[] = {"ProgressBar", "ProgressDialog", "SpinningProgress"};
    static constexpr std::string_view loader_texts[] = {"loading", "please wait", "processing"};
    for (std::string_view name : loader_classes)
        if (text::contains(class_name, name)) return true;
    for (std::string_view word : loader_texts)
        if (text::contains(text_lower, word)) return true;
    return false;
}

// The Python-record form lower-cases the "text" value itself before applying the same rule as the
// native form.
bool is_loader(nb::handle el) { return is_loader(py::str(el["class"]), lowered(el["text"])); }

// Checks every listed element, native nodes or Python records, and stops at the first loader.
bool any_loader(Self self) {
    if (std::optional<ElementNodes> elements = element_nodes(self)) {
        for (int32_t i : elements->nodes) {
            const UiNode& node = elements->tree->nodes[i];
            if (is_loader(node.class_name, node.text_lower)) return true;
        }
        return false;
    }
    for (nb::handle el : all_elements(self.h))
        if (is_loader(el)) return true;
    return false;
}

nb::object wait_for_loader_disappear(Self self, nb::object timeout) {
    log::info("Waiting for loaders to disappear (timeout=" + py::str(timeout) + "s)");
    double start = clock::time();
    // Checks at a fixed 1.5-second pace. Because the sleep follows the check, the last check can
    // start just before the deadline and the call can return up to one sleep after it.
    while (before_deadline(start, timeout)) {
        if (!any_loader(self)) {
            log::info("Loader disappeared.");
            return nb::bool_(true);
        }
        clock::sleep(1.5);
    }
    log::warning("Wait for loader timed out.");
    return nb::bool_(false);
}

// Each poll takes a fresh dump, so "stable" means that dumps taken stability_ms apart agree.
nb::object wait_for_page_ready(Self self, nb::object timeout, nb::object stability_ms) {
    log::info("Waiting for page stability (timeout=" + py::str(timeout) + "s)");
    double start = clock::time();
    // The empty starting value makes the first non-empty dump count as a change. Stability is then
    // measured from the last change. For example, with polls 0.5 s apart and stability_ms 1000, a
    // dump that changed at t0 and matched at t0.5 and t1.0 succeeds at t1.0.
    nb::object last_xml = nb::str("");
    double stable_since = clock::time();
    while (before_deadline(start, timeout)) {
        nb::object xml = screen_hierarchy(self.h, true);
        if (xml.equal(last_xml)) {
            // The comparison is done in Python, so `stability_ms` may be an int or a float.
            if (nb::float_((clock::time() - stable_since) * 1000.0) >= stability_ms) {
                log::info("Page is stable and ready.");
                return nb::bool_(true);
            }
        } else {
            last_xml = xml;
            stable_since = clock::time();
        }
        clock::sleep(0.5);
    }
    return nb::bool_(false);
}

}  // namespace

// Each `nb::sig` sets the signature that Python sees, in place of the generated one, and keeps the
// defaults in step with the `_p` defaults beside it.
void bind_waits(RuntimeClass& cls) {
    cls.def("wait_element", &wait_element, "target_text"_p, "condition"_p = "visible", "timeout"_p = 30,
            "Poll until an element matching the target is visible, clickable or gone; False at the timeout.",
        nb::sig("def wait_element(self, target_text: str, condition: str = 'visible', timeout: float = 30) -> bool"));
    cls.def("wait_for_loader_disappear", &wait_for_loader_disappear, "timeout"_p = 30,
            "Poll until no progress indicator is on the screen; False at the timeout.",
        nb::sig("def wait_for_loader_disappear(self, timeout: float = 30) -> bool"));
    cls.def("wait_for_page_ready", &wait_for_page_ready, "timeout"_p = 30, "stability_ms"_p = 1000,
            "Poll fresh dumps until the screen stays unchanged for stability_ms; False at the timeout.",
        nb::sig("def wait_for_page_ready(self, timeout: float = 30, stability_ms=1000) -> bool"));
}

}  // namespace orvanta::device_runner
