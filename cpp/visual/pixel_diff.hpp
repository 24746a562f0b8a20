// Pixel comparison of two 8-bit RGB images held as packed rows (3 bytes a pixel, as Pillow's tobytes gives).
#pragma once
#include <cstddef>
#include <cstdint>

namespace orvanta::visual {

// Number of the first `pixels` positions at which the two RGB triples differ (exact on all three channels).
std::size_t count_differing(const std::uint8_t* actual, const std::uint8_t* baseline, std::size_t pixels);

// The same for images held as 4 bytes a pixel (R, G, B, then alpha or padding, as Pillow keeps RGB and RGBA
// images): the fourth byte is not compared.
std::size_t count_differing_rgbx(const std::uint8_t* actual, const std::uint8_t* baseline, std::size_t pixels);

// The diff image of the first `pixels` positions into `out` (3 * pixels bytes): pure red where the triples
// differ, else grey (g, g, g) with g = (r + g + b) / 3 of the actual pixel, rounded down.
void render_diff(const std::uint8_t* actual, const std::uint8_t* baseline, std::size_t pixels, std::uint8_t* out);

}  // namespace orvanta::visual
