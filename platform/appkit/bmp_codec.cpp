// Windows and OS/2 bitmaps, a small codec of our own. Reading takes the forms that writers produce
// today (1, 4 and 8-bit palettes, 16, 24 and 32-bit direct colour, plain or with bit-field masks,
// rows bottom-up or top-down); run-length compressed BMPs are refused. Writing gives 32 bits a
// pixel with an alpha mask (a BITMAPV4HEADER with BI_BITFIELDS), rows bottom to top, so that the
// alpha channel survives and every common reader opens the file.
#include <bit>
#include <limits>

#include "platform/appkit/image_formats.hpp"

namespace platform {

namespace {

// Bounds-checked little-endian reads at fixed offsets: every read checks before it touches a byte.
struct LE {
    // The whole file; every offset counts from its first byte, the "BM" signature.
    std::string_view b;
    // Written as n <= size - off after off <= size, so off + n is never computed and cannot wrap.
    bool has(std::size_t off, std::size_t n) const { return off <= b.size() && n <= b.size() - off; }
    std::uint32_t u16(std::size_t off) const {
        return std::uint32_t(std::uint8_t(b[off])) | std::uint32_t(std::uint8_t(b[off + 1])) << 8;
    }
    // Two u16 reads, low half first: bytes 01 02 03 04 give 0x04030201. Neither read checks bounds
    // itself, so has(off, 4) must hold first.
    std::uint32_t u32(std::size_t off) const { return u16(off) | u16(off + 2) << 16; }
};

// A channel taken through a bit-field mask and widened to 8 bits.
struct Mask {
    // shift is the position of the mask's lowest set bit and bits the count of set bits from there
    // up. A zero mask makes the channel read as 0.
    std::uint32_t mask = 0;
    int shift = 0, bits = 0;
    explicit Mask(std::uint32_t m = 0) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        bits = std::popcount(m >> shift);
    }
    // A field of 8 bits or more keeps its top 8; a narrower one is scaled with rounding. With mask
    // 0x7C00, a field value of 31 gives 255 and 16 gives (16*255+15)/31 = 132.
    std::uint8_t operator()(std::uint32_t v) const {
        if (!mask) return 0;
        std::uint32_t x = (v & mask) >> shift;
        if (bits >= 8) return std::uint8_t(x >> (bits - 8));
        std::uint32_t max = (1u << bits) - 1;
        return std::uint8_t((x * 255 + max / 2) / max);
    }
};

// The sides are int64 so that negating any signed 32-bit height fits. paletteEntrySize is 4 for
// Windows headers and 3 for OS/2 ones.
struct Header {
    std::int64_t width = 0, height = 0;
    bool topDown = false;
    unsigned bpp = 0, compression = 0;
    std::size_t paletteOffset = 0, paletteEntrySize = 4, paletteCount = 0;
    std::uint32_t dataOffset = 0;
    Mask r, g, b, a;
};

// BMP compression codes: BI_RGB, BI_BITFIELDS and BI_ALPHABITFIELDS.
constexpr unsigned kRGB = 0, kBitFields = 3, kAlphaBitFields = 6;

std::optional<Header> readHeader(const LE& in) {
    // The 14-byte file header and the 4-byte DIB header size must be present before anything else
    // is read.
    if (!in.has(0, 18) || in.b.substr(0, 2) != "BM") return std::nullopt;
    Header h;
    // Offset of the first pixel row from the start of the file.
    h.dataOffset = in.u32(10);
    std::uint32_t dib = in.u32(14);
    if (dib == 12) {  // OS/2 core header: 16-bit sizes, 3-byte palette entries
        if (!in.has(14, 12)) return std::nullopt;
        // Unsigned 16-bit fields, so an OS/2 bitmap is never top-down. Its palette count stays 0
        // until it is defaulted below.
        h.width = in.u16(18);
        h.height = in.u16(20);
        h.bpp = in.u16(24);
        h.paletteEntrySize = 3;
    } else if (dib >= 40 && dib <= 124) {
        if (!in.has(14, dib)) return std::nullopt;
        // Signed 32-bit; a negative height marks rows stored top-down.
        h.width = std::int32_t(in.u32(18));
        h.height = std::int32_t(in.u32(22));
        h.bpp = in.u16(28);
        h.compression = in.u32(30);
        // The colours-used count, where 0 means the full palette for the depth (settled below).
        h.paletteCount = in.u32(46);
        if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
            // Masks sit inside V2+ headers, or right after a 40-byte header.
            std::size_t off = 14 + 40;
            if (!in.has(off, 16)) return std::nullopt;
            h.r = Mask(in.u32(off)), h.g = Mask(in.u32(off + 4)), h.b = Mask(in.u32(off + 8));
            // The alpha mask is used with BI_ALPHABITFIELDS or with a header of 56 bytes or more.
            // Otherwise a stays empty and every pixel is opaque.
            if (h.compression == kAlphaBitFields || dib >= 56) h.a = Mask(in.u32(off + 12));
        } else if (h.compression != kRGB) {
            // Any other compression, run-length coding included, is refused.
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    h.paletteOffset = 14 + dib;
    // After a 40-byte header the masks sit before the palette: three of 4 bytes for BI_BITFIELDS
    // and four for BI_ALPHABITFIELDS, so the palette starts 12 or 16 bytes later.
    if (h.compression == kBitFields && dib == 40) h.paletteOffset += 12;
    if (h.compression == kAlphaBitFields && dib == 40) h.paletteOffset += 16;
    if (h.height < 0) {
        h.topDown = true;
        h.height = -h.height;
    }
    // For palette depths the count is clamped to 2^bpp; at 8 bpp a stated count of 0 or 300 both
    // become 256.
    if (h.bpp <= 8 && (h.bpp == 1 || h.bpp == 4 || h.bpp == 8)) {
        if (h.paletteCount == 0 || h.paletteCount > (1u << h.bpp)) h.paletteCount = 1u << h.bpp;
    } else if (h.bpp != 16 && h.bpp != 24 && h.bpp != 32) {
        return std::nullopt;
    }
    // Plain 16-bit is 5-5-5 with the top bit unused. Plain 24 and 32-bit take blue, green and red
    // from the low byte up, and no alpha mask is set, so a 32-bit pixel's top byte is ignored.
    if (h.compression == kRGB && h.bpp == 16) h.r = Mask(0x7C00), h.g = Mask(0x03E0), h.b = Mask(0x001F);
    if (h.compression == kRGB && h.bpp >= 24) h.r = Mask(0xFF0000), h.g = Mask(0xFF00), h.b = Mask(0xFF);
    return h;
}

}  // namespace

std::optional<Bitmap> decodeBMP(std::string_view bytes) {
    LE in{bytes};
    auto h = readHeader(in);
    // The claimed size is checked against the limits before anything is allocated.
    if (!h || !bitmapSizeAllowed(h->width, h->height)) return std::nullopt;
    // Each row is padded to a multiple of 4 bytes: width 3 at 24 bpp gives (72+31)/32*4 = 12
    // bytes, 9 of pixels and 3 of padding.
    std::size_t rowBytes = ((std::size_t(h->width) * h->bpp + 31) / 32) * 4;
    // Every row must be present, so a truncated file is refused before any pixel is decoded.
    if (!in.has(h->dataOffset, rowBytes * std::size_t(h->height))) return std::nullopt;
    std::vector<std::uint32_t> palette;
    if (h->bpp <= 8) {
        if (!in.has(h->paletteOffset, h->paletteCount * h->paletteEntrySize)) return std::nullopt;
        for (std::size_t i = 0; i < h->paletteCount; ++i) {
            std::size_t o = h->paletteOffset + i * h->paletteEntrySize;
            // Palette entries are stored blue, green, red, so bytes 2, 1 and 0 give red, green and
            // blue, always opaque.
            palette.push_back(premultiply({std::uint8_t(bytes[o + 2]), std::uint8_t(bytes[o + 1]), std::uint8_t(bytes[o]), 255}));
        }
    }
    auto out = Bitmap::make(int(h->width), int(h->height));
    if (!out) return std::nullopt;
    for (int row = 0; row < out->height; ++row) {
        // Rows are stored bottom-up unless the height was negative, so the file's first row
        // becomes the bitmap's last.
        int y = h->topDown ? row : out->height - 1 - row;
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data()) + h->dataOffset + rowBytes * std::size_t(row);
        for (int x = 0; x < out->width; ++x) {
            std::uint32_t& dst = out->at(x, y);
            if (h->bpp <= 8) {
                std::size_t bit = std::size_t(x) * h->bpp;
                // Indices are packed from the high bit. At 4 bpp, x = 3 gives bit 12, byte 1 and a
                // shift of 8-4-4 = 0, which is the low nibble.
                unsigned index = (p[bit / 8] >> (8 - h->bpp - bit % 8)) & ((1u << h->bpp) - 1);
                // An index past the palette becomes opaque black; this can happen when the stated
                // count was smaller than the depth allows.
                dst = index < palette.size() ? palette[index] : 0xFF000000u;
                continue;
            }
            std::uint32_t v = 0;
            const std::uint8_t* px = p + std::size_t(x) * (h->bpp / 8);
            // A direct-colour pixel is assembled little-endian from its 2, 3 or 4 bytes before the
            // masks are applied.
            for (unsigned i = 0; i < h->bpp / 8; ++i) v |= std::uint32_t(px[i]) << (8 * i);
            std::uint8_t alpha = h->a.mask ? h->a(v) : 255;
            dst = premultiply({h->r(v), h->g(v), h->b(v), alpha});
        }
    }
    return out;
}

// Reads only the header size field and the two sides. Depth, compression and palette are not
// checked, so a size from here does not mean decodeBMP will succeed.
std::optional<PixelSize> probeBMP(std::string_view b) {
    if (b.size() < 26) return std::nullopt;
    auto u16le = [&](std::size_t o) { return int(std::uint8_t(b[o])) | int(std::uint8_t(b[o + 1])) << 8; };
    if (u16le(14) == 12) return PixelSize{u16le(18), u16le(20)};
    auto i32 = [&](std::size_t o) { return std::int32_t(std::uint32_t(u16le(o)) | std::uint32_t(u16le(o + 2)) << 16); };
    std::int64_t h = i32(22);
    // Top-down bitmaps have negative heights; the int64 keeps the negation of the smallest int32
    // in range.
    if (h < 0) h = -h;
    if (i32(18) <= 0 || h > kMaxBitmapSide || i32(18) > kMaxBitmapSide) return std::nullopt;
    return PixelSize{int(i32(18)), int(h)};
}

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 108;  // BITMAPV4HEADER
constexpr std::uint32_t kSRGBSpace = 0x73524742;  // 'sRGB'

void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

// Least significant byte first, as every BMP field is little-endian.
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

// Writes a 14-byte file header and a 108-byte V4 info header, then every pixel as unpremultiplied
// blue, green, red and alpha bytes, bottom row first.
std::optional<std::string> encodeBMP(const Bitmap& bitmap) {
    if (bitmap.width <= 0 || bitmap.height <= 0) return std::nullopt;
    const std::uint64_t pixelBytes = std::uint64_t(bitmap.width) * std::uint64_t(bitmap.height) * 4;
    // 122 bytes of headers come before the pixel data; for example, a 2 x 2 bitmap gives a
    // 138-byte file.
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
    // With the masks below, each little-endian 32-bit pixel reads as ARGB, which matches the byte
    // order written per pixel.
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

    // Bottom row first, to match the positive height in the header.
    for (int y = bitmap.height - 1; y >= 0; --y) {
        const std::uint32_t* row = bitmap.pixels.data() + std::size_t(y) * bitmap.width;
        for (int x = 0; x < bitmap.width; ++x) {
            // The file stores straight components, so premultiplied pixels are converted back; a
            // fully transparent pixel comes out as four zero bytes.
            const RGBA8 p = unpremultiply(row[x]);
            out += static_cast<char>(p.b);
            out += static_cast<char>(p.g);
            out += static_cast<char>(p.r);
            out += static_cast<char>(p.a);
        }
    }
    return out;
}

}  // namespace platform
