// Statistics of a rectangular region of an 8-bit image held as rows x columns x channels,
// computed in one pass over the samples with exact integer sums.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvanta::pixels {

// A view of decoded 8-bit samples: element (row, column, channel) lies at
// data + row * row_stride + column * column_stride + channel * channel_stride (strides in bytes).
struct ImageView {
    const std::uint8_t* data = nullptr;
    std::size_t height = 0;
    std::size_t width = 0;
    std::size_t channels = 0;
    std::ptrdiff_t row_stride = 0;
    std::ptrdiff_t column_stride = 0;
    std::ptrdiff_t channel_stride = 1;
};

struct RegionStats {
    std::vector<double> channel_means;  // mean of each channel over all pixels of the region
    double variance = 0.0;              // population variance of every sample, all channels together
};

// Statistics of rows [y1, y2) and columns [x1, x2); the region must be non-empty and inside the image.
// The means equal sum / count correctly rounded (as NumPy's mean of 8-bit data); the variance is the
// exact rational value (n * sum(v^2) - sum(v)^2) / n^2 rounded to double.
RegionStats region_stats(const ImageView& image, std::size_t x1, std::size_t y1, std::size_t x2, std::size_t y2);

}  // namespace orvanta::pixels
