// Every bitmap decoder and the format sniffer, from raw bytes to pixels.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/appkit/image.hpp"
#include "platform/appkit/image_formats.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool limited = (platform::setMaxBitmapPixels(1u << 20), true);
    (void)limited;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    platform::probeImage(bytes);
    platform::decodeBitmap(bytes);
    for (auto decode : {platform::decodeJPEG, platform::decodePNG, platform::decodeTIFF, platform::decodeGIF,
                        platform::decodeBMP})
        decode(bytes);
    return 0;
}
