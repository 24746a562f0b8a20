/*
 * Opens an image file with Pillow, clamps the caller's bounds to its size and measures that
 * region: the image becomes a NumPy array, image_view checks that it holds 8-bit samples with
 * three or more channels and records its shape and strides, and region_stats reads the samples
 * with the GIL released. The image is closed on every path, including errors raised by the bounds
 * or the cast.
 */
#include "common/image_region.hpp"

#include <nanobind/ndarray.h>

#include <algorithm>
#include <string>

#include "common/binding.hpp"
#include "common/gil.hpp"
#include "common/pixel_stats.hpp"
#include "common/pytext.hpp"

namespace orvanta::pixels {

namespace {

// The decoded samples of an image as a rows x columns x channels view of 8-bit values. `array` is the
// NumPy array of the image (it owns the buffer the view points into).
ImageView image_view(nb::handle array) {
    using Samples = nb::ndarray<const uint8_t, nb::ndim<3>, nb::device::cpu>;
    Samples samples;
    // With conversion off, the cast only accepts an array that already has the wanted type and
    // three dimensions, so a 2-D grayscale array or another dtype raises this ValueError.
    if (!nb::try_cast(array, samples, false)) {
        py::raise(PyExc_ValueError, "expected 8-bit samples with three or more channels, got an array of shape " +
                          py::str(array.attr("shape")) + " and type " + py::str(array.attr("dtype")));
    }
    if (samples.shape(2) < 3) {
        py::raise(PyExc_ValueError, "expected three or more channels, got " + std::to_string(samples.shape(2)));
    }
    ImageView view;
    view.data = samples.data();
    view.height = samples.shape(0);
    view.width = samples.shape(1);
    view.channels = samples.shape(2);
    view.row_stride = samples.stride(0);
    view.column_stride = samples.stride(1);
    view.channel_stride = samples.stride(2);
    return view;
}

// max(low, min(value, high)) of a bounds value, which may be a Python int of any size.
int64_t clamp(nb::handle value, int64_t low, int64_t high) {
    PyObject* index = PyNumber_Index(value.ptr());
    if (!index) throw nb::python_error();
    int overflow = 0;
    long long number = PyLong_AsLongLongAndOverflow(index, &overflow);
    Py_DECREF(index);
    if (number == -1 && PyErr_Occurred()) throw nb::python_error();
    // A Python int beyond long long clamps to the end it overflows toward, e.g. x1 = 10**30 on a
    // 100-wide image gives 99.
    if (overflow) return std::max(low, overflow > 0 ? high : low);
    // The outer max keeps the result at or above low even when high is below it: a zero-width
    // image gives high = -1 for x1, and x1 becomes 0.
    return std::max(low, std::min<int64_t>(number, high));
}

}  // namespace

RegionMeasure measure_region(nb::handle path, nb::handle bounds) {
    nb::module_ image_module = py::import("PIL.Image");
    nb::module_ numpy = py::import("numpy");
    nb::object image = image_module.attr("open")(path);
    return binding::try_finally(
        [&] {
            RegionMeasure result;
            nb::tuple size = nb::borrow<nb::tuple>(image.attr("size"));
            int64_t w = nb::cast<int64_t>(size[0]), h = nb::cast<int64_t>(size[1]);
            py::check_unpack(nb::len(bounds), 4);
            int64_t x1 = clamp(bounds[0], 0, w - 1);
            int64_t y1 = clamp(bounds[1], 0, h - 1);
            int64_t x2 = clamp(bounds[2], 0, w);
            int64_t y2 = clamp(bounds[3], 0, h);
            // When the clamped region has no pixel, the still-empty result is returned before any
            // array is built, e.g. when x1 = x2 = 5.
            if (!(x2 > x1 && y2 > y1)) return result;

            nb::object array = numpy.attr("asarray")(image);
            ImageView view = image_view(array);
            // `array` keeps the samples alive; other threads may run meanwhile.
            RegionStats stats = gil::released([&] {
                return region_stats(view, static_cast<size_t>(x1), static_cast<size_t>(y1), static_cast<size_t>(x2),
                                    static_cast<size_t>(y2));
            });
            result.empty = false;
            // Truncated, not rounded: a mean of 127.9 gives 127.
            result.r = static_cast<int>(stats.channel_means[0]);
            result.g = static_cast<int>(stats.channel_means[1]);
            result.b = static_cast<int>(stats.channel_means[2]);
            result.variance = stats.variance;
            // The centre of x1 = 10, x2 = 30 on a 100-wide image is 20 / 100 = 0.2.
            result.rel_cx = static_cast<double>(x1 + x2) / 2.0 / static_cast<double>(w);
            result.rel_cy = static_cast<double>(y1 + y2) / 2.0 / static_cast<double>(h);
            result.width = w;
            result.height = h;
            return result;
        },
        [&] { image.attr("close")(); });
}

}  // namespace orvanta::pixels
