/*
 * Draws on Bitmaps by handing borrowed views of their pixels to the drawing module's function
 * table, which is looked up once per process. Each entry point checks that the module loaded and
 * that every bitmap involved is drawable before calling in. The module then writes into the
 * target's pixels in place.
 */
#include "platform/appkit/bitmap_drawing.hpp"

#include "platform/appkit/drawing_module.hpp"
#include "platform/foundation/platform_module.hpp"

namespace platform {

namespace {

const YFDrawingModule* drawingModule() {
    // A function-local static, so the lookup runs once even with several threads. Its result, a
    // null one included, is kept for the life of the process.
    static const YFDrawingModule* const module =
        platformModuleTable<YFDrawingModule>(kYFDrawingModuleName, kYFDrawingModuleSymbol, kYFDrawingModuleABIVersion);
    return module;
}

YFPixels pixelsOf(const Bitmap& bitmap) {
    // The module writes only to a target; a source is read.
    return {const_cast<std::uint32_t*>(bitmap.pixels.data()), bitmap.width, bitmap.height};
}

bool drawable(const Bitmap& bitmap) {
    // Also rejects a bitmap whose pixel vector does not match its sides, so the module is never
    // handed a buffer shorter than width x height.
    return bitmap.width > 0 && bitmap.height > 0 &&
           bitmap.pixels.size() == std::size_t(bitmap.width) * std::size_t(bitmap.height);
}

}  // namespace

std::optional<Bitmap> scaleBitmap(const Bitmap& source, int pixelsWide, int pixelsHigh) {
    auto out = Bitmap::make(pixelsWide, pixelsHigh);
    if (!out || !drawable(source)) return std::nullopt;
    // The output is made before this test, so even a same-size request must fit the limits. In
    // that case a copy of source comes back without loading the module.
    if (pixelsWide == source.width && pixelsHigh == source.height) return source;
    const YFDrawingModule* m = drawingModule();
    // The module fills out's pixels in place; a failed load or a failed draw gives none.
    if (!m || !m->scale(pixelsOf(source), pixelsOf(*out))) return std::nullopt;
    return out;
}

bool paintBitmapScaled(Bitmap& target, const Bitmap& source, double x, double y, double scale) {
    const YFDrawingModule* m = drawingModule();
    return m && drawable(target) && drawable(source) && m->paintScaled(pixelsOf(target), pixelsOf(source), x, y, scale);
}

bool fillBitmapRectangle(Bitmap& target, double x, double y, double width, double height, DrawingColor color) {
    const YFDrawingModule* m = drawingModule();
    return m && drawable(target) &&
           m->fillRectangle(pixelsOf(target), {x, y, width, height}, {color.red, color.green, color.blue, color.alpha});
}

bool strokeBitmapRectangle(Bitmap& target, double x, double y, double width, double height, double lineWidth,
                           DrawingColor color) {
    const YFDrawingModule* m = drawingModule();
    return m && drawable(target) &&
           m->strokeRectangle(pixelsOf(target), {x, y, width, height}, lineWidth,
                              {color.red, color.green, color.blue, color.alpha});
}

}  // namespace platform
