// Signature drawing, photo capture and camera switch of ADBRuntime.
#include <nanobind/stl/string.h>

#include <algorithm>
#include <cmath>

#include "common/clock.hpp"
#include "common/log.hpp"
#include "common/pytext.hpp"
#include "runtime/device_runner/bindings.hpp"
#include "runtime/device_runner/element_match.hpp"

namespace orvanta::device_runner {

using namespace nb::literals;

namespace {

int64_t floor_half(int64_t sum) { return sum >= 0 ? sum / 2 : -((-sum + 1) / 2); }

bool is_clear_word(std::string_view text) {
    return text == "clear" || text == "reset" || text == "clear signature";
}

std::string join_bounds(const std::vector<int64_t>& bounds) {
    std::string text = "(";
    for (size_t i = 0; i < bounds.size(); ++i) {
        if (i) text += ", ";
        text += std::to_string(bounds[i]);
    }
    return text + ")";
}

// The integers of a Python list of ints.
std::vector<int64_t> int_values(nb::handle numbers) {
    std::vector<int64_t> values;
    if (numbers.is_none()) return values;
    for (nb::handle value : numbers) values.push_back(nb::cast<int64_t>(value));
    return values;
}

nb::object draw_signature(Self self, nb::object target_text) {
    const bool has_target = truthy(target_text);
    const std::string target = has_target ? py::str(target_text) : std::string();
    log::info("Drawing signature relative to " + (has_target ? "target: " + target : std::string("current screen")));

    int64_t cx = 540, cy = 1400, hw = 200, hh = 100;
    if (has_target) {
        std::vector<int64_t> bounds;
        bool clear_button = false;
        if (target.rfind("bounds=", 0) == 0) bounds = int_values(bounds_locator_ints(target));
        if (bounds.empty()) {
            // Reading the dump belongs to the guarded lookup: any failure here only loses the element.
            try {
                nb::object xml = screen_hierarchy(self.h);
                if (truthy(xml)) {
                    std::shared_ptr<const UiTree> tree = self.p->parsed(xml);
                    int32_t index = find_node(*tree, 0, target_text, nb::none());
                    if (index >= 0 && !tree->nodes[index].bounds.empty()) {
                        const UiNode& node = tree->nodes[index];
                        bounds = int_values(parse_bounds(node.bounds));
                        clear_button = is_clear_word(lower_text(strip_unicode(node.text))) ||
                                       is_clear_word(lower_text(strip_unicode(node.content_desc)));
                    }
                }
            } catch (const nb::python_error& error) {
                log::debug("XML hierarchy parse error during signature target check: " + py::str(error.value()));
            } catch (const std::exception& error) {
                log::debug(std::string("XML hierarchy parse error during signature target check: ") + error.what());
            }
        }
        if (is_clear_word(lowered(target_text))) clear_button = true;

        if (!bounds.empty()) {
            check_unpack(bounds.size(), 4);
            const int64_t x1 = bounds[0], y1 = bounds[1], x2 = bounds[2], y2 = bounds[3];
            cx = floor_half(x1 + x2);
            if (clear_button) {
                cy = std::max<int64_t>(100, floor_half(y1 + y2) - 400);
                log::debug("Target '" + target + "' identified as clear button at " + join_bounds(bounds) +
                           ". Drawing at offset center (" + std::to_string(cx) + ", " + std::to_string(cy) + ")");
            } else {
                const int64_t width = std::max<int64_t>(1, x2 - x1), height = std::max<int64_t>(1, y2 - y1);
                cy = floor_half(y1 + y2);
                hw = std::min<int64_t>(200, std::max<int64_t>(20, static_cast<int64_t>(width * 0.35)));
                hh = std::min<int64_t>(100, std::max<int64_t>(15, static_cast<int64_t>(height * 0.25)));
                log::debug("Target '" + target + "' found with bounds " + join_bounds(bounds) +
                           ". Drawing INSIDE element boundary at center (" + std::to_string(cx) + ", " +
                           std::to_string(cy) + ") with hw=" + std::to_string(hw) + ", hh=" + std::to_string(hh));
            }
        } else {
            nb::object found = self.h.attr("find_coordinates")(target_text);
            if (truthy(found)) {
                cx = nb::cast<int64_t>(found[0]);
                int64_t y = nb::cast<int64_t>(found[1]);
                cy = clear_button ? std::max<int64_t>(100, y - 400) : y;
                log::debug("Target '" + target + "' found at " + py::str(found) + ". Drawing at center (" +
                           std::to_string(cx) + ", " + std::to_string(cy) + ")");
            }
        }
    }

    log::debug("Starting signature gesture at (" + std::to_string(cx) + ", " + std::to_string(cy) +
               ") with stroke width=" + std::to_string(2 * hw) + ", height=" + std::to_string(2 * hh));
    nb::object swipe = self.h.attr("swipe");
    auto stroke = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        swipe(nb::int_(x1), nb::int_(y1), nb::int_(x2), nb::int_(y2), "duration"_a = 150);
    };
    stroke(cx - hw, cy - hh, cx + hw, cy - hh);
    stroke(cx + hw, cy - hh, cx - hw, cy + hh);
    stroke(cx - hw, cy + hh, cx + hw, cy + hh);
    // The bar reaches 1.3 half-heights above and below the centre, truncated toward zero.
    stroke(cx, static_cast<int64_t>(std::trunc(static_cast<double>(cy) - hh * 1.3)), cx,
           static_cast<int64_t>(std::trunc(static_cast<double>(cy) + hh * 1.3)));
    return nb::bool_(true);
}

// Taps the first candidate that one search pass finds; returns it, or an empty text when none is found.
std::string tap_first(Self self, std::initializer_list<const char*> candidates) {
    for (const char* candidate : candidates) {
        if (truthy(self.h.attr("tap")(candidate, "scroll_retry"_a = 1))) return candidate;
    }
    return {};
}

nb::object capture_photo(Self self) {
    log::info("Attempting to capture photo...");
    std::string shutter = tap_first(self, {"com.sec.android.app.camera:id/center_button_container", "Take picture",
                                           "com.android.camera:id/shutter_button",
                                           "com.sec.android.app.camera:id/shutter_button",
                                           "com.android.camera2:id/shutter_button", "Capture", "Shutter"});
    if (!shutter.empty()) {
        log::info("Shutter triggered via: " + shutter);
    } else {
        log::warning("No shutter button detected. Tapping center as fallback.");
        run_adb(self.h, {"shell", "input", "tap", "540", "1100"});
    }
    clock::sleep(2.0);
    std::string confirm = tap_first(self, {"OK", "Done", "Check", "Save", "com.android.camera:id/done_button",
                                           "com.sec.android.app.camera:id/done_button",
                                           "com.android.camera2:id/done_button"});
    if (!confirm.empty()) {
        log::info("Photo confirmed via: " + confirm);
    } else {
        log::warning("Photo captured but confirmation button not found. Manual intervention might be needed.");
    }
    return nb::bool_(true);
}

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
    cls.def("draw_signature", &draw_signature, "target_text"_a.none() = nb::none(),
            "Draw a Z with a vertical bar: on the screen, inside an element, or above a clear button.");
    cls.def("capture_photo", &capture_photo, "Press the camera app's shutter, then its confirmation button.");
    cls.def("switch_camera", &switch_camera, "Press the camera app's front/back switch button.");
}

}  // namespace orvanta::device_runner
