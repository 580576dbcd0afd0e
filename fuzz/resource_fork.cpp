// Resource forks from hostile bytes: a fork in memory, and the same bytes in an AppleDouble sidecar
// beside a file, taken all the way to the preview picture the generator would draw.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "inspection/ai_preview_extensions.hpp"
#include "platform/appkit/image.hpp"
#include "platform/system/resource_fork.hpp"

namespace {

void putU32(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(v >> shift & 0xFF);
}

// Inputs that are AppleDouble files already go in as they are; any other bytes are taken for a
// fork and wrapped in the smallest AppleDouble file.
std::string sidecarFor(const std::string& bytes) {
    if (bytes.starts_with(std::string("\x00\x05\x16\x07", 4))) return bytes;
    std::string s;
    putU32(s, 0x00051607);
    putU32(s, 0x00020000);
    s.append(16, '\0');
    s += std::string("\x00\x01", 2);
    putU32(s, 2);
    putU32(s, 38);
    putU32(s, static_cast<std::uint32_t>(bytes.size()));
    return s + bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setMaxBitmapPixels(4 * 1024 * 1024);  // pictures of any real size, not memory blow-ups
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (auto fork = platform::ResourceFork::fromBytes(bytes)) {
        for (platform::ResID id : {256, 128, 0, -1}) (void)fork->resource(platform::fourCharCode("PICT"), id);
    }
    static const auto document = fuzzing::writeScratchFile("Art.ai", "document");
    fuzzing::writeScratchFile("._Art.ai", sidecarFor(bytes));
    if (auto image = AIPreviewExtensions::imageWithResourceForkAtPath(document)) (void)image->bitmap();
    return 0;
}
