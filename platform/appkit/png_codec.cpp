// PNG through libpng's simplified API, which handles every bit depth, palette, grey, tRNS and
// gamma case and reports failure in the image structure instead of longjmp-ing through our frames:
// the PNG codec module (codec_module.hpp).
#include <png.h>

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

std::optional<std::string> encode(const SourcePixels& bitmap, float) {
    std::vector<std::uint8_t> rgba(bitmap.pixels.size() * 4);
    for (std::size_t i = 0; i < bitmap.pixels.size(); ++i) {
        RGBA8 c = unpremultiply(bitmap.pixels[i]);
        std::uint8_t* p = &rgba[i * 4];
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(bitmap.width);
    image.height = png_uint_32(bitmap.height);
    image.format = PNG_FORMAT_RGBA;
    // One pass into room for the largest PNG these pixels can make: asking for the size first
    // would compress everything twice.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return std::nullopt;
    out.resize(size);
    return out;
}

constexpr YFCodecModule kModule = codecModule<probe, decode, encode>();

}  // namespace

}  // namespace platform::codec

extern "C" __attribute__((visibility("default"))) const YFCodecModule* YFGetCodecModule() {
    return &platform::codec::kModule;
}
