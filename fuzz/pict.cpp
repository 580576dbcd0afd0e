// QuickDraw pictures, from raw bytes to drawn pixels.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/appkit/image.hpp"
#include "platform/appkit/pict_image_rep.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Small pictures keep each run fast; the limit is what every claimed size is checked against.
    static const bool limited = (platform::setMaxBitmapPixels(1u << 20), true);
    (void)limited;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto rep = platform::PICTImageRep::withData(bytes)) rep->render(7, 5);
    return 0;
}
