// Pictures from bytes as documents hand them over, to pixels: Image::withData's format dispatch
// (the raster codecs, PICT, PDF, PostScript and the DOS EPS header), once on the bytes and once on
// the bytes read as a Base64 thumbnail text. gs is switched off, so PostScript ends where the
// interpreter would start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_support.hpp"
#include "inspection/base64_extensions.hpp"
#include "platform/appkit/image.hpp"

namespace {

void draw(std::string_view bytes) {
    if (auto image = platform::Image::withData(bytes)) (void)image->bitmapOfSize(16, 12);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setMaxBitmapPixels(1u << 20);  // small pictures keep each run fast
    fuzzing::switchOffGhostscript();
    fuzzing::loadFontConfiguration();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    draw(bytes);
    const platform::Data decoded = Base64Extensions::dataWithBase64String(bytes);
    // Four characters make at most three bytes, whatever else the text holds.
    if (decoded.size() > size / 4 * 3 + 3) std::abort();
    draw(std::string_view(reinterpret_cast<const char*>(decoded.data()), decoded.size()));
    return 0;
}
