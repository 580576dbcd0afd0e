// The format sniffer and every probe and bitmap decoder of the codec table, from raw bytes to pixels.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/appkit/image_formats.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool limited = (platform::setMaxBitmapPixels(1u << 20), true);
    (void)limited;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    platform::probeImage(bytes);
    platform::decodeBitmap(bytes);
    for (const platform::ImageCodec& codec : platform::imageCodecs()) {
        if (codec.probe) codec.probe(bytes);
        if (codec.decode) codec.decode(bytes);
    }
    return 0;
}
