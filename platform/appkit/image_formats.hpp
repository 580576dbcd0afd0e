// Picture formats: recognising them by their bytes, reading a size from a header alone, decoding
// to a bitmap and encoding a bitmap. Each format has one file that reads and writes it
// (<format>_codec.cpp; PICT in pict_image_rep.cpp), and every format stands in one table, which
// the sniffer, the prober, the decoder and the image destinations all read. The formats that need
// a codec library (all that are read to pixels but BMP) are read and written by modules loaded on
// first use (codec_module.hpp): the calls below load them.
//
// Probe, header, full decode: a probe reads only the header, a decoder checks the size it claims
// against the bitmap limits (bitmap.hpp) before it allocates. Nothing here throws or prints;
// failures answer none.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/appkit/bitmap.hpp"

namespace platform {

enum class ImageFormat { JPEG, PNG, TIFF, GIF, BMP, JPEG2000, PDF, PostScript, DOSEPS, PICT };

// A size in pixels read from a header.
struct PixelSize {
    int width = 0;
    int height = 0;
};

struct ImageCodec {
    ImageFormat format;
    std::string_view name;            // "JPEG 2000"
    std::string_view typeIdentifier;  // the format's uniform type identifier
    // The size from the header alone; none when the header is damaged. Null for formats whose
    // size needs a renderer (PDF, PostScript): 0 x 0.
    std::optional<PixelSize> (*probe)(std::string_view bytes);
    // Null for formats that become other representations (PDF, PostScript, PICT) or none.
    std::optional<Bitmap> (*decode)(std::string_view bytes);
    // Quality from 0.0 (smallest) to 1.0 (best), already clamped; formats without a lossy mode
    // ignore it. None when the format cannot hold the picture. Null for formats not written.
    std::optional<std::string> (*encode)(const Bitmap& bitmap, float quality);
};

// Every format once. The writable ones come first, in the order the image destinations list
// their types (the everyday web formats first).
std::span<const ImageCodec> imageCodecs();
const ImageCodec& codecForFormat(ImageFormat format);
// The writable format of a type identifier; null for types that are not written.
const ImageCodec* encoderForTypeIdentifier(std::string_view typeIdentifier);

std::string_view imageFormatName(ImageFormat format);

// How far into the bytes the sniffer looks: PDF readers accept a header anywhere in the first
// kilobyte, and a PICT file may carry a 512-byte header before the picture.
inline constexpr std::size_t kImageSniffWindow = 1024;

// The format of the bytes, judged by content alone (never by a name). Only the first
// kImageSniffWindow bytes are looked at, so a caller reading a file need read no more than that.
std::optional<ImageFormat> sniffImageFormat(std::string_view head);

// The format and the size in pixels read from the header alone, without decoding pixels. For PDF
// and PostScript width and height are 0.
struct ImageProbe {
    ImageFormat format;
    int width = 0;
    int height = 0;
};
std::optional<ImageProbe> probeImage(std::string_view bytes);

// Any format that decodes to a bitmap, chosen by sniffing; a claimed size beyond the bitmap
// limits is refused before the decoder runs.
std::optional<Bitmap> decodeBitmap(std::string_view bytes);

// The codecs one by one, as the table holds them.
std::optional<PixelSize> probeJPEG(std::string_view bytes);
std::optional<Bitmap> decodeJPEG(std::string_view bytes);
std::optional<std::string> encodeJPEG(const Bitmap& bitmap, float quality);  // baseline, 4:2:0

std::optional<PixelSize> probePNG(std::string_view bytes);
std::optional<Bitmap> decodePNG(std::string_view bytes);
std::optional<std::string> encodePNG(const Bitmap& bitmap);

std::optional<PixelSize> probeTIFF(std::string_view bytes);  // the first directory
std::optional<Bitmap> decodeTIFF(std::string_view bytes);
// LZW (with the horizontal predictor), or the pixels as they are: larger, but written and read
// with no work, for a TIFF that is read back at once.
enum class TIFFCompression { LZW, None };
std::optional<std::string> encodeTIFF(const Bitmap& bitmap, TIFFCompression compression = TIFFCompression::LZW);

std::optional<PixelSize> probeGIF(std::string_view bytes);  // the logical screen
std::optional<Bitmap> decodeGIF(std::string_view bytes);     // the first frame, on its logical screen
std::optional<std::string> encodeGIF(const Bitmap& bitmap);

std::optional<PixelSize> probeBMP(std::string_view bytes);
std::optional<Bitmap> decodeBMP(std::string_view bytes);  // uncompressed and bit-field BMPs
std::optional<std::string> encodeBMP(const Bitmap& bitmap);

std::optional<PixelSize> probeJPEG2000(std::string_view bytes);  // a JP2 file or a bare codestream
std::optional<Bitmap> decodeJPEG2000(std::string_view bytes);     // grey, colour, sYCC and CMYK; alpha
std::optional<std::string> encodeJPEG2000(const Bitmap& bitmap, float quality);  // JP2; 1.0: lossless

}  // namespace platform
