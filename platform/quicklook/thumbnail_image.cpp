#include "platform/quicklook/thumbnail_image.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/appkit/bitmap_drawing.hpp"
#include "platform/quicklook/service_client.hpp"

namespace platform {

namespace {

// The largest whole-pixel side that fits a maximum side, or 0 when it is below one pixel or not a
// number.
int fittingSide(double maximum) {
    if (!(maximum >= 1.0)) return 0;
    return static_cast<int>(std::min(maximum, 1e9));
}

// A picture that fits already is handed back as it came, without a copy.
std::optional<Bitmap> scaledToFit(Bitmap source, int maxWidth, int maxHeight) {
    const double scale = std::min({1.0, double(maxWidth) / source.width, double(maxHeight) / source.height});
    if (scale >= 1.0) return source;
    const int width = std::clamp(static_cast<int>(std::lround(source.width * scale)), 1, maxWidth);
    const int height = std::clamp(static_cast<int>(std::lround(source.height * scale)), 1, maxHeight);
    std::optional<Bitmap> out = Bitmap::make(width, height);
    if (!out ||
        !paintBitmapScaled(*out, source, 0, 0, std::min(double(width) / source.width, double(height) / source.height)))
        return std::nullopt;
    return out;
}

// The icon-style picture: on a transparent square, the picture (never enlarged) in a white frame
// with a thin outline, over a soft shadow that falls a little below it.
std::optional<Bitmap> iconPicture(const Bitmap& source, int maxSide) {
    // A square much larger than the picture and its frame would only hold transparent pixels.
    const int natural = static_cast<int>(std::ceil(std::max(source.width, source.height) * 1.25)) + 4;
    const int side = std::min(maxSide, natural);
    const double margin = side / 16.0;  // room for the shadow
    const double border = std::max(1.0, side / 64.0);
    const double room = side - 2 * margin - 2 * border;
    if (room < 1) return Bitmap::make(side, side);  // too small for a frame: a clear square
    const double scale = std::min({1.0, room / source.width, room / source.height});
    const double pictureWidth = source.width * scale, pictureHeight = source.height * scale;
    const double frameWidth = pictureWidth + 2 * border, frameHeight = pictureHeight + 2 * border;
    const double frameX = (side - frameWidth) / 2, frameY = (side - frameHeight) / 2;

    std::optional<Bitmap> out = Bitmap::make(side, side);
    if (!out) return std::nullopt;
    // Shadow: rings of faint black that widen and fade, shifted down by a third of the margin.
    const int rings = std::max(1, static_cast<int>(margin * 2 / 3));
    for (int i = rings; i >= 1; --i) {
        const double grow = margin * 2 / 3 * i / rings;
        if (!fillBitmapRectangle(*out, frameX - grow, frameY - grow + margin / 3, frameWidth + 2 * grow,
                                 frameHeight + 2 * grow, {0, 0, 0, 0.35 / rings}))
            return std::nullopt;
    }
    const bool drawn =
        fillBitmapRectangle(*out, frameX, frameY, frameWidth, frameHeight, {1, 1, 1, 1}) &&
        paintBitmapScaled(*out, source, frameX + border, frameY + border, scale) &&
        strokeBitmapRectangle(*out, frameX + 0.5, frameY + 0.5, frameWidth - 1, frameHeight - 1, 1.0, {0, 0, 0, 0.25});
    if (!drawn) return std::nullopt;
    return out;
}

}  // namespace

CGImageRef QLThumbnailImageCreate(const URL& url, Size maxThumbnailSize, const Dictionary* options) {
    if (!url.isFileURL()) return nullptr;
    const int maxWidth = fittingSide(maxThumbnailSize.width);
    const int maxHeight = fittingSide(maxThumbnailSize.height);
    if (maxWidth == 0 || maxHeight == 0) return nullptr;
    const Dictionary requestOptions = options ? *options : Dictionary{};
    const Value* iconMode = requestOptions.get(kQLThumbnailOptionIconModeKey);

    // The request's one deadline covers what is done here with its answer too.
    const RequestClock::time_point deadline = requestDeadline();
    const auto inTime = [&] { return RequestClock::now() < deadline; };
    std::optional<ThumbnailResult> answer =
        runThumbnailRequest(url.path(), maxThumbnailSize, requestOptions, {}, deadline);
    if (!answer || !inTime()) return nullptr;
    Bitmap& picture = answer->picture;

    std::optional<Bitmap> result = iconMode && iconMode->boolValue()
                                       ? iconPicture(picture, std::min(maxWidth, maxHeight))
                                       : scaledToFit(std::move(picture), maxWidth, maxHeight);
    if (!result || !inTime()) return nullptr;
    return CGImageCreateWithBitmap(std::move(*result));
}

}  // namespace platform
