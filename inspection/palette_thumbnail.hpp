// The Illustrator palette thumbnail: hex digits in "%" comment lines holding a 256-colour RGB
// palette followed by run-length codes (0xFD count index) of palette indices.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/appkit/image.hpp"

// Two characters to one byte: each of "0"-"9", "A"-"F" and "a"-"f" gives its digit value, any other
// byte its own code; the result is first * 16 + second, modulo 256. Reads exactly chars[0], chars[1].
unsigned char DoubleHexCharsToUnsignedChar(const char* chars);

namespace yf {

// Decodes the data lines (a byte text: carriage return + "%" line breaks, "%" line starts) into an
// opaque width x height bitmap, top row first. Pixels the codes never reach stay black, as a fresh
// RGB bitmap without alpha is. None when width or height is not above 0, when the picture is larger
// than the platform's bitmap limit, or when the text is too short to hold the 256-colour palette.
std::optional<platform::Bitmap> decodePaletteThumbnail(std::string_view text, std::int32_t width,
                                                       std::int32_t height);

}  // namespace yf
