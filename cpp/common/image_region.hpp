// An element's region measured on a screenshot file: Pillow opens the file as stored, the bounds are clamped to
// the image, and the samples of the region are summed natively (pixel_stats) with the GIL released.
#pragma once
#include <nanobind/nanobind.h>

#include <cstdint>

namespace orvanta::pixels {

namespace nb = nanobind;

struct RegionMeasure {
    bool empty = true;           // the clamped region has no pixel: nothing else is set
    int r = 0, g = 0, b = 0;     // channel means with the fraction dropped
    double variance = 0.0;       // population variance of every sample of the region, all channels
    double rel_cx = 0.0, rel_cy = 0.0;  // centre of the clamped region over the image's width and height
    int64_t width = 0, height = 0;      // the image's size
};

// Measures bounds (x1, y1, x2, y2, device pixels) on the image file at `path`, clamped as
// x1 = max(0, min(x1, w - 1)), y1 likewise, x2 = max(0, min(x2, w)), y2 likewise. Raises what Pillow and
// NumPy raise for a file they cannot read, and ValueError for an image of fewer than three 8-bit channels.
RegionMeasure measure_region(nb::handle path, nb::handle bounds);

}  // namespace orvanta::pixels
