// The raw packet finder over hostile files, for each way a document type changes the search, and
// the scanner tests over what it finds. The bytes live in an in-memory file so that the search
// reads them through a real file handle.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "inspection/packet_finder.hpp"

namespace {

int memoryFile() {
    static const int fd = [] {
        const int f = memfd_create("packet-finder-input", 0);
        if (f < 0) abort();
        return f;
    }();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = memoryFile();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    for (const char* type : {"com.adobe.illustrator.ai-image", "com.adobe.indesign-document",
                             "com.adobe.indesign-interchange"}) {
        auto handle = platform::FileHandle::fileHandleForReadingAtPath(path);
        if (!handle) abort();
        if (auto scanner = AuxilaryScannerFromFileHandle(&*handle, type)) {
            (void)PDFCompatibleFromAuxiliaryScanner(&*scanner);
            (void)CreatorVersionFromScanner(&*scanner);
        }
    }
    auto handle = platform::FileHandle::fileHandleForReadingAtPath(path);
    if (!handle) abort();
    (void)AuxilaryStringsFromFileHandle(&*handle, std::nullopt);
    return 0;
}
