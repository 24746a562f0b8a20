// orvanta.visual: visual regression testing. compare_screenshots compares two image files pixel by pixel on
// their raw RGB buffers (pixel_diff.cpp) and can write a diff image; BaselineManager keeps one baseline PNG per
// test id; VisualTester captures the driver's screen, keeps it as an artefact and checks it against the
// baseline. Pillow is imported at each comparison, so the rest of the module works without it; module names,
// pathlib, shutil and base64 are read at call time.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/binding.hpp"
#include "common/gil.hpp"
#include "common/pytext.hpp"
#include "common/dataclass.hpp"
#include "pixel_diff.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;
using namespace orvanta::binding;

namespace {

// Empty native types; `nb::dynamic_attr` below gives instances a `__dict__`, which holds all their
// state.
struct BaselineManager {};
struct VisualTester {};

// Attributes are read from the imported module at each call. Replacing `_ensure_pillow`,
// `ScreenshotDiff`, `BaselineManager` or `logger` on the module therefore changes what these
// functions use.
inline constexpr py::Module this_module{"orvanta.visual"};

nb::object logger() { return this_module.attr("logger"); }

nb::object make_path(nb::handle value) { return py::import("pathlib").attr("Path")(value); }

// Uses `/` through `__truediv__`, so `folder` must be a `pathlib.Path` or another object
// supporting it.
nb::object joined(nb::handle folder, nb::handle name) { return folder.attr("__truediv__")(name); }

// `parents` creates missing ancestors; `exist_ok` makes an existing folder no error.
void make_folders(nb::handle folder) { folder.attr("mkdir")("parents"_a = true, "exist_ok"_a = true); }

// A test id or snapshot name made fit for a file name: "::" becomes "__", then "/" becomes "_".
nb::object safe_id(nb::handle name) { return name.attr("replace")("::", "__").attr("replace")("/", "_"); }

// Example: name "tests/ui.py::test_login" with suffix "_diff" becomes "tests/ui.py__test_login",
// then "tests_ui.py__test_login", then "tests_ui.py__test_login_diff.png".
nb::object png_name(nb::handle name, const char* suffix) {
    return py::to_str("{}{}.png").format(safe_id(name), py::to_str(suffix));
}

// ---------------------------------------------------------------- comparison

nb::object ensure_pillow() {
    // Any error other than ImportError propagates unchanged.
    try {
        return py::import("PIL.Image");
    } catch (nb::python_error& error) {
        if (!error.matches(PyExc_ImportError)) throw;
        nb::object message =
            py::to_str("Pillow is required for visual regression testing. Install it with: pip install pillow");
        // The new ImportError carrying the install hint is raised with the original import error
        // as its cause.
        py::raise_from(nb::handle(PyExc_ImportError)(message), error.value());
    }
}

// Holds a copy of an image's bytes from `tobytes`. `pixels()` assumes 3 bytes a pixel, so it is
// only meaningful for RGB images, and `raw` is only called on `as_rgb` results.
struct RawPixels {
    nb::bytes data;
    const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(data.c_str()); }
    std::size_t pixels() const { return data.size() / 3; }
};

// The bytes object stays owned by `data`, which keeps `bytes()` valid for as long as the RawPixels
// lives.
RawPixels raw(nb::handle image) { return RawPixels{nb::borrow<nb::bytes>(image.attr("tobytes")())}; }

// Produces an image the size of `actual`, in which differing pixels are red and matching ones
// grey. The caller must pass RGB RawPixels filled from both images.
nb::object write_diff_image(nb::handle image_module, nb::handle size, const RawPixels& actual,
                            const RawPixels& baseline, nb::handle output_path) {
    const std::size_t pixels = std::min(actual.pixels(), baseline.pixels());
    // Allocated uninitialised and filled in place before Python sees it. render_diff writes the
    // first `pixels` pixels and the loop below writes the rest, so every byte up to `3 *
    // actual.pixels()` is set.
    nb::object out = nb::steal(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(3 * actual.pixels())));
    if (!out.is_valid()) throw nb::python_error();
    auto* target = reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(out.ptr()));
    // The GIL is released while the buffers are read and written. The objects owning them are held
    // by this frame and the caller.
    gil::released([&] {
        visual::render_diff(actual.bytes(), baseline.bytes(), pixels, target);
        // Pixels beyond the shorter image (never after the baseline is resized) stay grey from the actual one.
        for (std::size_t pixel = pixels; pixel < actual.pixels(); ++pixel) {
            const std::uint8_t* a = actual.bytes() + 3 * pixel;
            target[3 * pixel] = target[3 * pixel + 1] = target[3 * pixel + 2] =
                static_cast<std::uint8_t>((unsigned{a[0]} + a[1] + a[2]) / 3);
        }
    });
    // The length `3 * actual.pixels()` matches the "RGB" mode at `size`, because `actual` was
    // converted to RGB before its bytes were taken.
    nb::object diff = image_module.attr("frombytes")("RGB", size, out);
    nb::object path = make_path(output_path);
    make_folders(path.attr("parent"));
    // Pillow picks the file format from the extension of the path string. The parent folders were
    // created just above.
    diff.attr("save")(nb::str(output_path));
    return path;
}

// The layouts of the Arrow C data interface, through which Pillow lends an image's pixel memory.
struct ArrowSchema {
    const char* format;
    const char* name;
    const char* metadata;
    int64_t flags;
    int64_t n_children;
    ArrowSchema** children;
    ArrowSchema* dictionary;
    void (*release)(ArrowSchema*);
    void* private_data;
};

struct ArrowArray {
    int64_t length, null_count, offset, n_buffers, n_children;
    const void** buffers;
    ArrowArray** children;
    ArrowArray* dictionary;
    void (*release)(ArrowArray*);
    void* private_data;
};

// The pixels of an RGB or RGBA image where Pillow keeps them, 4 bytes a pixel (R, G, B first), lent without a
// copy through its Arrow export; `lender` keeps the memory alive. Empty when Pillow cannot lend them (an older
// Pillow, an image in several memory blocks) or lends another layout.
struct LentPixels {
    nb::object lender;
    const std::uint8_t* data = nullptr;
};

// Accepts only this layout: a fixed-size list of 4 single bytes ("+w:4" with a "C" child), one
// entry per pixel, with no offset and no nulls. The byte child must hold exactly `4 * pixels`
// bytes in its second buffer. Any other layout returns early with `data` left null, sending the
// caller to the copying path.
LentPixels lend_rgbx(nb::handle image, std::size_t pixels) {
    LentPixels lent;
    ignore_ordinary([&] {
        nb::object pair = image.attr("__arrow_c_array__")();
        nb::object schema_capsule = pair[0], array_capsule = pair[1];
        auto* schema = static_cast<ArrowSchema*>(PyCapsule_GetPointer(schema_capsule.ptr(), "arrow_schema"));
        // PyCapsule_GetPointer returns null with a Python error set when the capsule's name
        // differs; throwing passes that error on to ignore_ordinary.
        if (!schema) throw nb::python_error();
        auto* array = static_cast<ArrowArray*>(PyCapsule_GetPointer(array_capsule.ptr(), "arrow_array"));
        if (!array) throw nb::python_error();
        if (std::string_view(schema->format) != "+w:4" || schema->n_children != 1 ||
            std::string_view(schema->children[0]->format) != "C")
            return;
        if (array->length != static_cast<int64_t>(pixels) || array->offset != 0 || array->null_count != 0 ||
            array->n_children != 1)
            return;
        const ArrowArray* bytes = array->children[0];
        if (bytes->length != 4 * static_cast<int64_t>(pixels) || bytes->offset != 0 || bytes->null_count != 0 ||
            bytes->n_buffers != 2 || bytes->buffers[1] == nullptr)
            return;
        // Holding the capsule pair keeps the exported memory alive for as long as `lent` lives.
        lent.lender = pair;
        lent.data = static_cast<const std::uint8_t*>(bytes->buffers[1]);
    });
    return lent;
}

// An image file opened and decoded; converted to RGB unless it is RGB or RGBA, whose RGB channels are read
// in place (Pillow's RGB conversion of RGBA drops the alpha channel).
nb::object open_decoded(nb::handle image_module, nb::handle path) {
    // Pillow's `open` does not decode pixels by itself; `load` forces decoding, so RGB/RGBA images
    // have pixel memory before lend_rgbx looks for it.
    nb::object image = image_module.attr("open")(nb::str(path));
    std::string mode = py::str(image.attr("mode"));
    // Other modes, such as "L" or "P", are converted; the result is already decoded.
    if (mode != "RGB" && mode != "RGBA") return image.attr("convert")("RGB");
    image.attr("load")();
    return image;
}

nb::object as_rgb(nb::handle image) {
    // An RGB image is returned as the same object without a copy. RGBA is converted, which drops
    // the alpha channel.
    if (py::str(image.attr("mode")) == "RGB") return nb::borrow(image);
    return image.attr("convert")("RGB");
}

nb::object compare_screenshots(nb::object actual_path, nb::object baseline_path, nb::object threshold,
                               nb::object diff_output_path) {
    // Called through the module attribute, so a replaced `_ensure_pillow` supplies the image
    // module.
    nb::object image_module = this_module.attr("_ensure_pillow")();
    nb::object actual = open_decoded(image_module, actual_path);
    nb::object baseline = open_decoded(image_module, baseline_path);
    nb::object size = actual.attr("size");
    // Sizes differ: both images become RGB and the baseline is resampled to the actual image's
    // size. Afterwards both have the same pixel count, and `size` stays the actual size.
    if (!size.equal(baseline.attr("size"))) {
        actual = as_rgb(actual);
        baseline = as_rgb(baseline).attr("resize")(size, image_module.attr("LANCZOS"));
        logger().attr("warning")("visual:resize baseline resized from original to %s to match actual", size);
    }
    // Total from the actual image's size; for example, 1920 × 1080 gives 2,073,600.
    const std::size_t total = nb::cast<std::size_t>(size[0]) * nb::cast<std::size_t>(size[1]);
    std::size_t differing = 0;
    LentPixels actual_lent, baseline_lent;
    // Lending is tried only without a diff output, because write_diff_image needs RawPixels. The
    // baseline is lent only if the actual image was, and the fast path needs both.
    if (diff_output_path.is_none()) {
        actual_lent = lend_rgbx(actual, total);
        if (actual_lent.data) baseline_lent = lend_rgbx(baseline, total);
    }
    RawPixels actual_pixels, baseline_pixels;
    // Fast path: compares R, G and B in Pillow's own 4-byte-a-pixel memory, with no copy.
    if (baseline_lent.data) {
        differing = gil::released(
            [&] { return visual::count_differing_rgbx(actual_lent.data, baseline_lent.data, total); });
    } else {
        // Copying path: RGB bytes of both images. These also feed write_diff_image when a diff
        // output is requested.
        actual_pixels = raw(as_rgb(actual));
        baseline_pixels = raw(as_rgb(baseline));
        differing = gil::released([&] {
            return visual::count_differing(actual_pixels.bytes(), baseline_pixels.bytes(),
                                           std::min(actual_pixels.pixels(), baseline_pixels.pixels()));
        });
    }
    // Both counts are far below 2**53, so the quotient is Python's int / int exactly.
    nb::float_ ratio(total > 0 ? static_cast<double>(differing) / static_cast<double>(total) : 0.0);
    nb::object image_path = nb::none();
    if (!diff_output_path.is_none()) {
        image_path = write_diff_image(image_module, size, actual_pixels, baseline_pixels, diff_output_path);
    }
    // Python's `<=` on ratio and threshold, so an exact tie matches. Example: 20,736 differing of
    // 2,073,600 gives 0.01, which matches the default threshold 0.01.
    nb::object match = nb::steal(PyObject_RichCompare(ratio.ptr(), threshold.ptr(), Py_LE));
    if (!match.is_valid()) throw nb::python_error();
    // Python ints, so logging's `%d` and the dataclass receive ints.
    nb::int_ differing_count(differing), total_count(total);
    logger().attr("info")("visual:compare match=%s diff=%.4f threshold=%.4f pixels=%d/%d", match, ratio, threshold,
                          differing_count, total_count);
    // Positional order matches ScreenshotDiff's `__init__`; `diff_image_path` is None unless a
    // diff was written.
    return this_module.attr("ScreenshotDiff")(match, ratio, differing_count, total_count, image_path);
}

// ---------------------------------------------------------------- baselines

void construct_manager(nb::pointer_and_handle<BaselineManager> self, nb::object baselines_dir) {
    new (self.p) BaselineManager();
    nb::inst_mark_ready(self.h);
    // The stored `_root` is a Path, which joined needs.
    set_field(self.h, "_root", make_path(baselines_dir));
}

// Example: root "baselines", test_id "a::b", platform "linux" gives baselines/linux/a__b.png. A
// platform of None or "" gives baselines/a__b.png.
nb::object baseline_path(nb::handle self, nb::object test_id, nb::object platform) {
    nb::object folder = self.attr("_root");
    if (truthy(platform)) folder = joined(folder, platform);
    return joined(folder, png_name(test_id, ""));
}

bool has_baseline(nb::handle self, nb::object test_id, nb::object platform) {
    // Goes through the `baseline_path` attribute, so an overridden path rule is used here too.
    return truthy(self.attr("baseline_path")(test_id, "platform"_a = platform).attr("exists")());
}

nb::object save_baseline(nb::handle self, nb::object test_id, nb::object screenshot_path, nb::object platform,
                         nb::object overwrite) {
    nb::object dest = self.attr("baseline_path")(test_id, "platform"_a = platform);
    // An existing file without `overwrite` raises FileExistsError before anything is copied. A
    // missing file is written regardless of `overwrite`.
    if (truthy(dest.attr("exists")()) && !truthy(overwrite)) {
        py::raise(nb::handle(PyExc_FileExistsError)(
            py::to_str("Baseline already exists at {}. Pass overwrite=True to replace it.").format(dest)));
    }
    make_folders(dest.attr("parent"));
    // `copy2` copies file contents and metadata; the destination folder was created just above.
    py::import("shutil").attr("copy2")(nb::str(screenshot_path), nb::str(dest));
    logger().attr("info")("visual:baseline_saved test=%s path=%s", test_id, nb::str(dest));
    return dest;
}

// ---------------------------------------------------------------- snapshot assertion

void construct_tester(nb::pointer_and_handle<VisualTester> self, nb::object driver, nb::object baselines_dir,
                      nb::object artifacts_dir) {
    new (self.p) VisualTester();
    nb::inst_mark_ready(self.h);
    set_field(self.h, "driver", driver);
    set_field(self.h, "baselines_dir", make_path(baselines_dir));
    set_field(self.h, "artifacts_dir", make_path(artifacts_dir));
    // Built through the module attribute, from the Path already stored in `baselines_dir`.
    set_field(self.h, "manager", this_module.attr("BaselineManager")(self.h.attr("baselines_dir")));
}

nb::object assert_snapshot(nb::handle self, nb::object name, nb::object threshold, nb::object update_baseline) {
    // Captures go to artifacts_dir/screenshots/visual, created on each call if missing.
    nb::object folder = joined(joined(self.attr("artifacts_dir"), py::to_str("screenshots")), py::to_str("visual"));
    make_folders(folder);
    nb::object actual_path = joined(folder, png_name(name, ""));
    nb::object encoded = self.attr("driver").attr("get_screenshot_as_base64")();
    nb::object png = py::import("base64").attr("b64decode")(encoded);
    // The decoded screenshot replaces any earlier capture of the same name.
    actual_path.attr("write_bytes")(png);

    nb::object manager = self.attr("manager");
    // Update mode: the capture becomes the baseline, replacing any existing one. None is returned
    // and no comparison runs.
    if (truthy(update_baseline)) {
        manager.attr("save_baseline")(name, actual_path, "overwrite"_a = true);
        return nb::none();
    }
    // No platform is passed, so the baseline lies directly under the baselines folder.
    nb::object baseline = manager.attr("baseline_path")(name);
    // First run for this name: the capture is saved as the baseline and None is returned, without
    // asserting anything.
    if (!truthy(baseline.attr("exists")())) {
        manager.attr("save_baseline")(name, actual_path);
        return nb::none();
    }
    // A diff image path is always passed here, so compare_screenshots takes its copying path and
    // writes <name>_diff.png next to the capture.
    nb::object result = this_module.attr("compare_screenshots")(actual_path, baseline, "threshold"_a = threshold,
                                                           "diff_output_path"_a = joined(folder, png_name(name, "_diff")));
    // Mismatch raises the module's VisualDifferenceError with the ratio to 4 decimals, for example
    // "diff=0.0123".
    if (!truthy(result.attr("match"))) {
        py::raise(this_module.attr("VisualDifferenceError")(
            py::to_str("Visual regression detected for snapshot {}: diff={:.4f}").format(name, result.attr("diff_ratio"))));
    }
    return result;
}

// Builds a new VisualTester on each call and returns whatever assert_snapshot returns, including
// None for a new or updated baseline.
nb::object assert_screenshot_match(nb::object driver, nb::object test_id, nb::object baselines_dir,
                                   nb::object artifacts_dir, nb::object, nb::object threshold,
                                   nb::object update_baselines) {
    // The platform is accepted and not used: the snapshot's baseline never lies in a platform folder.
    nb::object tester = this_module.attr("VisualTester")(driver, "baselines_dir"_a = baselines_dir,
                                                    "artifacts_dir"_a = artifacts_dir);
    return tester.attr("assert_snapshot")(test_id, "threshold"_a = threshold, "update_baseline"_a = update_baselines);
}

void add_screenshot_diff(nb::module_& m) {
    nb::dict options;
    options["frozen"] = true;
    options["slots"] = true;
    options["init"] = false;
    // `init=False` leaves construction to the `__init__` added below, which sets each field
    // through dataclass::init_field. `diff_image_path` defaults to None.
    nb::object cls = dataclass::make(m, "ScreenshotDiff", "Result of comparing two screenshots.",
                                     {{"match", "bool"},
                                      {"diff_ratio", "float"},
                                      {"diff_pixels", "int"},
                                      {"total_pixels", "int"},
                                      {"diff_image_path", "pathlib.Path | None", Py_None}},
                                     options);
    dataclass::method(cls, "__init__", [](nb::handle self, nb::handle match, nb::handle diff_ratio,
                                          nb::handle diff_pixels, nb::handle total_pixels, nb::handle diff_image_path) {
        dataclass::init_field(self, "match", match);
        dataclass::init_field(self, "diff_ratio", diff_ratio);
        dataclass::init_field(self, "diff_pixels", diff_pixels);
        dataclass::init_field(self, "total_pixels", total_pixels);
        dataclass::init_field(self, "diff_image_path", diff_image_path);
    }, "match"_p, "diff_ratio"_p, "diff_pixels"_p, "total_pixels"_p, "diff_image_path"_p = nb::none(),
       nb::sig("def __init__(self, match: bool, diff_ratio: float, diff_pixels: int, total_pixels: int, "
               "diff_image_path: pathlib.Path | None = None) -> None"));
}

}  // namespace

NB_MODULE(visual, m) {
    m.doc() = "Visual regression testing \u2014 screenshot comparison with baseline management.";
    // Imported when the module loads, so importing orvanta.visual fails if orvanta.errors cannot
    // provide the exception.
    m.attr("VisualDifferenceError") = py::import("orvanta.errors").attr("VisualDifferenceError");
    m.attr("logger") = py::import("logging").attr("getLogger")("orvanta.visual");

    add_screenshot_diff(m);

    m.def("_ensure_pillow", &ensure_pillow, nb::sig("def _ensure_pillow() -> types.ModuleType"));
    // `threshold` and `diff_output_path` are keyword-only; the threshold compares against the
    // fraction of differing pixels, not a count.
    m.def("compare_screenshots", &compare_screenshots, "actual_path"_p, "baseline_path"_p, nb::kw_only(),
          "threshold"_p = 0.01, "diff_output_path"_p = nb::none(),
          "Compare two screenshot images and return a diff result.",
          nb::sig("def compare_screenshots(actual_path: str | os.PathLike[str], "
                  "baseline_path: str | os.PathLike[str], *, threshold: float = 0.01, "
                  "diff_output_path: str | os.PathLike[str] | None = None) -> ScreenshotDiff"));

    nb::class_<BaselineManager>(m, "BaselineManager", nb::dynamic_attr(),
                                "Manage visual regression baselines on the filesystem.")
        .def("__init__", &construct_manager, "baselines_dir"_p,
             nb::sig("def __init__(self, baselines_dir: str | os.PathLike[str]) -> None"))
        .def("baseline_path", &baseline_path, "test_id"_p, nb::kw_only(), "platform"_p = nb::none(),
             "Return the expected filesystem path for a baseline image.",
             nb::sig("def baseline_path(self, test_id: str, *, platform: str | None = None) -> pathlib.Path"))
        .def("has_baseline", &has_baseline, "test_id"_p, nb::kw_only(), "platform"_p = nb::none(),
             "Check whether a baseline exists for the given test.",
             nb::sig("def has_baseline(self, test_id: str, *, platform: str | None = None) -> bool"))
        .def("save_baseline", &save_baseline, "test_id"_p, "screenshot_path"_p, nb::kw_only(),
             "platform"_p = nb::none(), "overwrite"_p = false, "Copy a screenshot to become the new baseline.",
             nb::sig("def save_baseline(self, test_id: str, screenshot_path: str | os.PathLike[str], *, "
                     "platform: str | None = None, overwrite: bool = False) -> pathlib.Path"));

    nb::class_<VisualTester>(m, "VisualTester", nb::dynamic_attr(), "Visual regression tester helper for Orvanta.")
        .def("__init__", &construct_tester, "driver"_p, "baselines_dir"_p = "baselines",
             "artifacts_dir"_p = "artifacts",
             nb::sig("def __init__(self, driver: typing.Any, baselines_dir: str | os.PathLike[str] = 'baselines', "
                     "artifacts_dir: str | os.PathLike[str] = 'artifacts') -> None"))
        .def("assert_snapshot", &assert_snapshot, "name"_p, nb::kw_only(), "threshold"_p = 0.01,
             "update_baseline"_p = false, "Capture screen and assert against baseline snapshot.",
             nb::sig("def assert_snapshot(self, name: str, *, threshold: float = 0.01, "
                     "update_baseline: bool = False) -> ScreenshotDiff | None"));

    m.def("assert_screenshot_match", &assert_screenshot_match, "driver"_p, "test_id"_p,
          "baselines_dir"_p = "baselines", "artifacts_dir"_p = "artifacts", nb::kw_only(), "platform"_p = nb::none(),
          "threshold"_p = 0.01, "update_baselines"_p = false,
          "Capture a screenshot, compare to baseline, and raise on mismatch.",
          nb::sig("def assert_screenshot_match(driver: typing.Any, test_id: str, "
                  "baselines_dir: str | os.PathLike[str] = 'baselines', "
                  "artifacts_dir: str | os.PathLike[str] = 'artifacts', *, platform: str | None = None, "
                  "threshold: float = 0.01, update_baselines: bool = False) "
                  "-> ScreenshotDiff | None"));
}
