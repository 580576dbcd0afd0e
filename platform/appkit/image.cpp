/*
 * Images and their representations drawn through Cairo. Each representation renders a bitmap at a
 * requested pixel size, and a bitmap representation does this by scaling its pixels. Drawing into
 * a context first measures how many device pixels the target rectangle covers. It then picks the
 * best representation for that size, renders it at that size, and paints it clipped to the
 * rectangle. Bitmap export and TIFF encoding go through the same representation choice at the
 * image's own size.
 */
#include "platform/appkit/image.hpp"

#include <algorithm>
#include <cmath>

#include "platform/appkit/bitmap_drawing.hpp"
#include "platform/appkit/cairo_support.hpp"
#include "platform/appkit/image_formats.hpp"

namespace platform {

// The stored bitmap is scaled to the requested size with every call.
std::optional<Bitmap> BitmapImageRep::render(int pixelsWide, int pixelsHigh) const {
    return scaleBitmap(bitmap_, pixelsWide, pixelsHigh);
}

namespace {

// The device pixels a user-space rectangle of the context covers, for rendering bitmaps sharp.
std::pair<int, int> devicePixels(cairo_t* cr, double width, double height) {
    // The rectangle's width and height vectors are mapped separately, and hypot measures them, so
    // rotation and skew still give lengths. For example, at scale 2 a width of 10 covers 20
    // pixels.
    double dx = width, dy = 0, ex = 0, ey = height;
    cairo_user_to_device_distance(cr, &dx, &dy);
    cairo_user_to_device_distance(cr, &ex, &ey);
    // Rounded and clamped to between 1 and kMaxBitmapSide, so a tiny or huge rectangle still gives
    // a size that can be rendered.
    auto px = [](double v) { return int(std::clamp(std::round(v), 1.0, double(kMaxBitmapSide))); };
    return {px(std::hypot(dx, dy)), px(std::hypot(ex, ey))};
}

void paintBitmap(cairo_t* cr, const Bitmap& bitmap, double x, double y, double width, double height) {
    auto surface = cairo::surfaceOver(bitmap);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, height);
    // The clip keeps the padded extension below from painting outside the rectangle.
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, width / bitmap.width, height / bitmap.height);
    cairo_set_source_surface(cr, surface.get(), 0, 0);
    // Padding repeats the edge pixels, so filtering does not blend the edges with transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace

// Rendering at the device size means the bitmap is painted at about 1:1, not resampled a second
// time.
void ImageRep::draw(GraphicsContext& context, double x, double y, double width, double height) const {
    if (!(width > 0 && height > 0)) return;
    cairo_t* cr = context.cairo;
    auto [pw, ph] = devicePixels(cr, width, height);
    auto bitmap = render(pw, ph);
    if (bitmap) paintBitmap(cr, *bitmap, x, y, width, height);
}

std::shared_ptr<Image> Image::withBitmap(Bitmap bitmap) {
    // A bitmap with no pixels gives no image. The image's size in points equals the bitmap's pixel
    // size.
    if (bitmap.width <= 0 || bitmap.height <= 0) return nullptr;
    Size size{double(bitmap.width), double(bitmap.height)};
    return std::make_shared<Image>(size, std::vector<std::shared_ptr<ImageRep>>{
                                             std::make_shared<BitmapImageRep>(std::move(bitmap))});
}

bool Image::isValid() const {
    auto drawable = [](double v) { return std::isfinite(v) && v > 0; };
    return !reps_.empty() && drawable(size_.width) && drawable(size_.height);
}

// A representation with a width of 0 is returned at once. Otherwise the smallest one covering the
// request is chosen, or the largest one when none covers it. For example, with 16, 32 and 64
// available, a request for 24 picks 32, and a request for 128 picks 64.
const ImageRep* Image::bestRepresentation(int pixelsWide, int pixelsHigh) const {
    const ImageRep* best = nullptr;
    std::int64_t bestArea = 0;
    auto covers = [&](const ImageRep* r) { return r->pixelsWide() >= pixelsWide && r->pixelsHigh() >= pixelsHigh; };
    for (const auto& rep : reps_) {
        if (rep->pixelsWide() == 0) return rep.get();  // drawn from vectors: sharp at any size
        std::int64_t area = std::int64_t(rep->pixelsWide()) * rep->pixelsHigh();
        bool better = !best || (covers(rep.get()) ? !covers(best) || area < bestArea : !covers(best) && area > bestArea);
        if (better) {
            best = rep.get();
            bestArea = area;
        }
    }
    return best;
}

std::optional<Bitmap> Image::bitmapOfSize(int pixelsWide, int pixelsHigh) const {
    // Sizes are checked first, so no representation is asked for a bitmap it could not allocate.
    if (!bitmapSizeAllowed(pixelsWide, pixelsHigh)) return std::nullopt;
    const ImageRep* rep = bestRepresentation(pixelsWide, pixelsHigh);
    if (!rep) return std::nullopt;
    return rep->render(pixelsWide, pixelsHigh);
}

void Image::draw(GraphicsContext& context, double x, double y, double width, double height) const {
    if (!(width > 0 && height > 0)) return;
    auto [pw, ph] = devicePixels(context.cairo, width, height);
    if (const ImageRep* rep = bestRepresentation(pw, ph)) rep->draw(context, x, y, width, height);
}

std::optional<Bitmap> Image::bitmap() const {
    if (!isValid()) return std::nullopt;
    // The point size is rounded to whole pixels, never below 1. For example, 0.4 by 10.6 points
    // becomes 1 by 11 pixels.
    auto px = [](double v) { return std::max(1.0, std::round(v)); };
    double w = px(size_.width), h = px(size_.height);
    // Sizes over the bitmap limit give no bitmap rather than being clamped.
    if (w > kMaxBitmapSide || h > kMaxBitmapSide) return std::nullopt;
    return bitmapOfSize(int(w), int(h));
}

std::optional<std::string> TIFFRepresentation(const Image& image) {
    // Plain TIFF is written without compression.
    return TIFFRepresentationUsingCompression(image, TIFFCompression::None);
}

std::optional<std::string> TIFFRepresentationUsingCompression(const Image& image, TIFFCompression compression) {
    auto bitmap = image.bitmap();
    if (!bitmap) return std::nullopt;
    return encodeTIFF(*bitmap, compression);
}

}  // namespace platform
