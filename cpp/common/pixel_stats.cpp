#include "common/pixel_stats.hpp"

#include <stdexcept>

namespace orvanta::pixels {

RegionStats region_stats(const ImageView& image, std::size_t x1, std::size_t y1, std::size_t x2, std::size_t y2) {
    if (x2 <= x1 || y2 <= y1 || x2 > image.width || y2 > image.height || image.channels == 0) {
        throw std::invalid_argument("region_stats: empty region or region outside the image");
    }
    const std::size_t channels = image.channels;
    // Per channel sums fit in 64 bits for any image that fits in memory (255 * 2^56 pixels); the sum of
    // squares likewise (65025 per sample).
    std::vector<std::uint64_t> sums(channels, 0);
    std::uint64_t square_sum = 0;
    for (std::size_t y = y1; y < y2; ++y) {
        const std::uint8_t* row = image.data + static_cast<std::ptrdiff_t>(y) * image.row_stride;
        for (std::size_t x = x1; x < x2; ++x) {
            const std::uint8_t* pixel = row + static_cast<std::ptrdiff_t>(x) * image.column_stride;
            for (std::size_t c = 0; c < channels; ++c) {
                const std::uint64_t v = pixel[static_cast<std::ptrdiff_t>(c) * image.channel_stride];
                sums[c] += v;
                square_sum += v * v;
            }
        }
    }
    const std::uint64_t pixel_count = static_cast<std::uint64_t>(x2 - x1) * (y2 - y1);
    const std::uint64_t sample_count = pixel_count * channels;

    RegionStats stats;
    stats.channel_means.reserve(channels);
    unsigned __int128 total = 0;
    for (std::size_t c = 0; c < channels; ++c) {
        stats.channel_means.push_back(static_cast<double>(sums[c]) / static_cast<double>(pixel_count));
        total += sums[c];
    }
    // n * sum(v^2) - (sum v)^2 is an exact non-negative integer; one rounding step at the end.
    const unsigned __int128 n = sample_count;
    const unsigned __int128 numerator = n * square_sum - total * total;
    const long double n_ld = static_cast<long double>(sample_count);
    stats.variance = static_cast<double>(static_cast<long double>(numerator) / (n_ld * n_ld));
    return stats;
}

}  // namespace orvanta::pixels
