#include "inspection/ai_preview_extensions.hpp"

#include "inspection/palette_thumbnail.hpp"

namespace AIPreviewExtensions {

std::shared_ptr<platform::Image> imageWithThumbnailDataString(std::string_view text, std::int32_t width,
                                                              std::int32_t height, std::int32_t /*bpp*/) {
    auto bitmap = yf::decodePaletteThumbnail(text, width, height);
    if (!bitmap) return nullptr;
    return platform::Image::withBitmap(std::move(*bitmap));
}

}  // namespace AIPreviewExtensions
