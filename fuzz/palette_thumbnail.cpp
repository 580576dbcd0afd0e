// The Illustrator palette thumbnail, from a document's text to pixels: the block is cut out of the
// bytes the way the page image builder does it and then decoded.
#include <cstdint>
#include <string>

#include "inspection/ai_preview_extensions.hpp"
#include "platform/appkit/image.hpp"
#include "platform/foundation/scanner.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setMaxBitmapPixels(4 * 1024 * 1024);  // room for real thumbnails, not for memory blow-ups
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Scanner s = platform::Scanner::bytes(std::string(reinterpret_cast<const char*>(data), size));
    std::int32_t width = 0, height = 0, bpp = 0;
    std::string text;
    if (s.scanUpToString("%AI7_Thumbnail:") && s.scanString("%AI7_Thumbnail:") && s.scanInt(&width) &&
        s.scanInt(&height) && s.scanInt(&bpp) && s.scanUpToString("Hex Bytes") && s.scanString("Hex Bytes\r") &&
        s.scanUpToString("\r%%End", &text)) {
        if (auto image = AIPreviewExtensions::imageWithThumbnailDataString(text, width, height, bpp)) (void)image->bitmap();
    }
    return 0;
}
