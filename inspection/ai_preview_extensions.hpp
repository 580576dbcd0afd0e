// Images made from what design documents carry inside themselves: Base64 image text, the picture in
// a file's resource fork, an EPS file drawn by gs, and the Illustrator palette thumbnail.
// Every operation gives none when there is no image it can read; none of them throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/appkit/image.hpp"

namespace AIPreviewExtensions {

// Base64 text decoded and read by content (any format the platform decodes).
std::shared_ptr<platform::Image> imageWithBase64String(std::optional<std::string_view> text);

// 'PICT' resource 256 of the file's resource fork, else 'PICT' 128; sized in points as the
// picture is in pixels.
std::shared_ptr<platform::Image> imageWithResourceForkAtPath(const std::filesystem::path& path);

// The EPS (or PostScript) file as an image of its bounding box, drawn by gs at whatever size it is
// drawn. None when the file is no PostScript or gs cannot draw it at the image's own size.
std::shared_ptr<platform::Image> imageWithContentsOfEPSFile(const std::filesystem::path& path);

// The palette thumbnail's data lines (a byte text) as a width x height RGB image. The bits per
// pixel are accepted and not used: the data is always read in the palette form.
std::shared_ptr<platform::Image> imageWithThumbnailDataString(std::string_view text, std::int32_t width,
                                                              std::int32_t height, std::int32_t bpp);

}  // namespace AIPreviewExtensions
