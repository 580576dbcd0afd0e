// The Illustrator palette thumbnail: hex digits in "%" comment lines holding a 256-colour RGB
// palette followed by run-length codes (0xFD count index) of palette indices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/appkit/bitmap.hpp"

// Two characters to one byte: each of "0"-"9", "A"-"F" and "a"-"f" gives its digit value, any other
// byte its own code; the result is first * 16 + second, modulo 256. Reads exactly chars[0], chars[1].
unsigned char DoubleHexCharsToUnsignedChar(const char* chars);

namespace yf {

// The block as a document holds it:
//   %AI7_Thumbnail: W H BPP <line end> %%BeginData: N Hex Bytes <line end> %<hex> <line end> %<hex>
//   ... <line end> %%EndData
// Lines end in CR (saved on a Mac), CR LF (saved on Windows) or LF; any of the three may occur.
struct PaletteThumbnailBlock {
    std::int32_t width = 0, height = 0, bitsPerPixel = 0;
    std::string data;  // the data lines, from the first "%" up to the line end before "%%End"
};

// The first "%AI7_Thumbnail:" block of a document's bytes, read with the platform text scanner's
// rules (blanks and line ends skipped before each piece, markers compared without regard to case).
// "Hex Bytes" must end its line; the data runs to the first line end followed by "%%End", or to the
// end of the text when there is none. None when a piece is missing.
std::optional<PaletteThumbnailBlock> findPaletteThumbnailBlock(std::string_view bytes);

// Decodes the data lines (a byte text: "%" line starts, any line ends) into an opaque width x height
// bitmap, top row first. Pixels the codes never reach stay black, as a fresh RGB bitmap without
// alpha is. None when width or height is not above 0, when the text is too short to hold the
// 256-colour palette, when its codes could not fill width x height pixels even with the longest
// runs (checked before anything is allocated), or when the picture is larger than the platform's
// bitmap limit.
std::optional<platform::Bitmap> decodePaletteThumbnail(std::string_view text, std::int32_t width,
                                                       std::int32_t height);

}  // namespace yf
