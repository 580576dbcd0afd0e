// PNG through libpng: the PNG codec module (codec_module.hpp). Reading goes through the simplified
// interface, which handles every bit depth, palette, grey, tRNS and gamma case and reports failure
// in the image structure instead of longjmp-ing through our frames.
#include <png.h>
#include <zlib.h>

#include <vector>

#include "platform/appkit/codec_module_support.hpp"

namespace platform::codec {

namespace {

bool probe(std::string_view b, std::uint64_t, int* width, int* height) {
    if (b.size() < 24 || b.substr(12, 4) != "IHDR") return false;
    auto u32be = [&](std::size_t o) {
        return int(std::uint32_t(std::uint8_t(b[o])) << 24 | std::uint32_t(std::uint8_t(b[o + 1])) << 16 |
                   std::uint32_t(std::uint8_t(b[o + 2])) << 8 | std::uint8_t(b[o + 3]));
    };
    *width = u32be(16);
    *height = u32be(20);
    return true;
}

bool decode(std::string_view bytes, DecodeTarget& target) {
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    // The header is read: refuse a huge claimed size before anything is allocated for pixels.
    if (!target.allows(image.width, image.height)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    auto bitmap = target.make(int(image.width), int(image.height));
    if (!bitmap) return false;
    for (std::size_t i = 0; i < bitmap->pixels.size(); ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        bitmap->pixels[i] = premultiply({p[0], p[1], p[2], p[3]});
    }
    return true;
}

// Writing goes through libpng's full interface, for the two settings that make it fast: the one
// filter every row gets, and the compressor's strategy. Measured on the corpus (thumbnails, and
// the pages and swatch sheets of previews, 48 to 1440 pixels wide), the simplified writer's
// defaults (a filter chosen row by row, zlib level 6) spend 3.5 times as long as Paeth with
// run-length matching for files of about the same size: pages and flat swatch sheets within a
// few percent, thumbnails a fifth larger; the filter search alone costs more than the
// compression. Up or Sub were faster still but made flat pictures three to seven times larger.
// libpng reports errors by longjmp: nothing with a destructor is made between the setjmp and
// the last libpng call, and the write callback turns a failed allocation into a libpng error
// rather than letting an exception cross libpng's frames.
void writeBytes(png_structp png, png_bytep data, png_size_t length) {
    bool appended = true;
    try {
        static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
    } catch (...) {
        appended = false;
    }
    if (!appended) png_error(png, "out of memory");
}
void flushNothing(png_structp) {}
[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

std::optional<std::string> encode(const SourcePixels& bitmap, YFEncodeOptions) {
    std::vector<std::uint8_t> row(std::size_t(bitmap.width) * 4);
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, writeBytes, flushNothing);
    png_set_IHDR(png, info, png_uint_32(bitmap.width), png_uint_32(bitmap.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const RGBA8 c = unpremultiply(bitmap.at(x, y));
            std::uint8_t* p = &row[std::size_t(x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

constexpr YFCodecModule kModule = codecModule<probe, decode, encode>();

}  // namespace

}  // namespace platform::codec

extern "C" __attribute__((visibility("default"))) const YFCodecModule* YFGetCodecModule() {
    return &platform::codec::kModule;
}
