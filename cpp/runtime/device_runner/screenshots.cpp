// Screenshots and image search of ADBRuntime.
#include <nanobind/stl/string.h>

#include <optional>

#include "common/log.hpp"
#include "common/pytext.hpp"
#include "runtime/device_runner/bindings.hpp"
#include "runtime/device_runner/element_match.hpp"

namespace orvanta::device_runner {

using namespace nb::literals;

namespace {

// The one device file that screencap writes and pull reads; each capture overwrites it, so a stale
// image stays there until the next successful capture.
const char* const kDeviceScreenshot = "/sdcard/screen.png";

// Captures the screen on the device, then pulls it to local_path. The result is None in every
// case; failures only reach the error log.
nb::object take_screenshot(Self self, nb::object local_path) {
    // The text form of local_path is both the pull destination and the name in log messages.
    std::string path = py::str(local_path);
    // A failed capture leaves the previous screenshot on the device: never hand that out as the screen.
    if (std::optional<std::string> failure = failure_of(run_adb(self.h, {"shell", "screencap", "-p", kDeviceScreenshot}))) {
        log::error("Screenshot '" + path + "' could not be taken: " + *failure);
        return nb::none();
    }
    // The pull runs only after a successful capture. Its failure is logged, but the result is
    // still None, so callers cannot tell success from failure by the return value.
    if (std::optional<std::string> failure = failure_of(run_adb(self.h, {"pull", kDeviceScreenshot, path})))
        log::error("Screenshot '" + path + "' could not be saved: " + *failure);
    return nb::none();
}

// Python's os.path.exists(path), turned into a C++ bool through truthy.
bool path_exists(nb::module_& os, nb::handle path) { return truthy(os.attr("path").attr("exists")(path)); }

// Picks the element whose text best matches target_text and captures the full screen to a side
// file. It then crops that image to the element's bounds into local_path. Returns True when
// cropped and False when cropping failed, with the uncropped image moved to local_path. When no
// element matches, it returns take_screenshot's None.
nb::object capture_element_screenshot(Self self, nb::object target_text, nb::object local_path) {
    std::optional<ElementNodes> nodes = element_nodes(self);
    // When native nodes exist, the Python element list is never fetched; `elements` stays a null
    // object that only the else branch reads.
    nb::object elements = nodes ? nb::object() : all_elements(self.h);
    // The target is lowered, then stripped of whitespace before matching, so "  Submit " is looked
    // up as "submit".
    std::string target(strip_unicode(lowered(target_text)));
    // best_node or best_match fills the score; it is used only in the crop log line.
    int score = 0;
    nb::object chosen = nb::none();
    if (nodes) {
        // A negative index means no node matched, and chosen stays None.
        int32_t found = best_node(*nodes, target, &score);
        if (found >= 0) chosen = element_dict(nodes->tree->nodes[found]);
    } else {
        chosen = best_match(elements, target, &score);
    }
    if (chosen.is_none()) {
        log::warning("Element '" + py::str(target_text) + "' not found for element screenshot. Taking full screen.");
        // The result here is take_screenshot's own return value, not a bool.
        return self.h.attr("take_screenshot")(local_path);
    }

    // The side file sits next to the requested path: "shot.png" gives "shot.png.full.png".
    nb::object full_path = py::to_str(py::str(local_path) + ".full.png");
    self.h.attr("take_screenshot")(full_path);
    nb::module_ os = py::import("os");
    // cropped is whether the block ran through without an ordinary error; any error message goes
    // to the error log instead.
    bool cropped = catch_ordinary(
        [&] {
            nb::module_ image_module = py::import("PIL.Image");
            nb::object image = image_module.attr("open")(full_path);
            // The image is closed whether the crop and save succeed or throw, before the side file
            // is removed or replaced.
            try_finally(
                [&] {
                    nb::object bounds = chosen["bounds"];
                    // The bounds must hold exactly four values, as the (left, top, right, bottom)
                    // crop box needs; any other length raises, which makes cropped false.
                    py::check_unpack(nb::len(bounds), 4);
                    nb::object box = nb::make_tuple(bounds[0], bounds[1], bounds[2], bounds[3]);
                    log::info("Cropping element '" + py::str(target_text) + "' at bounds " + py::str(box) +
                              " (Score: " + std::to_string(score) + ")");
                    image.attr("crop")(box).attr("save")(local_path);
                },
                [&] { image.attr("close")(); });
            // The side file is removed only after a successful save, inside the guarded block.
            if (path_exists(os, full_path)) os.attr("remove")(full_path);
        },
        [](const std::string& message) { log::error("Failed to crop element screenshot: " + message); });
    if (cropped) return nb::bool_(true);
    // The caller gets the uncropped screenshot at the path asked for.
    if (path_exists(os, full_path)) os.attr("replace")(full_path, local_path);
    return nb::bool_(false);
}

// A fresh, private file for the screen image of one search.
nb::object temporary_png(const char* prefix) {
    nb::module_ os = py::import("os");
    nb::tuple made =
        nb::borrow<nb::tuple>(py::import("tempfile").attr("mkstemp")("suffix"_a = ".png", "prefix"_a = prefix));
    os.attr("close")(made[0]);
    return made[1];
}

void remove_if_exists(nb::handle path) {
    nb::module_ os = py::import("os");
    if (path_exists(os, path)) os.attr("remove")(path);
}

// value // 2, as Python computes it.
nb::object floor_half(nb::handle value) {
    nb::object two = nb::int_(2);
    // Python floor division rounds toward minus infinity: -5 // 2 is -3.
    PyObject* result = PyNumber_FloorDivide(value.ptr(), two.ptr());
    if (!result) throw nb::python_error();
    return nb::steal(result);
}

// Template matching of the template file over the screen image file; None when there is no match.
nb::object match_template(nb::handle screen_path, nb::handle template_path, nb::handle threshold) {
    nb::object cv2;
    try {
        cv2 = py::import("cv2");
    } catch (const nb::python_error& error) {
        // A missing OpenCV gives None and an error log; any other import failure propagates.
        if (!error.matches(PyExc_ImportError)) throw;
        log::error("OpenCV not installed. Visual automation disabled.");
        return nb::none();
    }
    // imread returns None for an image it cannot read, such as the empty temporary file left when
    // the screenshot pull failed.
    nb::object screen = cv2.attr("imread")(screen_path);
    nb::object pattern = cv2.attr("imread")(template_path);
    if (screen.is_none() || pattern.is_none()) {
        log::error("Failed to load images for CV matching.");
        return nb::none();
    }
    nb::object scores = cv2.attr("matchTemplate")(screen, pattern, cv2.attr("TM_CCOEFF_NORMED"));
    // minMaxLoc returns (min, max, minLoc, maxLoc). With TM_CCOEFF_NORMED the max is the best
    // score, near 1 for a close match, and maxLoc is its top-left corner (x, y).
    nb::tuple extremes = nb::borrow<nb::tuple>(cv2.attr("minMaxLoc")(scores));
    nb::object best = extremes[1];
    nb::object location = extremes[3];
    if (best >= threshold) {
        nb::object shape = pattern.attr("shape");
        // Gives the centre of the match; shape is (rows, cols, ...), so shape[1] is the width.
        // Top-left (100, 300) with a 40-wide, 21-high template gives (120, 310).
        nb::object x = location[0] + floor_half(shape[1]);
        nb::object y = location[1] + floor_half(shape[0]);
        log::info("Image match found at (" + py::str(x) + ", " + py::str(y) + ") with confidence " +
                  py::format(best, ".2f"));
        return nb::make_tuple(x, y);
    }
    log::warning("Image match not found. Best confidence: " + py::format(best, ".2f") +
                 " (threshold=" + py::str(threshold) + ")");
    return nb::none();
}

nb::object find_by_image(Self self, nb::object template_path, nb::object threshold) {
    log::info("Searching for image template: " + py::str(template_path));
    nb::object screen_path = temporary_png("cv_screen_");
    return try_finally(
        [&] {
            self.h.attr("take_screenshot")(screen_path);
            nb::object result = nb::none();
            // Matching errors are logged and become None. Errors from take_screenshot are not
            // caught here and propagate, though the temporary file is still removed.
            catch_ordinary([&] { result = match_template(screen_path, template_path, threshold); },
                           [](const std::string& message) { log::error("Visual automation error: " + message); });
            return result;
        },
        [&] { remove_if_exists(screen_path); });
}

}  // namespace

void bind_screenshots(RuntimeClass& cls) {
    cls.def("find_by_image", &find_by_image, "template_path"_p, "threshold"_p = 0.8,
            "The screen point at the centre of the best match of a template image, or None.",
        nb::sig("def find_by_image(self, template_path: str, threshold: float = 0.8) -> tuple[int, int] | None"));
    cls.def("take_screenshot", &take_screenshot, "local_path"_p, "Copy the device screen into a PNG file.",
        nb::sig("def take_screenshot(self, local_path) -> None"));
    cls.def("capture_element_screenshot", &capture_element_screenshot, "target_text"_p, "local_path"_p,
            "Save a screenshot cropped to the element a text names.",
        nb::sig("def capture_element_screenshot(self, target_text, local_path) -> bool | None"));
}

}  // namespace orvanta::device_runner
