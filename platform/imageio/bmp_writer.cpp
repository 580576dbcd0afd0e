// BMP: 32 bits a pixel with an alpha mask (a BITMAPV4HEADER with BI_BITFIELDS), rows bottom to
// top, so that the alpha channel survives and every common reader opens the file.
#include <limits>

#include "platform/imageio/writers.hpp"

namespace platform::imageio {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 108;  // BITMAPV4HEADER
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kSRGBSpace = 0x73524742;  // 'sRGB'

void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::optional<std::string> encodeBMP(const Bitmap& bitmap) {
    if (bitmap.width <= 0 || bitmap.height <= 0) return std::nullopt;
    const std::uint64_t pixelBytes = std::uint64_t(bitmap.width) * std::uint64_t(bitmap.height) * 4;
    const std::uint64_t offset = kFileHeaderSize + kInfoHeaderSize;
    // The file size field is 32 bits wide.
    if (pixelBytes > std::numeric_limits<std::uint32_t>::max() - offset) return std::nullopt;

    std::string out;
    out.reserve(static_cast<std::size_t>(offset + pixelBytes));
    out += "BM";
    put32(out, static_cast<std::uint32_t>(offset + pixelBytes));
    put32(out, 0);  // reserved
    put32(out, static_cast<std::uint32_t>(offset));
    put32(out, kInfoHeaderSize);
    put32(out, static_cast<std::uint32_t>(bitmap.width));
    put32(out, static_cast<std::uint32_t>(bitmap.height));  // positive: bottom-up rows
    put16(out, 1);                                          // planes
    put16(out, 32);                                         // bits a pixel
    put32(out, kBitFields);
    put32(out, static_cast<std::uint32_t>(pixelBytes));
    put32(out, 2835);  // 72 dpi in pixels a metre
    put32(out, 2835);
    put32(out, 0);  // colours used
    put32(out, 0);  // important colours
    put32(out, 0x00FF0000);  // red mask
    put32(out, 0x0000FF00);  // green
    put32(out, 0x000000FF);  // blue
    put32(out, 0xFF000000);  // alpha
    put32(out, kSRGBSpace);
    out.append(36 + 12, '\0');  // endpoints and gamma, unused for sRGB

    for (int y = bitmap.height - 1; y >= 0; --y) {
        const std::uint32_t* row = bitmap.pixels.data() + std::size_t(y) * bitmap.width;
        for (int x = 0; x < bitmap.width; ++x) {
            const RGBA p = unpremultiply(row[x]);
            out += static_cast<char>(p.b);
            out += static_cast<char>(p.g);
            out += static_cast<char>(p.r);
            out += static_cast<char>(p.a);
        }
    }
    return out;
}

}  // namespace platform::imageio
