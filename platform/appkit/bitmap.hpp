// Pixels in memory, the one limit on how many a decoded picture may have, and the pixel
// arithmetic every codec and drawing path shares. Nothing here throws on bad input: factories
// answer none.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// The one limit on decoded pictures. Every decoder checks a claimed size against it before
// allocating, so a header that claims a huge picture costs nothing. Cairo cannot address sides
// beyond 32767 pixels; the pixel cap keeps one bitmap at 256 MB. Tests and fuzzers may lower the
// pixel cap (process-wide; not meant to change while images are being made on other threads).
inline constexpr int kMaxBitmapSide = 32767;
inline constexpr std::uint64_t kDefaultMaxBitmapPixels = 64ull * 1024 * 1024;
std::uint64_t maxBitmapPixels();
void setMaxBitmapPixels(std::uint64_t pixels);
// True when width x height pixels may be allocated (both sides above 0 and within the limits).
bool bitmapSizeAllowed(std::int64_t width, std::int64_t height);
// The same check against a given pixel cap: for the codec modules, which hold no limit of their
// own and are handed the caller's.
inline bool bitmapSizeWithin(std::int64_t width, std::int64_t height, std::uint64_t maxPixels) {
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return false;
    return std::uint64_t(width) * std::uint64_t(height) <= maxPixels;
}
// The largest scale, at most 1, at which a picture of width x height points, drawn one pixel per
// point (rounded), stays within the limits; 0 when the size is not positive and finite. A picture
// asked for at a size too large to allocate is drawn at this scale instead: the largest the limits
// allow.
double scaleWithinBitmapLimits(double width, double height);

// Rows top to bottom, 4 bytes a pixel in Cairo's ARGB32 order (native-endian 32-bit words,
// premultiplied alpha), stride = 4 * width.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    static std::optional<Bitmap> make(int width, int height);  // transparent; none when too large
    int stride() const { return width * 4; }
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    std::uint32_t& at(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    bool isOpaque() const;
};

// Straight (unpremultiplied) colour components of one pixel, and back.
struct RGBA8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const RGBA8&, const RGBA8&) = default;
};
// Inline: codecs call them once a pixel. Opaque pixels, the common case, need no arithmetic.
inline std::uint32_t premultiply(RGBA8 c) {
    if (c.a == 0xFF) return 0xFF000000u | (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b;
    auto mul = [a = unsigned(c.a)](unsigned v) {
        unsigned t = v * a + 0x80;  // exact rounding of v * a / 255
        return (t + (t >> 8)) >> 8;
    };
    return (std::uint32_t(c.a) << 24) | (mul(c.r) << 16) | (mul(c.g) << 8) | mul(c.b);
}
inline RGBA8 unpremultiply(std::uint32_t argb) {
    const unsigned a = argb >> 24;
    const auto r = std::uint8_t(argb >> 16), g = std::uint8_t(argb >> 8), b = std::uint8_t(argb);
    if (a == 0xFF) return {r, g, b, 0xFF};
    if (a == 0) return {};
    auto un = [a](unsigned v) { return std::uint8_t(std::min(255u, (v * 255 + a / 2) / a)); };
    return {un(r), un(g), un(b), std::uint8_t(a)};
}

}  // namespace platform
