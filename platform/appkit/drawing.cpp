/*
 * Records filled rectangles and draws them with Cairo at whatever pixel size is asked for.
 * fillRect converts each colour to device RGB once and stores the plain components. render then
 * replays every stored fill in order onto a fresh bitmap, scaling points to pixels. A sheet can
 * therefore be rendered at many sizes without recording it again.
 */
#include "platform/appkit/drawing.hpp"

#include <cmath>

#include "platform/appkit/cairo_support.hpp"

namespace platform {

void FilledRectsImageRep::fillRect(double x, double y, double width, double height, const Color& color) {
    // The colour is resolved when it is recorded, not when the sheet is rendered, so a later
    // change of appearance does not alter fills already made.
    auto rgb = color.colorUsingColorSpace(Color::Space::DeviceRGB);
    if (!rgb) return;
    // A NaN or infinite coordinate would poison Cairo's path, so such a fill is dropped whole.
    for (double v : {x, y, width, height})
        if (!std::isfinite(v)) return;
    fills_.push_back({x, y, width, height, rgb->redComponent(), rgb->greenComponent(), rgb->blueComponent(),
                      rgb->alphaComponent()});
}

std::optional<Bitmap> FilledRectsImageRep::render(int pixelsWide, int pixelsHigh) const {
    // The negated comparisons also reject NaN sizes, which would otherwise give NaN scale factors
    // below.
    if (!(size_.width > 0) || !(size_.height > 0) || !std::isfinite(size_.width) || !std::isfinite(size_.height))
        return std::nullopt;
    auto bitmap = Bitmap::make(pixelsWide, pixelsHigh);
    if (!bitmap) return std::nullopt;
    cairo::Surface surface = cairo::surfaceOver(*bitmap);
    cairo::Context cr(cairo_create(surface.get()));
    // Cairo's space is already flipped (y down), as the recorded rectangles are.
    cairo_scale(cr.get(), pixelsWide / size_.width, pixelsHigh / size_.height);
    for (const Fill& f : fills_) {
        cairo_set_source_rgba(cr.get(), f.r, f.g, f.b, f.a);
        cairo_rectangle(cr.get(), f.x, f.y, f.width, f.height);
        cairo_fill(cr.get());
    }
    // The context is released before the flush, so all of its drawing has reached the bitmap's
    // memory before that memory is returned.
    cr.reset();
    cairo_surface_flush(surface.get());
    return bitmap;
}

}  // namespace platform
