#include "platform/appkit/image_formats.hpp"

#include <array>

#include "platform/appkit/pict_image_rep.hpp"
#include "platform/foundation/byte_reader.hpp"

namespace platform {

std::optional<std::pair<int, int>> tiffDimensions(std::string_view bytes);  // tiff_codec.cpp

namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Exact signatures at offset 0, tried in order. Strong signatures come first; PostScript's "%!"
// is short but no other format here starts with it.
struct Signature {
    std::string_view magic;
    ImageFormat format;
};
constexpr std::array kSignatures{
    Signature{{"\x89PNG\r\n\x1a\n", 8}, ImageFormat::PNG},
    Signature{{"\xff\xd8\xff", 3}, ImageFormat::JPEG},
    Signature{{"II*\0", 4}, ImageFormat::TIFF},
    Signature{{"MM\0*", 4}, ImageFormat::TIFF},
    Signature{{"GIF87a", 6}, ImageFormat::GIF},
    Signature{{"GIF89a", 6}, ImageFormat::GIF},
    Signature{{"\0\0\0\x0cjP  \r\n\x87\n", 12}, ImageFormat::JPEG2000},
    Signature{{"\xff\x4f\xff\x51", 4}, ImageFormat::JPEG2000},
    Signature{{"\xc5\xd0\xd3\xc6", 4}, ImageFormat::DOSEPS},
    Signature{{"%PDF-", 5}, ImageFormat::PDF},
    Signature{{"%!", 2}, ImageFormat::PostScript},
};

bool looksLikeBMP(std::string_view b) {
    if (!startsWith(b, "BM") || b.size() < 18) return false;
    auto dib = std::uint32_t(std::uint8_t(b[14])) | std::uint32_t(std::uint8_t(b[15])) << 8 |
               std::uint32_t(std::uint8_t(b[16])) << 16 | std::uint32_t(std::uint8_t(b[17])) << 24;
    return dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124;
}

std::optional<std::pair<int, int>> jpegDimensions(std::string_view bytes) {
    try {
        ByteReader r(bytes);
        r.seek(2);
        for (;;) {
            if (r.u8() != 0xFF) return std::nullopt;
            std::uint8_t marker = r.u8();
            while (marker == 0xFF) marker = r.u8();  // fill bytes
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
            if (marker == 0xD9 || marker == 0xDA) return std::nullopt;            // no frame header before data
            std::uint16_t length = r.u16be();
            if (length < 2) return std::nullopt;
            bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (sof) {
                r.u8();  // precision
                int h = r.u16be();
                int w = r.u16be();
                return std::pair{w, h};
            }
            r.skip(length - 2u);
        }
    } catch (const ReadError&) {
        return std::nullopt;
    }
}

std::optional<std::pair<int, int>> headerDimensions(ImageFormat format, std::string_view b) {
    auto u32be = [&](std::size_t o) {
        return int(std::uint32_t(std::uint8_t(b[o])) << 24 | std::uint32_t(std::uint8_t(b[o + 1])) << 16 |
                   std::uint32_t(std::uint8_t(b[o + 2])) << 8 | std::uint8_t(b[o + 3]));
    };
    auto u16le = [&](std::size_t o) { return int(std::uint8_t(b[o])) | int(std::uint8_t(b[o + 1])) << 8; };
    switch (format) {
    case ImageFormat::PNG:
        if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
        return std::pair{u32be(16), u32be(20)};
    case ImageFormat::GIF:
        if (b.size() < 10) return std::nullopt;
        return std::pair{u16le(6), u16le(8)};
    case ImageFormat::BMP: {
        if (b.size() < 26) return std::nullopt;
        if (u16le(14) == 12) return std::pair{u16le(18), u16le(20)};
        auto i32 = [&](std::size_t o) { return std::int32_t(std::uint32_t(u16le(o)) | std::uint32_t(u16le(o + 2)) << 16); };
        std::int64_t h = i32(22);
        if (h < 0) h = -h;
        if (i32(18) <= 0 || h > kMaxBitmapSide || i32(18) > kMaxBitmapSide) return std::nullopt;
        return std::pair{int(i32(18)), int(h)};
    }
    case ImageFormat::JPEG: return jpegDimensions(b);
    case ImageFormat::TIFF: return tiffDimensions(b);
    case ImageFormat::PICT: {
        auto info = PICTImageRep::probe(b);
        if (!info) return std::nullopt;
        return std::pair{info->width, info->height};
    }
    case ImageFormat::JPEG2000:
    case ImageFormat::PDF:
    case ImageFormat::PostScript:
    case ImageFormat::DOSEPS: return std::pair{0, 0};
    }
    return std::nullopt;
}

}  // namespace

std::string_view imageFormatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::JPEG: return "JPEG";
    case ImageFormat::PNG: return "PNG";
    case ImageFormat::TIFF: return "TIFF";
    case ImageFormat::GIF: return "GIF";
    case ImageFormat::BMP: return "BMP";
    case ImageFormat::JPEG2000: return "JPEG 2000";
    case ImageFormat::PDF: return "PDF";
    case ImageFormat::PostScript: return "PostScript";
    case ImageFormat::DOSEPS: return "DOS EPS";
    case ImageFormat::PICT: return "PICT";
    }
    return "?";
}

std::optional<ImageFormat> sniffImageFormat(std::string_view head) {
    head = head.substr(0, kImageSniffWindow);
    for (const auto& s : kSignatures)
        if (startsWith(head, s.magic)) return s.format;
    if (looksLikeBMP(head)) return ImageFormat::BMP;
    // PDF readers accept a header preceded by junk (mail headers, a MacBinary wrapper...).
    if (head.find("%PDF-") != std::string_view::npos) return ImageFormat::PDF;
    if (PICTImageRep::probe(head)) return ImageFormat::PICT;
    return std::nullopt;
}

std::optional<ImageProbe> probeImage(std::string_view bytes) {
    auto format = sniffImageFormat(bytes);
    if (!format) return std::nullopt;
    auto dims = headerDimensions(*format, bytes);
    if (!dims) return std::nullopt;
    return ImageProbe{*format, dims->first, dims->second};
}

std::optional<Bitmap> decodeBitmap(std::string_view bytes) {
    auto probe = probeImage(bytes);
    if (!probe) return std::nullopt;
    bool sized = probe->width != 0 || probe->height != 0;
    if (sized && !bitmapSizeAllowed(probe->width, probe->height)) return std::nullopt;
    switch (probe->format) {
    case ImageFormat::JPEG: return decodeJPEG(bytes);
    case ImageFormat::PNG: return decodePNG(bytes);
    case ImageFormat::TIFF: return decodeTIFF(bytes);
    case ImageFormat::GIF: return decodeGIF(bytes);
    case ImageFormat::BMP: return decodeBMP(bytes);
    default: return std::nullopt;
    }
}

}  // namespace platform
