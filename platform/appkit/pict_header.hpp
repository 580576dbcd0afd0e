// The header of a QuickDraw picture, apart from the decoder (pict_image_rep.hpp): recognising a
// PICT needs only the header, and the programs that sniff formats must not carry the decoder and
// the drawing behind it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/foundation/byte_reader.hpp"

namespace platform::pict {

struct Rect {
    int top = 0, left = 0, bottom = 0, right = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return width() <= 0 || height() <= 0; }
};

// Reads top, left, bottom, right (big-endian 16-bit); throws ReadError when the bytes end.
Rect readRect(ByteReader& r);

// The picture header: size word, frame, then the version opcode (and, in version 2, usually the
// header opcode whose native-resolution source rectangle says how opcode coordinates map to the
// 72-dpi frame).
struct Header {
    int version = 0;
    std::size_t offset = 0;
    Rect frame;
    Rect coordinates;  // the rectangle opcode coordinates are given in
};

// None when the bytes hold no picture header or its frame is empty.
std::optional<Header> readHeader(std::string_view bytes);

}  // namespace platform::pict
