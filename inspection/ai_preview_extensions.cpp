/*
 * Turns previews embedded in design files into images, and each path returns null on any failure.
 * Base64 text is decoded and then read by its content. A file's resource fork is opened read-only
 * and searched for a 'PICT' resource, whose bytes become a one-representation image. An EPS file
 * is taken only when its first bytes sniff as PostScript or DOS EPS and a full-size bitmap can be
 * drawn from it. Palette thumbnail text is decoded straight into a bitmap. validOrNone is the
 * shared filter that drops images reporting themselves invalid.
 */
#include "inspection/ai_preview_extensions.hpp"

#include <algorithm>
#include <cmath>

#include "inspection/base64_extensions.hpp"
#include "inspection/palette_thumbnail.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/appkit/pict_image_rep.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/system/resource_fork.hpp"

namespace AIPreviewExtensions {

namespace {

std::shared_ptr<platform::Image> validOrNone(std::shared_ptr<platform::Image> image) {
    return image && image->isValid() ? image : nullptr;
}

// The Resource Manager's picture resources: the large preview first, then the small one.
constexpr platform::ResID kPreviewPictureIds[] = {256, 128};

}  // namespace

std::shared_ptr<platform::Image> imageWithBase64String(std::optional<std::string_view> text) {
    const platform::Data data = Base64Extensions::dataWithBase64String(text);
    // Empty decoded data ends here without asking the image decoder.
    if (data.empty()) return nullptr;
    return validOrNone(platform::Image::withData(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size())));
}

std::shared_ptr<platform::Image> imageWithResourceForkAtPath(const std::filesystem::path& path) {
    platform::FSRef ref;
    if (platform::FSPathMakeRef(path.c_str(), &ref, nullptr) != platform::noErr) return nullptr;
    const platform::ResFileRefNum refNum = platform::FSOpenResFile(ref, platform::fsRdPerm);
    // The open is judged by ResError, not by the returned reference number.
    if (platform::ResError() != platform::noErr) return nullptr;

    std::shared_ptr<platform::Image> image;
    platform::Handle picture;
    // The first ID found wins; when neither exists, picture keeps the failed result of the last
    // lookup.
    for (platform::ResID id : kPreviewPictureIds)
        if ((picture = platform::GetResource(platform::fourCharCode("PICT"), id))) break;
    if (picture) {
        // Exactly the handle's size in bytes is copied, before the file is closed.
        const std::string bytes = picture->substr(0, static_cast<std::size_t>(platform::GetHandleSize(picture)));
        auto rep = platform::PICTImageRep::withData(bytes);
        // A picture with a zero width or height gives no image.
        if (rep && rep->pixelsWide() > 0 && rep->pixelsHigh() > 0) {
            image = std::make_shared<platform::Image>(
                platform::Size{double(rep->pixelsWide()), double(rep->pixelsHigh())},
                std::vector<std::shared_ptr<platform::ImageRep>>{rep});
        }
    }
    // Reached on every path after a successful open, with or without a picture.
    platform::CloseResFile(refNum);
    return image;
}

std::shared_ptr<platform::Image> imageWithContentsOfEPSFile(const std::filesystem::path& path) {
    const auto head = platform::readFileHead(path, platform::kImageSniffWindow);
    const auto format = head ? platform::sniffImageFormat(*head) : std::nullopt;
    if (format != platform::ImageFormat::PostScript && format != platform::ImageFormat::DOSEPS) return nullptr;
    auto image = validOrNone(platform::Image::withContentsOfFile(path));
    if (!image) return nullptr;
    // The file counts as converted once gs has drawn it at its own size (as large as a bitmap may
    // be); that drawing is kept for the next one at this size.
    const platform::Size size = image->size();
    const double scale = platform::scaleWithinBitmapLimits(size.width, size.height);
    // Rounded and at least one pixel per side: 2000 x 1 at scale 0.25 becomes 500 x 1.
    const auto pixels = [scale](double v) { return std::max(1, static_cast<int>(std::lround(v * scale))); };
    if (scale <= 0 || !image->bitmapOfSize(pixels(size.width), pixels(size.height))) return nullptr;
    return image;
}

std::shared_ptr<platform::Image> imageWithThumbnailDataString(std::string_view text, std::int32_t width,
                                                              std::int32_t height, std::int32_t /*bpp*/) {
    // A text the palette decoder cannot read gives null; the bits-per-pixel argument plays no
    // part.
    auto bitmap = yf::decodePaletteThumbnail(text, width, height);
    if (!bitmap) return nullptr;
    return platform::Image::withBitmap(std::move(*bitmap));
}

}  // namespace AIPreviewExtensions
