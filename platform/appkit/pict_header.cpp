#include "platform/appkit/pict_header.hpp"

namespace platform::pict {

Rect readRect(ByteReader& r) {
    Rect x;
    x.top = r.i16be();
    x.left = r.i16be();
    x.bottom = r.i16be();
    x.right = r.i16be();
    return x;
}

namespace {

constexpr std::size_t kFileHeaderSize = 512;

std::optional<Header> readHeaderAt(std::string_view bytes, std::size_t offset) {
    try {
        ByteReader r(bytes);
        r.seek(offset);
        r.u16be();  // picture size: only the low 16 bits of a modern picture's size, not useful
        Header h;
        h.offset = offset;
        h.frame = readRect(r);
        std::uint8_t a = r.u8(), b = r.u8();
        if (a == 0x11 && b == 0x01) {
            h.version = 1;
        } else if (a == 0x00 && b == 0x11 && r.u16be() == 0x02FF) {
            h.version = 2;
        } else {
            return std::nullopt;
        }
        if (h.frame.empty()) return std::nullopt;
        h.coordinates = h.frame;
        if (h.version == 2 && r.remaining() >= 26 && r.u16be() == 0x0C00) {
            std::int16_t headerVersion = r.i16be();
            if (headerVersion == -2) {
                r.skip(2 + 8);  // reserved, native resolution
                Rect src = readRect(r);
                if (!src.empty()) h.coordinates = src;
            }
        }
        return h;
    } catch (const ReadError&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<Header> readHeader(std::string_view bytes) {
    // A file's 512-byte header is application data of any content, so the picture is looked for
    // after it first; resources and clipboard data start with the picture itself.
    if (auto h = readHeaderAt(bytes, kFileHeaderSize)) return h;
    return readHeaderAt(bytes, 0);
}

}  // namespace platform::pict
