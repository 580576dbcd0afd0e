/*
 * Holds the one table of picture formats and the functions that recognise, probe and decode
 * through it. Sniffing tries the exact signatures in order, then the BMP check, then a PDF header
 * anywhere in the window, then a PICT header. Probing looks up the sniffed format's table entry
 * and asks its probe for a size; decoding checks that size against the bitmap limits before
 * calling the entry's decoder. Entries without a probe (PDF, PostScript, DOS EPS) probe as 0 x 0,
 * and entries without a decoder make decodeBitmap answer none.
 */
#include "platform/appkit/image_formats.hpp"

#include <array>

#include "platform/appkit/pict_header.hpp"

namespace platform {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Adapts a one-argument encoder to the table's encode signature by dropping the quality; taking
// the encoder as a template argument yields a plain function pointer that a constexpr table can
// hold.
template <std::optional<std::string> (*Encode)(const Bitmap&)>
std::optional<std::string> withoutQuality(const Bitmap& bitmap, float) {
    return Encode(bitmap);
}

// The size is the frame of the PICT header; none whenever pict::readHeader rejects the bytes.
std::optional<PixelSize> probePICT(std::string_view bytes) {
    auto header = pict::readHeader(bytes);
    if (!header) return std::nullopt;
    return PixelSize{header->frame.width(), header->frame.height()};
}

// The writable formats first, in the order the destinations' type list gives them; the order of
// the rest does not matter (sniffing has its own order, below).
constexpr std::array kCodecs{
    ImageCodec{ImageFormat::JPEG, "JPEG", "public.jpeg", probeJPEG, decodeJPEG, encodeJPEG},
    ImageCodec{ImageFormat::PNG, "PNG", "public.png", probePNG, decodePNG, withoutQuality<encodePNG>},
    ImageCodec{ImageFormat::GIF, "GIF", "com.compuserve.gif", probeGIF, decodeGIF, withoutQuality<encodeGIF>},
    ImageCodec{ImageFormat::TIFF, "TIFF", "public.tiff", probeTIFF, decodeTIFF,
               [](const Bitmap& bitmap, float) { return encodeTIFF(bitmap); }},
    ImageCodec{ImageFormat::BMP, "BMP", "com.microsoft.bmp", probeBMP, decodeBMP, withoutQuality<encodeBMP>},
    ImageCodec{ImageFormat::JPEG2000, "JPEG 2000", "public.jpeg-2000", probeJPEG2000, decodeJPEG2000, encodeJPEG2000},
    ImageCodec{ImageFormat::PDF, "PDF", "com.adobe.pdf", nullptr, nullptr, nullptr},
    ImageCodec{ImageFormat::PostScript, "PostScript", "com.adobe.postscript", nullptr, nullptr, nullptr},
    ImageCodec{ImageFormat::DOSEPS, "DOS EPS", "com.adobe.encapsulated-postscript", nullptr, nullptr, nullptr},
    ImageCodec{ImageFormat::PICT, "PICT", "com.apple.pict", probePICT, nullptr, nullptr},
};

// Exact signatures at offset 0, tried in order. Strong signatures come first; PostScript's "%!"
// is short but no other format here starts with it.
struct Signature {
    std::string_view magic;
    ImageFormat format;
};
// The first match wins, so the order decides between overlapping prefixes. Each magic is built
// with an explicit length, so embedded zero bytes count as part of it rather than ending it.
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

// Two letters alone are too weak a signature, so the 32-bit little-endian value at offset 14 must
// also be one of the listed values; fewer than 18 bytes answer false.
bool looksLikeBMP(std::string_view b) {
    if (!startsWith(b, "BM") || b.size() < 18) return false;
    auto dib = std::uint32_t(std::uint8_t(b[14])) | std::uint32_t(std::uint8_t(b[15])) << 8 |
               std::uint32_t(std::uint8_t(b[16])) << 16 | std::uint32_t(std::uint8_t(b[17])) << 24;
    return dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124;
}

}  // namespace

std::span<const ImageCodec> imageCodecs() { return kCodecs; }

const ImageCodec& codecForFormat(ImageFormat format) {
    for (const ImageCodec& codec : kCodecs)
        if (codec.format == format) return codec;
    return kCodecs.front();  // every format has its entry; not reached
}

// Only entries with an encoder match, so a type identifier that is in the table but not written
// (PDF, PICT) still answers null.
const ImageCodec* encoderForTypeIdentifier(std::string_view typeIdentifier) {
    for (const ImageCodec& codec : kCodecs)
        if (codec.encode && codec.typeIdentifier == typeIdentifier) return &codec;
    return nullptr;
}

std::string_view imageFormatName(ImageFormat format) { return codecForFormat(format).name; }

std::optional<ImageFormat> sniffImageFormat(std::string_view head) {
    // The window is applied here, so a caller may pass a whole file and the search for a displaced
    // PDF header still stops at the first kilobyte.
    head = head.substr(0, kImageSniffWindow);
    for (const auto& s : kSignatures)
        if (startsWith(head, s.magic)) return s.format;
    if (looksLikeBMP(head)) return ImageFormat::BMP;
    // PDF readers accept a header preceded by junk (mail headers, a MacBinary wrapper...).
    if (head.find("%PDF-") != std::string_view::npos) return ImageFormat::PDF;
    if (pict::readHeader(head)) return ImageFormat::PICT;
    return std::nullopt;
}

std::optional<ImageProbe> probeImage(std::string_view bytes) {
    auto format = sniffImageFormat(bytes);
    if (!format) return std::nullopt;
    const ImageCodec& codec = codecForFormat(*format);
    // Formats without a probe are recognised without a size: PDF gives PDF, 0, 0.
    if (!codec.probe) return ImageProbe{*format, 0, 0};
    auto size = codec.probe(bytes);
    // A recognised format whose header is damaged answers none, not a probe without a size.
    if (!size) return std::nullopt;
    return ImageProbe{*format, size->width, size->height};
}

std::optional<Bitmap> decodeBitmap(std::string_view bytes) {
    auto probe = probeImage(bytes);
    if (!probe) return std::nullopt;
    const ImageCodec& codec = codecForFormat(probe->format);
    if (!codec.decode) return std::nullopt;
    // The limit check is made only for a size the probe reported; 0 x 0 means no size was read.
    bool sized = probe->width != 0 || probe->height != 0;
    if (sized && !bitmapSizeAllowed(probe->width, probe->height)) return std::nullopt;
    return codec.decode(bytes);
}

}  // namespace platform
