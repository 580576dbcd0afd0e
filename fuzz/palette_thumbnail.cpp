// The Illustrator palette thumbnail, from a document's text to pixels: the block is cut out of the
// bytes as the page image builder finds it and then decoded.
#include <cstdint>
#include <string>

#include "inspection/ai_preview_extensions.hpp"
#include "inspection/palette_thumbnail.hpp"
#include "platform/appkit/image.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setMaxBitmapPixels(4 * 1024 * 1024);  // room for real thumbnails, not for memory blow-ups
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto block = yf::findPaletteThumbnailBlock(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!block) return 0;
    if (auto image = AIPreviewExtensions::imageWithThumbnailDataString(block->data, block->width, block->height,
                                                                       block->bitsPerPixel))
        (void)image->bitmap();
    return 0;
}
