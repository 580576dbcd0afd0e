/*
 * Keeps the process-wide pixel cap in a relaxed atomic that every size check reads. On top of it
 * sit a scale that fits a picture inside the limits, zero-filled bitmaps and an opacity test.
 */
#include "platform/appkit/bitmap.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace platform {

namespace {
std::atomic<std::uint64_t> gMaxBitmapPixels{kDefaultMaxBitmapPixels};
}

std::uint64_t maxBitmapPixels() { return gMaxBitmapPixels.load(std::memory_order_relaxed); }
void setMaxBitmapPixels(std::uint64_t pixels) { gMaxBitmapPixels.store(pixels, std::memory_order_relaxed); }

bool bitmapSizeAllowed(std::int64_t width, std::int64_t height) {
    return bitmapSizeWithin(width, height, maxBitmapPixels());
}

double scaleWithinBitmapLimits(double width, double height) {
    if (!(std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0)) return 0;
    const double pixels = double(maxBitmapPixels());
    // Starts from the tightest bound. For example, 40000 x 100 points gives min(1, 32767/40000 ≈
    // 0.819, 327.67, sqrt(64Mi/4M) ≈ 4.1) = 0.819, so the wide side lands near 32767.
    double scale = std::min({1.0, kMaxBitmapSide / width, kMaxBitmapSide / height, std::sqrt(pixels / width / height)});
    auto fits = [&](double s) {
        return bitmapSizeAllowed(std::max<std::int64_t>(1, std::llround(width * s)),
                                 std::max<std::int64_t>(1, std::llround(height * s)));
    };
    // Rounding may take the scaled size a pixel past a limit: step back a pixel at a time.
    const double pixelStep = 1.0 / std::max(width, height);
    for (int i = 0; i < 4 && scale > 0 && !fits(scale); ++i) scale = std::max(0.0, scale - pixelStep);
    // After at most four pixel steps the scale is checked once more, and 0 comes back when it
    // still does not fit.
    return fits(scale) ? scale : 0;
}

std::optional<Bitmap> Bitmap::make(int width, int height) {
    if (!bitmapSizeAllowed(width, height)) return std::nullopt;
    Bitmap b;
    b.width = width;
    b.height = height;
    // Zero is transparent black in premultiplied ARGB.
    b.pixels.assign(std::size_t(width) * std::size_t(height), 0u);
    return b;
}

bool Bitmap::isOpaque() const {
    return std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p >> 24) == 0xFF; });
}

}  // namespace platform
