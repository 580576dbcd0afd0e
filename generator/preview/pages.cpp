#include "generator/preview/pages.hpp"

#include <cstdio>

namespace {

std::string sizeLine(const char* name, std::size_t index, double value) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s[%zu] = %0.f;\r\t\t\t", name, index, value);
    return buf;
}

// A bitmap page counts in pixels: the page script lays pictures out by their pixels.
platform::Size scriptSize(const platform::Image& image) {
    if (const auto& reps = image.representations(); !reps.empty()) {
        if (const auto* bitmap = dynamic_cast<const platform::BitmapImageRep*>(reps.front().get());
            bitmap && bitmap->pixelsWide() > 0 && bitmap->pixelsHigh() > 0)
            return {double(bitmap->pixelsWide()), double(bitmap->pixelsHigh())};
    }
    return image.size();
}

}  // namespace

std::string YFPreviewAttachmentName(const YFPreviewState& s, std::size_t pageIndex) {
    return "Preview_" + s.uniqueKey + "_" + std::to_string(pageIndex) + ".tiff";
}

void YFAttachPageImages(YFPreviewState& s) {
    s.pageSizeLines.reserve(72 * s.pageImages.size() + 80);
    // One page is drawn and encoded at a time, so only the encoded pages stay in memory, never
    // their pixels.
    for (std::size_t i = 0; i < s.pageImages.size(); ++i) {
        const platform::Image& image = *s.pageImages[i];
        const platform::Size size = scriptSize(image);
        s.pageSizeLines += sizeLine("previewImageWidths", i, size.width);
        s.pageSizeLines += sizeLine("previewImageHeights", i, size.height);
        const auto tiff = platform::TIFFRepresentationUsingCompression(image, platform::TIFFCompression::LZW);
        if (!tiff) continue;
        s.attach(YFPreviewAttachmentName(s, i), "image/tiff", *tiff);
        if (i == 0) {
            s.firstPageWidth = static_cast<float>(image.size().width);
            s.firstPageHeight = static_cast<float>(image.size().height);
        }
    }
}
