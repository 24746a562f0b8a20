/*
 * Counts pixels whose red, green or blue bytes differ between two buffers holding the same number
 * of pixels, at 3 or 4 bytes a pixel, and renders an RGB diff image. The counters first compare
 * 32-pixel blocks with one memcmp. They inspect pixels one by one only inside blocks that differ,
 * then check the remaining tail pixels individually. render_diff marks differing pixels pure red
 * and paints the rest with the grey average of the actual pixel.
 */
#include "pixel_diff.hpp"

#include <cstring>

namespace orvanta::visual {

namespace {

constexpr std::size_t block_pixels = 32;  // 96 bytes: equal blocks, the common case, are skipped with one memcmp

bool differs(const std::uint8_t* a, const std::uint8_t* b) { return a[0] != b[0] || a[1] != b[1] || a[2] != b[2]; }

// Pixels whose R, G or B differ, `Stride` bytes a pixel (3: RGB; 4: RGBA or RGBX, the fourth byte ignored).
template <std::size_t Stride>
std::size_t count_differing_strided(const std::uint8_t* actual, const std::uint8_t* baseline, std::size_t pixels) {
    std::size_t count = 0;
    std::size_t pixel = 0;
    for (; pixel + block_pixels <= pixels; pixel += block_pixels) {
        const std::uint8_t* a = actual + Stride * pixel;
        const std::uint8_t* b = baseline + Stride * pixel;
        // With Stride 4 the memcmp also sees each fourth byte, so a block differing only there
        // goes to the per-pixel check, which counts nothing for it.
        if (std::memcmp(a, b, Stride * block_pixels) == 0) continue;
        for (std::size_t i = 0; i < block_pixels; ++i) count += differs(a + Stride * i, b + Stride * i);
    }
    for (; pixel < pixels; ++pixel) count += differs(actual + Stride * pixel, baseline + Stride * pixel);
    return count;
}

}  // namespace

std::size_t count_differing(const std::uint8_t* actual, const std::uint8_t* baseline, std::size_t pixels) {
    return count_differing_strided<3>(actual, baseline, pixels);
}

std::size_t count_differing_rgbx(const std::uint8_t* actual, const std::uint8_t* baseline, std::size_t pixels) {
    return count_differing_strided<4>(actual, baseline, pixels);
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
            // Integer average, truncated; for example, (200, 100, 50) gives 350 / 3 = 116.
            const auto grey = static_cast<std::uint8_t>((unsigned{a[0]} + a[1] + a[2]) / 3);
            o[0] = o[1] = o[2] = grey;
        }
    }
}

}  // namespace orvanta::visual
