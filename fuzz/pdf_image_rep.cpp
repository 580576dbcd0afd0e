// PDF documents through poppler, from bytes to the pixels of their first pages: page count, page
// selection, the page box and drawing. (poppler's own complaints about damaged files go to
// standard error, which the options file closes.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "platform/appkit/pdf_image_rep.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::loadFontConfiguration();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto rep = platform::PDFImageRep::withData(std::string(reinterpret_cast<const char*>(data), size));
    if (!rep) return 0;
    for (int page = 0; page < std::min(rep->pageCount(), 3); ++page) {
        rep->setCurrentPage(page);
        (void)rep->size();
        (void)rep->render(24, 18);
    }
    return 0;
}
