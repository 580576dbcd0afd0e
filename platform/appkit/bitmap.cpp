#include "platform/appkit/bitmap.hpp"

#include <algorithm>
#include <atomic>

#include "platform/appkit/cairo_support.hpp"

namespace platform {

namespace {
std::atomic<std::uint64_t> gMaxBitmapPixels{kDefaultMaxBitmapPixels};
}

std::uint64_t maxBitmapPixels() { return gMaxBitmapPixels.load(std::memory_order_relaxed); }
void setMaxBitmapPixels(std::uint64_t pixels) { gMaxBitmapPixels.store(pixels, std::memory_order_relaxed); }

bool bitmapSizeAllowed(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return false;
    return std::uint64_t(width) * std::uint64_t(height) <= maxBitmapPixels();
}

std::optional<Bitmap> Bitmap::make(int width, int height) {
    if (!bitmapSizeAllowed(width, height)) return std::nullopt;
    Bitmap b;
    b.width = width;
    b.height = height;
    b.pixels.assign(std::size_t(width) * std::size_t(height), 0u);
    return b;
}

bool Bitmap::isOpaque() const {
    return std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p >> 24) == 0xFF; });
}

std::optional<Bitmap> scaleBitmap(const Bitmap& source, int pixelsWide, int pixelsHigh) {
    auto out = Bitmap::make(pixelsWide, pixelsHigh);
    if (!out || source.width <= 0 || source.height <= 0) return std::nullopt;
    if (pixelsWide == source.width && pixelsHigh == source.height) return source;
    auto dst = cairo::surfaceOver(*out);
    auto src = cairo::surfaceOver(source);
    cairo::Context cr(cairo_create(dst.get()));
    cairo_scale(cr.get(), double(pixelsWide) / source.width, double(pixelsHigh) / source.height);
    cairo_set_source_surface(cr.get(), src.get(), 0, 0);
    // PAD keeps the edges from fading into transparency when the filter reaches past them.
    cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
    cr.reset();
    cairo_surface_flush(dst.get());
    return out;
}

}  // namespace platform
