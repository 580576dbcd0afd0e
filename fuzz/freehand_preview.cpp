// The FreeHand preview: the picture at its fixed place in a FreeHand document, found and drawn by
// the page image builder from the document's bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/page_images.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::preparePageImages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::drawPageImages(std::string_view(reinterpret_cast<const char*>(data), size), fuzzing::kFreeHand);
    return 0;
}
