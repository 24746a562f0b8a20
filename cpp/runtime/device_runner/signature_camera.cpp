// Signature drawing, photo capture and camera switch of ADBRuntime.
#include <nanobind/stl/string.h>

#include <iterator>
#include <set>
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "common/log.hpp"
#include "common/pytext.hpp"
#include "runtime/device_runner/bindings.hpp"
#include "runtime/device_runner/element_match.hpp"

namespace orvanta::device_runner {

using namespace nb::literals;

namespace {

// Exact comparison with already lowered text, so "clear all" is not a clear word.
bool is_clear_word(std::string_view text) {
    return text == "clear" || text == "reset" || text == "clear signature";
}

// The place and size of the gesture are Python ints (the bounds read from the dump or the locator are
// Python ints of any size), computed with Python's arithmetic.
nb::object int_of(nb::handle value) {
    PyObject* result = PyNumber_Long(value.ptr());  // int(value): a real number truncated toward zero
    if (!result) throw nb::python_error();
    return nb::steal(result);
}
// Python floor division by two, e.g. (100 + 301) // 2 is 200.
nb::object half(const nb::object& sum) { return sum.floor_div(nb::int_(2)); }
nb::object larger(const nb::object& a, const nb::object& b) { return b > a ? b : a; }   // max(a, b)
nb::object smaller(const nb::object& a, const nb::object& b) { return b < a ? b : a; }  // min(a, b)

// Chooses a centre (cx, cy), half-width hw and half-height hh, then draws a Z and a vertical bar
// with four swipes. Bounds come from a "bounds=" locator or the dump; otherwise a point comes from
// find_coordinates, and with no target the defaults stay.
nb::object draw_signature(Self self, nb::object target_text) {
    const bool has_target = truthy(target_text);
    const std::string target = has_target ? py::str(target_text) : std::string();
    log::info("Drawing signature relative to " + (has_target ? "target: " + target : std::string("current screen")));

    // Defaults for no target or a target not found: a 400 by 200 box centred at (540, 1400).
    nb::object cx = nb::int_(540), cy = nb::int_(1400), hw = nb::int_(200), hh = nb::int_(100);
    if (has_target) {
        nb::object bounds = nb::none();  // the list of bounds integers, or None
        bool clear_button = false;
        // Only text starting with "bounds=" is read as a locator; if it yields None, the dump is
        // searched as for any other text.
        if (target.rfind("bounds=", 0) == 0) bounds = bounds_locator_ints(target);
        if (bounds.is_none()) {
            // Reading the dump belongs to the guarded lookup: any failure here only loses the element.
            catch_ordinary([&] {
                nb::object xml = screen_hierarchy(self.h);
                if (truthy(xml)) {
                    std::shared_ptr<const UiTree> tree = self.p->parsed(xml);
                    int32_t index = find_node(*tree, 0, target_text, nb::none());
                    // Only a node with a bounds attribute supplies bounds. Its stripped, lowered
                    // text or content description decides whether it is a clear button.
                    if (index >= 0 && !tree->nodes[index].bounds.empty()) {
                        const UiNode& node = tree->nodes[index];
                        bounds = parse_bounds(node.bounds);
                        clear_button = is_clear_word(lower_text(strip_unicode(node.text))) ||
                                       is_clear_word(lower_text(strip_unicode(node.content_desc)));
                    }
                }
            }, [](const std::string& message) {
                log::debug("XML hierarchy parse error during signature target check: " + message);
            });
        }
        // The target text naming a clear word also marks a clear button, whether the bounds came
        // from a locator, the dump or nowhere.
        if (is_clear_word(lowered(target_text))) clear_button = true;

        // An empty bounds list falls through to find_coordinates, like a missing one.
        if (!bounds.is_none() && nb::len(bounds) > 0) {
            py::check_unpack(nb::len(bounds), 4);
            const nb::object x1 = bounds[0], y1 = bounds[1], x2 = bounds[2], y2 = bounds[3];
            // The tuple form is built only for the log text.
            PyObject* as_tuple = PySequence_Tuple(bounds.ptr());
            if (!as_tuple) throw nb::python_error();
            const std::string bounds_text = py::str(nb::steal(as_tuple));  // (x1, y1, x2, y2)
            cx = half(x1 + x2);
            if (clear_button) {
                // Above a clear button the centre is 400 px above the button's middle, but never
                // above y = 100. Bounds with y from 900 to 1000 give cy 550; y from 300 to 400
                // gives 350 - 400 = -50, so cy is 100.
                cy = larger(nb::int_(100), half(y1 + y2) - nb::int_(400));
                log::debug("Target '" + target + "' identified as clear button at " + bounds_text +
                           ". Drawing at offset center (" + py::str(cx) + ", " + py::str(cy) + ")");
            } else {
                // Width and height are at least 1, so degenerate bounds never go negative. hw is
                // 35% of the width, clamped to 20..200, and hh is 25% of the height, clamped to
                // 15..100. A 600 by 300 element gives 210, so hw 200, and 75, so hh 75.
                const nb::object width = larger(nb::int_(1), x2 - x1), height = larger(nb::int_(1), y2 - y1);
                cy = half(y1 + y2);
                hw = smaller(nb::int_(200), larger(nb::int_(20), int_of(width * nb::float_(0.35))));
                hh = smaller(nb::int_(100), larger(nb::int_(15), int_of(height * nb::float_(0.25))));
                log::debug("Target '" + target + "' found with bounds " + bounds_text +
                           ". Drawing INSIDE element boundary at center (" + py::str(cx) + ", " + py::str(cy) +
                           ") with hw=" + py::str(hw) + ", hh=" + py::str(hh));
            }
        } else {
            nb::object found = self.h.attr("find_coordinates")(target_text);
            // A falsy result from find_coordinates keeps the default centre and size.
            if (truthy(found)) {
                py::check_unpack(nb::len(found), 2);
                cx = found[0];
                // The same clear-button offset as for bounds: the centre is 400 px above the
                // point, never above y = 100.
                cy = clear_button ? larger(nb::int_(100), found[1] - nb::int_(400)) : nb::object(found[1]);
                log::debug("Target '" + target + "' found at " + py::str(found) + ". Drawing at center (" +
                           py::str(cx) + ", " + py::str(cy) + ")");
            }
        }
    }

    log::debug("Starting signature gesture at (" + py::str(cx) + ", " + py::str(cy) + ") with stroke width=" +
               py::str(nb::int_(2) * hw) + ", height=" + py::str(nb::int_(2) * hh));
    nb::object swipe = self.h.attr("swipe");
    auto stroke = [&](const nb::object& x1, const nb::object& y1, const nb::object& x2, const nb::object& y2) {
        // Each stroke is a 150 ms swipe.
        swipe(x1, y1, x2, y2, "duration"_a = 150);
    };
    // Top edge left to right, diagonal to bottom-left, bottom edge left to right: a Z spanning
    // 2·hw by 2·hh around the centre.
    stroke(cx - hw, cy - hh, cx + hw, cy - hh);
    stroke(cx + hw, cy - hh, cx - hw, cy + hh);
    stroke(cx - hw, cy + hh, cx + hw, cy + hh);
    // The bar reaches 1.3 half-heights above and below the centre, truncated toward zero.
    const nb::object reach = hh * nb::float_(1.3);
    // For cy 1400 and hh 100 the bar runs from 1270 to 1530.
    stroke(cx, int_of(cy - reach), cx, int_of(cy + reach));
    // True whether or not the target was found; only an exception stops the drawing.
    return nb::bool_(true);
}

// Taps the first candidate that one search pass finds; returns it, or an empty text when none is found.
std::string tap_first(Self self, std::initializer_list<const char*> candidates) {
    for (const char* candidate : candidates) {
        // Each candidate gets one tap with scroll_retry=1, and the first truthy result wins, so
        // list order is priority order.
        if (truthy(self.h.attr("tap")(candidate, "scroll_retry"_a = 1))) return candidate;
    }
    return {};
}

// The folders camera apps save their pictures in.
constexpr const char* kPictureFolders[] = {"/sdcard/DCIM/Camera", "/sdcard/Pictures"};

// The names of the pictures in those folders now: the lines that `ls` prints for them.
std::set<std::string> pictures(Self self) {
    std::vector<std::string> args = {"shell", "ls"};
    // With two folders, ls also prints a header line for each and a blank line between them. Blank
    // lines are dropped; headers stand in both snapshots, so they never count as new.
    args.insert(args.end(), std::begin(kPictureFolders), std::end(kPictureFolders));
    std::string out = stdout_of(run_adb(self.h, args));
    std::set<std::string> names;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        // Each line is trimmed of whitespace, which also drops a trailing carriage return from the
        // device shell.
        std::string_view name = strip_unicode(std::string_view(out).substr(start, end - start));
        if (!name.empty()) names.emplace(name);
        // A last line without a newline is still taken, since end falls back to the text's size.
        start = end + 1;
    }
    return names;
}

nb::object capture_photo(Self self) {
    log::info("Attempting to capture photo...");
    // Taken before any tap, so that a picture saved by the shutter shows up as new.
    std::set<std::string> before = pictures(self);
    std::string shutter = tap_first(self, {"com.sec.android.app.camera:id/center_button_container", "Take picture",
                                           "com.android.camera:id/shutter_button",
                                           "com.sec.android.app.camera:id/shutter_button",
                                           "com.android.camera2:id/shutter_button", "Capture", "Shutter"});
    if (!shutter.empty()) {
        log::info("Shutter triggered via: " + shutter);
    } else {
        log::warning("No shutter button detected. Tapping center as fallback.");
        // A raw adb tap at a fixed point; unlike tap, it needs mark_screen_changed called by hand.
        run_adb(self.h, {"shell", "input", "tap", "540", "1100"});
        mark_screen_changed(self.h);
    }
    // The two-second pause leaves time for the confirmation screen, if any, before the next
    // search.
    clock::sleep(2.0);
    std::string confirm = tap_first(self, {"OK", "Done", "Check", "Save", "com.android.camera:id/done_button",
                                           "com.sec.android.app.camera:id/done_button",
                                           "com.android.camera2:id/done_button"});
    if (!confirm.empty()) {
        log::info("Photo confirmed via: " + confirm);
    } else {
        log::warning("Photo captured but confirmation button not found. Manual intervention might be needed.");
    }
    // The taps above land on whatever the screen shows: only a picture that was not there before is a photo.
    for (const std::string& name : pictures(self))
        if (!before.count(name)) return nb::bool_(true);
    log::warning("No new picture in /sdcard/DCIM/Camera or /sdcard/Pictures: no photo was taken.");
    return nb::bool_(false);
}

// True when a switch button was tapped; the switch itself is not checked. A two-second pause
// follows so the camera can change before the next step.
nb::object switch_camera(Self self) {
    log::info("Attempting to switch camera...");
    std::string button = tap_first(self, {"com.sec.android.app.camera:id/switch_camera_button",
                                          "Switch to front camera", "Switch to back camera", "Switch camera",
                                          "com.android.camera2:id/switch_button"});
    if (button.empty()) {
        log::warning("Camera switch button not found.");
        return nb::bool_(false);
    }
    log::info("Camera switched via: " + button);
    clock::sleep(2.0);
    return nb::bool_(true);
}

}  // namespace

void bind_signature_camera(RuntimeClass& cls) {
    // With target_text None the signature uses the default box at (540, 1400).
    cls.def("draw_signature", &draw_signature, "target_text"_p = nb::none(),
            "Draw a Z with a vertical bar: on the screen, inside an element, or above a clear button.",
        nb::sig("def draw_signature(self, target_text=None) -> bool"));
    cls.def("capture_photo", &capture_photo, "Press the camera app's shutter, then its confirmation button.",
        nb::sig("def capture_photo(self) -> bool"));
    cls.def("switch_camera", &switch_camera, "Press the camera app's front/back switch button.",
        nb::sig("def switch_camera(self) -> bool"));
}

}  // namespace orvanta::device_runner
