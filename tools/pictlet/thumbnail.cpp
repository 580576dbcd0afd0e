/*
 * Implements Thumbnail::save: it asks Quick Look for the source file's thumbnail within the
 * requested bounds, then writes that image through an image destination of the given type, with
 * the quality passed as the lossy-compression property.
 */
#include "thumbnail.hpp"

#include <cassert>

#include "platform/imageio/image_destination.hpp"
#include "platform/quicklook/thumbnail_image.hpp"

Thumbnail::Thumbnail(const std::string& filename) : filename_(filename) { assert(filename.size() > 0); }

bool Thumbnail::save(const std::string& destination, const std::string& type, std::uint32_t width,
                     std::uint32_t height, float quality) const {
    using namespace platform;
    const Dictionary properties{{std::string(kCGImageDestinationLossyCompressionQuality), Value(quality)}};
    const Size maximumSize{static_cast<double>(width), static_cast<double>(height)};
    const CGImageRef image = QLThumbnailImageCreate(URL::fileURL(filename_), maximumSize, nullptr);
    // Returning here, before any destination exists, leaves the destination path untouched.
    if (!image) return false;
    // The count of 1 matches the single image added below.
    const CGImageDestinationRef output = CGImageDestinationCreateWithURL(URL::fileURL(destination), type, 1);
    if (!output) return false;
    CGImageDestinationAddImage(*output, image, &properties);
    return CGImageDestinationFinalize(*output);
}
