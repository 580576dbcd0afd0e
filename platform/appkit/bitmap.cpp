#include "platform/appkit/bitmap.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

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

double scaleWithinBitmapLimits(double width, double height) {
    if (!(std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0)) return 0;
    const double pixels = double(maxBitmapPixels());
    double scale = std::min({1.0, kMaxBitmapSide / width, kMaxBitmapSide / height, std::sqrt(pixels / width / height)});
    auto fits = [&](double s) {
        return bitmapSizeAllowed(std::max<std::int64_t>(1, std::llround(width * s)),
                                 std::max<std::int64_t>(1, std::llround(height * s)));
    };
    // Rounding may take the scaled size a pixel past a limit: step back a pixel at a time.
    const double pixelStep = 1.0 / std::max(width, height);
    for (int i = 0; i < 4 && scale > 0 && !fits(scale); ++i) scale = std::max(0.0, scale - pixelStep);
    return fits(scale) ? scale : 0;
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
