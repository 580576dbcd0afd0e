// The encoders behind image destinations, one file each. Every encoder takes a bitmap (Cairo's
// premultiplied ARGB32) and gives the file bytes, or none when the format cannot hold the image
// (too large for its header fields) or the codec fails. None of them throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/appkit/bitmap.hpp"

namespace platform::imageio {

using RGBA = RGBA8;

// The pixel laid over opaque white: formats without an alpha channel show transparent areas as
// the white of a page rather than black.
inline RGBA overWhite(std::uint32_t argb) {
    const std::uint32_t inverse = 255 - (argb >> 24);
    return {static_cast<std::uint8_t>(((argb >> 16) & 0xFF) + inverse),
            static_cast<std::uint8_t>(((argb >> 8) & 0xFF) + inverse),
            static_cast<std::uint8_t>((argb & 0xFF) + inverse), 255};
}

// quality: 0.0 to 1.0, already clamped.
std::optional<std::string> encodeJPEG(const Bitmap& bitmap, float quality);
std::optional<std::string> encodeGIF(const Bitmap& bitmap);
std::optional<std::string> encodeBMP(const Bitmap& bitmap);
std::optional<std::string> encodeJPEG2000(const Bitmap& bitmap, float quality);

}  // namespace platform::imageio
