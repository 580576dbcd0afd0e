// The page image builder as a whole, from document bytes to the pixels of its page images, with
// the bytes taken for a document of each type in turn: every source the builder tries (PDF
// content, metadata thumbnails and page previews, the raw packet, text markers, the FreeHand
// preview, the swatch sheet, rendering the whole file) sees them. gs is switched off.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/page_images.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::preparePageImages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const auto& type : {fuzzing::kIllustrator, fuzzing::kInDesign, fuzzing::kInDesignInterchange, fuzzing::kEPS,
                             fuzzing::kFreeHand, fuzzing::kSwatches})
        fuzzing::drawPageImages(bytes, type);
    return 0;
}
