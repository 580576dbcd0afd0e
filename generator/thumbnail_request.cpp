#include <optional>
#include <string_view>

#include "generator/page_image_builder.hpp"
#include "generator/plugin_frame.hpp"
#include "generator/settings.hpp"
#include "platform/appkit/bitmap.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "inspection/document_types.hpp"
#include "inspection/xmp_reader.hpp"

using namespace platform;

// The first page image the builder finds, with the user's background colour behind it, handed to
// the service as TIFF. A document without any usable picture simply gets no thumbnail; the status
// is always no-error.
OSStatus YFGenerateThumbnailForURL(void*, QLThumbnailRequestRef thumbnail, CFURLRef url, CFStringRef contentTypeUTI,
                                   CFDictionaryRef options, CGSize maxSize) {
    std::optional<std::string_view> type;
    if (contentTypeUTI) type = contentTypeUTI;
    if (!YFShouldProcessUTI(type)) return noErr;
    if (!url) return noErr;

    // The settings are read here and again by the page image builder: one read of the file serves
    // both.
    PreferencesReadScope preferences;
    const Dictionary settings = YFUserDefaults();

    // Interchange files are read without metadata: their packet says nothing the picture needs.
    std::optional<Dictionary> info;
    if (YFutiIsIllustrator(type) || YFutiIsInDesign(type) || YFutiIsEPS(type)) {
        if (auto reader = BKXMPReader::sharedReader()) info = reader->infoAtPath(url->path());
    }

    const std::uint64_t threshold =
        YFFileSizeThresholdInBytes(settings, preferEmbeddedPreviewForThumbnailFileSizeThreshold);
    auto image = YFImageFromInfo(*url, type, options, info ? &*info : nullptr, threshold, false, maxSize.width,
                                 maxSize.height);
    if (!image) return noErr;
    // A huge or negative maximum size asks for the largest picture there can be: the one the bitmap
    // limits allow, drawn afresh at that size.
    const Size size = image->size();
    const double scale = scaleWithinBitmapLimits(size.width, size.height);
    if (scale > 0 && scale < 1) image->setSize({size.width * scale, size.height * scale});

    if (auto tiff = TIFFRepresentation(*image)) QLThumbnailRequestSetImageWithData(thumbnail, *tiff, nullptr);
    return noErr;
}
