// The codecs whose libraries sit in modules (codec_module.hpp), as the rest of the platform calls
// them: each call loads its format's module the first time. A module that cannot be loaded (a
// damaged installation) reads and writes nothing, as if every picture of its format were damaged.
//
// The codecs that code a large picture in bands (TIFF, PNG) are lent what threads the process's
// budget has left (thread_budget.hpp) for the call: all a lone call may use, none when the caller
// already spreads its pictures over the cores. The others code on the calling thread alone.
#include <new>

#include "platform/appkit/codec_module.hpp"
#include "platform/appkit/image_formats.hpp"
#include "platform/foundation/platform_module.hpp"
#include "platform/foundation/thread_budget.hpp"

namespace platform {

namespace {

// The module of that name, loaded the first time it is asked for (a failed load is not tried again).
template <const char* const& Name>
const YFCodecModule* module() {
    static const YFCodecModule* const loaded =
        platformModuleTable<YFCodecModule>(Name, kYFCodecModuleSymbol, kYFCodecModuleABIVersion);
    return loaded;
}
constexpr auto tiffModule = module<kYFTIFFCodecModuleName>;
constexpr auto pngModule = module<kYFPNGCodecModuleName>;
constexpr auto jpegModule = module<kYFJPEGCodecModuleName>;
constexpr auto gifModule = module<kYFGIFCodecModuleName>;
constexpr auto jpeg2000Module = module<kYFJPEG2000CodecModuleName>;

YFBytes bytesOf(std::string_view bytes) { return {bytes.data(), bytes.size()}; }

std::optional<PixelSize> probeWith(const YFCodecModule* module, std::string_view bytes) {
    int width = 0, height = 0;
    if (!module || !module->probe(bytesOf(bytes), maxBitmapPixels(), &width, &height)) return std::nullopt;
    return PixelSize{width, height};
}

// How a codec codes: on this thread alone, or in bands on the threads the budget lends it.
enum class Bands { None, Lent };

// The threads a call may code with, this one included, while the lease lives.
unsigned threadsOf(const ThreadLease& lease) { return 1 + lease.count(); }
ThreadLease lendFor(Bands bands) { return bands == Bands::Lent ? borrowThreads(kYFCodecMostThreads - 1) : ThreadLease(); }

// The module fills pixels of ours, so a decoded picture is never copied; the size it asks for is
// checked here once more against the limit.
std::optional<Bitmap> decodeWith(const YFCodecModule* module, std::string_view bytes, Bands bands = Bands::None) {
    if (!module) return std::nullopt;
    std::optional<Bitmap> picture;
    const YFPixelSink sink{&picture, [](void* context, int width, int height) noexcept -> std::uint32_t* {
        auto& out = *static_cast<std::optional<Bitmap>*>(context);
        if (out) return nullptr;
        try {
            out = Bitmap::make(width, height);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return out ? out->pixels.data() : nullptr;
    }};
    const ThreadLease lease = lendFor(bands);
    if (!module->decode(bytesOf(bytes), maxBitmapPixels(), threadsOf(lease), sink) || !picture) return std::nullopt;
    return picture;
}

std::optional<std::string> encodeWith(const YFCodecModule* module, const Bitmap& bitmap, YFEncodeOptions options,
                                      Bands bands = Bands::None) {
    if (!module || bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() != std::size_t(bitmap.width) * std::size_t(bitmap.height))
        return std::nullopt;
    std::string out;
    const YFByteSink sink{&out, [](void* context, const char* bytes, std::size_t count) noexcept {
        try {
            static_cast<std::string*>(context)->append(bytes, count);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }};
    // The module only reads a picture it encodes.
    const YFPixels pixels{const_cast<std::uint32_t*>(bitmap.pixels.data()), bitmap.width, bitmap.height};
    const ThreadLease lease = lendFor(bands);
    options.threads = threadsOf(lease);
    if (!module->encode(pixels, options, sink)) return std::nullopt;
    return out;
}

}  // namespace

std::optional<PixelSize> probeJPEG(std::string_view bytes) { return probeWith(jpegModule(), bytes); }
std::optional<Bitmap> decodeJPEG(std::string_view bytes) { return decodeWith(jpegModule(), bytes); }
std::optional<std::string> encodeJPEG(const Bitmap& bitmap, float quality) {
    return encodeWith(jpegModule(), bitmap, {quality, false, 1});
}

std::optional<PixelSize> probePNG(std::string_view bytes) { return probeWith(pngModule(), bytes); }
std::optional<Bitmap> decodePNG(std::string_view bytes) { return decodeWith(pngModule(), bytes); }
std::optional<std::string> encodePNG(const Bitmap& bitmap) {
    return encodeWith(pngModule(), bitmap, {1.0f, false, 1}, Bands::Lent);
}

std::optional<PixelSize> probeTIFF(std::string_view bytes) { return probeWith(tiffModule(), bytes); }
std::optional<Bitmap> decodeTIFF(std::string_view bytes) { return decodeWith(tiffModule(), bytes, Bands::Lent); }
std::optional<std::string> encodeTIFF(const Bitmap& bitmap, TIFFCompression compression) {
    // Stored pixels are written in one pass.
    const bool uncompressed = compression == TIFFCompression::None;
    return encodeWith(tiffModule(), bitmap, {1.0f, uncompressed, 1}, uncompressed ? Bands::None : Bands::Lent);
}

std::optional<PixelSize> probeGIF(std::string_view bytes) { return probeWith(gifModule(), bytes); }
std::optional<Bitmap> decodeGIF(std::string_view bytes) { return decodeWith(gifModule(), bytes); }
std::optional<std::string> encodeGIF(const Bitmap& bitmap) { return encodeWith(gifModule(), bitmap, {1.0f, false, 1}); }

std::optional<PixelSize> probeJPEG2000(std::string_view bytes) { return probeWith(jpeg2000Module(), bytes); }
std::optional<Bitmap> decodeJPEG2000(std::string_view bytes) { return decodeWith(jpeg2000Module(), bytes); }
std::optional<std::string> encodeJPEG2000(const Bitmap& bitmap, float quality) {
    return encodeWith(jpeg2000Module(), bitmap, {quality, false, 1});
}

}  // namespace platform
