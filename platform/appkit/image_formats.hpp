// Recognising picture formats by their bytes, reading sizes from headers alone, and the decoders
// beyond TIFF and PNG (those live in image.hpp with the bitmap they produce).
#pragma once

#include <optional>
#include <string_view>

#include "platform/appkit/image.hpp"

namespace platform {

enum class ImageFormat { JPEG, PNG, TIFF, GIF, BMP, JPEG2000, PDF, PostScript, DOSEPS, PICT };

std::string_view imageFormatName(ImageFormat format);

// How far into the bytes the sniffer looks: PDF readers accept a header anywhere in the first
// kilobyte, and a PICT file may carry a 512-byte header before the picture.
inline constexpr std::size_t kImageSniffWindow = 1024;

// The format of the bytes, judged by content alone (never by a name). Only the first
// kImageSniffWindow bytes are looked at, so a caller reading a file need read no more than that.
std::optional<ImageFormat> sniffImageFormat(std::string_view head);

// The size in pixels read from the header alone, without decoding pixels. For PDF and
// PostScript, whose size needs a renderer, width and height are 0.
struct ImageProbe {
    ImageFormat format;
    int width = 0;
    int height = 0;
};
std::optional<ImageProbe> probeImage(std::string_view bytes);

// More decoders; none on anything they cannot read.
std::optional<Bitmap> decodeJPEG(std::string_view bytes);
std::optional<Bitmap> decodeGIF(std::string_view bytes);  // the first frame, on its logical screen
std::optional<Bitmap> decodeBMP(std::string_view bytes);  // uncompressed and bit-field BMPs
// Any of the bitmap formats above, chosen by sniffing.
std::optional<Bitmap> decodeBitmap(std::string_view bytes);

}  // namespace platform
