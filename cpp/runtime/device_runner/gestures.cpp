// Taps and touch gestures: each touch is one "input tap" or "input swipe" run of adb.
#include "common/clock.hpp"
#include "common/log.hpp"
#include "common/pytext.hpp"
#include "common/text.hpp"
#include "runtime/device_runner/core.hpp"

namespace orvanta::device_runner {

using namespace nb::literals;

namespace {

// Substrings of a target's lower-cased text that name an input field.
constexpr const char* kInputKeywords[] = {"edittext", "et_",     "_et",     "input", "textfield",
                                          "textbox",  "entry",   "barcode", "notes"};
// Class names of input fields.
constexpr const char* kInputClasses[] = {"EditText", "TextInput", "AutoComplete"};

// Seconds slept after the first failed lookup in tap, before it looks again.
constexpr double kSettlePause = 0.35;
// Seconds slept after each fixed scroll swipe.
constexpr double kScrollPause = 1.0;

// x, y of a found point (Python's unpacking of a pair).
std::pair<nb::object, nb::object> unpack_point(nb::handle coords) {
    // Any iterable is accepted; a non-iterable raises the Python error that was set.
    nb::object items = nb::steal(PySequence_Tuple(coords.ptr()));
    if (!items.is_valid()) throw nb::python_error();
    // Anything other than exactly two items raises the same error as Python's `x, y = coords`.
    py::check_unpack(nb::len(items), 2);
    return {items[0], items[1]};
}

void input_swipe(nb::handle self, nb::handle x1, nb::handle y1, nb::handle x2, nb::handle y2,
                 const std::string& duration) {
    // Each coordinate goes through shell_arg; `duration` arrives already formatted.
    run_adb(self, {"shell", "input", "swipe", shell_arg(x1), shell_arg(y1), shell_arg(x2), shell_arg(y2), duration});
    // Marks the screen as changed, so a dump taken before the swipe is not reused.
    mark_screen_changed(self);
}

// For example, 120 and 340 give "(120, 340)".
std::string point_text(nb::handle x, nb::handle y) { return '(' + py::str(x) + ", " + py::str(y) + ")"; }

Py_ssize_t count_of(nb::handle value) {
    // Goes through __index__, so ints and bools are accepted while a float raises TypeError.
    nb::object index = nb::steal(PyNumber_Index(value.ptr()));
    if (!index.is_valid()) throw nb::python_error();
    // A value beyond Py_ssize_t raises OverflowError instead of being clipped.
    Py_ssize_t n = PyNumber_AsSsize_t(index.ptr(), PyExc_OverflowError);
    if (n == -1 && PyErr_Occurred()) throw nb::python_error();
    return n;
}

// Checks three things in order: a preferred class containing "edittext", then an input keyword in
// the target, then the class of the node found in the held dump. "Email input" matches the keyword
// "input".
bool is_input_focus_target(Self self, nb::object target_text, nb::object preferred_class) {
    if (truthy(preferred_class) && text::contains(lower_text(py::str(preferred_class)), "edittext"))
        return true;
    std::string target = lower_text(py::str(target_text));
    for (const char* keyword : kInputKeywords)
        if (text::contains(target, keyword)) return true;
    // The held dump is only consulted: an ordinary error reading it means "not an input field".
    bool input_class = false;
    ignore_ordinary([&] {
        nb::object cached = self.h.attr("_cached_xml");
        // With no held dump the answer is false, and no new dump is taken.
        if (!truthy(cached)) return;
        std::shared_ptr<const UiTree> tree = self.p->parsed(cached);
        int32_t index = find_node(*tree, 0, target_text, nb::none());
        if (index < 0) return;
        std::string_view cls = tree->nodes[index].class_name;
        // A case-sensitive substring test: "android.widget.EditText" matches "EditText".
        for (const char* marker : kInputClasses)
            if (text::contains(cls, marker)) input_class = true;
    });
    return input_class;
}

void tap_point(nb::handle self, nb::handle coords, nb::handle target_text, nb::handle preferred_class) {
    auto [x, y] = unpack_point(coords);
    nb::object record = run_adb(self, {"shell", "input", "tap", shell_arg(x), shell_arg(y)});
    remember_lookup(self, coords);  // typing that follows goes to this element
    // The tap is logged as failed but still counts as done: focus handling and cache invalidation
    // follow either way.
    if (std::optional<std::string> failure = failure_of(record))
        log::error("Tap on '" + py::str(target_text) + "' at " + point_text(x, y) + " failed: " + *failure);
    else
        log::info([&] { return "Tapped on '" + py::str(target_text) + "'"; });
    // Called through the attribute, so a Python override of _is_input_focus_target decides.
    if (truthy(self.attr("_is_input_focus_target")(target_text, preferred_class))) {
        // Tapping an input field only moves the focus: the held dump still shows the screen.
        set_field(self, "_screen_mutated", nb::bool_(false));
    } else {
        invalidate(self);
    }
}

bool tap_method(Self self, nb::object target_text, nb::object scroll_retry, nb::object preferred_class) {
    nb::handle h = self.h;
    // For example, scroll_retry=5 allows up to six lookups (two on the first attempt) and four
    // scrolls. Zero or a negative value makes no lookup and returns false.
    Py_ssize_t attempts = count_of(scroll_retry);
    for (Py_ssize_t i = 0; i < attempts; ++i) {
        nb::object coords = find_coordinates(h, target_text, preferred_class);
        if (truthy(coords)) {
            tap_point(h, coords, target_text, preferred_class);
            return true;
        }
        // Only the first attempt pauses and looks a second time before any scrolling.
        if (i == 0) {
            clock::sleep(kSettlePause);
            coords = find_coordinates(h, target_text, preferred_class, true);
            if (truthy(coords)) {
                tap_point(h, coords, target_text, preferred_class);
                return true;
            }
        }
        // No scroll follows the last attempt.
        if (i < attempts - 1) {
            log::info('\'' + py::str(target_text) + "' not found. Auto-scrolling... (Attempt " + std::to_string(i + 1) +
                      ")");
            // Called through the attribute, so an overriding scroll_down is used.
            h.attr("scroll_down")();
        }
    }
    log::warning("Could not find '" + py::str(target_text) + "' after " + py::str(scroll_retry) + " scrolls.");
    // Records that this lookup found no point.
    remember_lookup(h, nb::none());
    return false;
}

bool double_tap(Self self, nb::object target_text) {
    // One lookup through the attribute, with no scrolling and no preferred class.
    nb::object coords = self.h.attr("find_coordinates")(target_text);
    if (!truthy(coords)) return false;
    auto [x, y] = unpack_point(coords);
    log::info("Double-tapping on '" + py::str(target_text) + "'");
    std::vector<std::string> args = {"shell", "input", "tap", shell_arg(x), shell_arg(y)};
    // Two separate adb runs. Neither result is checked, and the cache is invalidated once after
    // both.
    run_adb(self.h, args);
    run_adb(self.h, args);
    invalidate(self.h);
    return true;
}

bool long_press(Self self, nb::object target_text, nb::object duration) {
    nb::object coords = self.h.attr("find_coordinates")(target_text);
    if (!truthy(coords)) return false;
    auto [x, y] = unpack_point(coords);
    log::info("Long-pressing on '" + py::str(target_text) + "'");
    // A swipe from the point back to itself, held for `duration` milliseconds, acts as a press.
    input_swipe(self.h, x, y, x, y, shell_arg(duration));
    return true;
}

void swipe(Self self, nb::object x1, nb::object y1, nb::object x2, nb::object y2, nb::object duration) {
    log::debug("Swiping from " + point_text(x1, y1) + " to " + point_text(x2, y2));
    input_swipe(self.h, x1, y1, x2, y2, shell_arg(duration));
}

void flick(Self self, nb::object x1, nb::object y1, nb::object x2, nb::object y2) {
    log::info("Flicking from " + point_text(x1, y1) + " to " + point_text(x2, y2));
    // A fixed 100 ms swipe makes the motion fast.
    input_swipe(self.h, x1, y1, x2, y2, "100");
}

bool drag_and_drop(Self self, nb::object source_text, nb::object target_text) {
    log::info("Dragging '" + py::str(source_text) + "' to '" + py::str(target_text) + "'");
    nb::object source = self.h.attr("find_coordinates")(source_text);
    // Both points are looked up before either is checked, so two lookups run even when the first
    // misses.
    nb::object target = self.h.attr("find_coordinates")(target_text);
    if (!truthy(source) || !truthy(target)) {
        log::warning("Could not find source or target for drag and drop.");
        return false;
    }
    auto [sx, sy] = unpack_point(source);
    auto [tx, ty] = unpack_point(target);
    // A 2000 ms swipe moves slowly from source to target.
    input_swipe(self.h, sx, sy, tx, ty, "2000");
    return true;
}

// The fixed scroll gestures stay between y 300 and y 750, clear of the soft keyboard.
void swipe_down_gesture(nb::handle self) {
    // The finger moves from y 750 up to y 300 over 300 ms, which brings later content into view.
    run_adb(self, {"shell", "input", "swipe", "500", "750", "500", "300", "300"});
    mark_screen_changed(self);
    clock::sleep(kScrollPause);
}

void swipe_up_gesture(nb::handle self) {
    // The reverse path, from y 300 down to y 750.
    run_adb(self, {"shell", "input", "swipe", "500", "300", "500", "750", "300"});
    mark_screen_changed(self);
    clock::sleep(kScrollPause);
}

void scroll_down(Self self) {
    log::info("Executing swipe down gesture...");
    swipe_down_gesture(self.h);
}

void scroll_up(Self self) {
    log::info("Executing swipe up gesture...");
    swipe_up_gesture(self.h);
}

bool scroll_to_text(Self self, nb::object target_text, nb::object direction, nb::object max_retries) {
    nb::handle h = self.h;
    std::string target = py::str(target_text);
    log::info("Scrolling " + py::str(direction) + " to find '" + target + "'");
    // Only the str "down" scrolls down; any other direction, or a non-str value, scrolls up.
    bool down = nb::isinstance<nb::str>(direction) && py::str(direction) == "down";
    // For example, max_retries=10 gives eleven looks and ten swipes.
    Py_ssize_t retries = count_of(max_retries);
    // A look before the first swipe and after each one, the last included.
    for (Py_ssize_t i = 0; i <= retries; ++i) {
        if (truthy(h.attr("is_present")(target_text))) {
            log::info("Found '" + target + "' after " + std::to_string(i) + " scrolls.");
            return true;
        }
        // Stops after the final look, so no swipe is wasted after it.
        if (i == retries) break;
        // Down goes through the overridable scroll_down; up calls the fixed gesture directly.
        if (down) h.attr("scroll_down")();
        else swipe_up_gesture(h);
        // The next look reads the screen this swipe left, never a dump taken before it.
        mark_screen_changed(h);
    }
    log::warning("Failed to find '" + target + "' after " + py::str(max_retries) + " scrolls.");
    return false;
}

}  // namespace

// Registers the gesture methods on the runtime class with their Python signatures and defaults.
void bind_gestures(RuntimeClass& cls) {
    cls.def("_is_input_focus_target", &is_input_focus_target, "target_text"_p, "preferred_class"_p = nb::none(),
            "Whether a target is an input field, whose tap only moves the focus.",
        nb::sig("def _is_input_focus_target(self, target_text: str, preferred_class: str | None = None) -> bool"));
    cls.def("tap", &tap_method, "target_text"_p, "scroll_retry"_p = 5, "preferred_class"_p = nb::none(),
            "Tap the centre of the best element for a locator, scrolling down between attempts.",
        nb::sig("def tap(self, target_text, scroll_retry=5, preferred_class=None) -> bool"));
    cls.def("double_tap", &double_tap, "target_text"_p,
        nb::sig("def double_tap(self, target_text) -> bool"));
    cls.def("long_press", &long_press, "target_text"_p, "duration"_p = 1000,
        nb::sig("def long_press(self, target_text, duration=1000) -> bool"));
    cls.def("swipe", &swipe, "x1"_p, "y1"_p, "x2"_p, "y2"_p, "duration"_p = 300,
        nb::sig("def swipe(self, x1, y1, x2, y2, duration=300) -> None"));
    cls.def("scroll_down", &scroll_down,
        nb::sig("def scroll_down(self) -> None"));
    cls.def("scroll_up", &scroll_up,
        nb::sig("def scroll_up(self) -> None"));
    cls.def("drag_and_drop", &drag_and_drop, "source_text"_p, "target_text"_p,
        nb::sig("def drag_and_drop(self, source_text: str, target_text: str) -> bool"));
    cls.def("scroll_to_text", &scroll_to_text, "target_text"_p, "direction"_p = "down", "max_retries"_p = 10,
        nb::sig("def scroll_to_text(self, target_text: str, direction: str = 'down', max_retries: int = 10) -> bool"));
    // pinch, zoom and multi_touch only log a warning; they send no input to the device.
    cls.def("pinch", [](Self) {
        log::warning("Pinch gesture requires multi-touch capability. Not fully supported via basic ADB shell input.");
    },
        nb::sig("def pinch(self) -> None"));
    cls.def("zoom", [](Self) {
        log::warning("Zoom gesture requires multi-touch capability. Not fully supported via basic ADB shell input.");
    },
        nb::sig("def zoom(self) -> None"));
    cls.def("flick", &flick, "x1"_p, "y1"_p, "x2"_p, "y2"_p,
        nb::sig("def flick(self, x1, y1, x2, y2) -> None"));
    cls.def("multi_touch", [](Self) {
        log::warning("Multi-touch requires advanced injection (sendevent). Not fully supported via basic ADB shell input.");
    },
        nb::sig("def multi_touch(self) -> None"));
}

}  // namespace orvanta::device_runner
