#include "pixel_diff.hpp"

#include <cstring>

namespace orvanta::visual {

namespace {

constexpr std::size_t block_pixels = 32;  // 96 bytes: equal blocks, the common case, are skipped with one memcmp

bool differs(const std::uint8_t* a, const std::uint8_t* b) { return a[0] != b[0] || a[1] != b[1] || a[2] != b[2]; }

}  // namespace

std::size_t count_differing(const std::uint8_t* actual, const std::uint8_t* baseline, std::size_t pixels) {
    std::size_t count = 0;
    std::size_t pixel = 0;
    for (; pixel + block_pixels <= pixels; pixel += block_pixels) {
        const std::uint8_t* a = actual + 3 * pixel;
        const std::uint8_t* b = baseline + 3 * pixel;
        if (std::memcmp(a, b, 3 * block_pixels) == 0) continue;
        for (std::size_t i = 0; i < block_pixels; ++i) count += differs(a + 3 * i, b + 3 * i);
    }
    for (; pixel < pixels; ++pixel) count += differs(actual + 3 * pixel, baseline + 3 * pixel);
    return count;
}

std::size_t count_differing_rgbx(const std::uint8_t* actual, const std::uint8_t* baseline, std::size_t pixels) {
    std::size_t count = 0;
    std::size_t pixel = 0;
    auto differs_rgb = [](const std::uint8_t* a, const std::uint8_t* b) {
        return a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
    };
    for (; pixel + block_pixels <= pixels; pixel += block_pixels) {
        const std::uint8_t* a = actual + 4 * pixel;
        const std::uint8_t* b = baseline + 4 * pixel;
        if (std::memcmp(a, b, 4 * block_pixels) == 0) continue;
        for (std::size_t i = 0; i < block_pixels; ++i) count += differs_rgb(a + 4 * i, b + 4 * i);
    }
    for (; pixel < pixels; ++pixel) count += differs_rgb(actual + 4 * pixel, baseline + 4 * pixel);
    return count;
}

void render_diff(const std::uint8_t* actual, const std::uint8_t* baseline, std::size_t pixels, std::uint8_t* out) {
    for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
        const std::uint8_t* a = actual + 3 * pixel;
        std::uint8_t* o = out + 3 * pixel;
        if (differs(a, baseline + 3 * pixel)) {
            o[0] = 255;
            o[1] = 0;
            o[2] = 0;
        } else {
            const auto grey = static_cast<std::uint8_t>((unsigned{a[0]} + a[1] + a[2]) / 3);
            o[0] = o[1] = o[2] = grey;
        }
    }
}

}  // namespace orvanta::visual
