// The raw packet finder over hostile files, for each way a document type changes the search, and
// the scanner tests over what it finds. The bytes live in an in-memory file so that the search
// reads them through a real file handle.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.hpp"
#include "inspection/packet_finder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = fuzzing::memoryFile(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const char* type : {"com.adobe.illustrator.ai-image", "com.adobe.indesign-document",
                             "com.adobe.indesign-interchange"}) {
        platform::FileHandle handle = fuzzing::openHandle(path);
        if (auto scanner = AuxilaryScannerFromFileHandle(&handle, type)) {
            (void)PDFCompatibleFromAuxiliaryScanner(&*scanner);
            (void)CreatorVersionFromScanner(&*scanner);
        }
    }
    platform::FileHandle handle = fuzzing::openHandle(path);
    (void)AuxilaryStringsFromFileHandle(&handle, std::nullopt);
    return 0;
}
