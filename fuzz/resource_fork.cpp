// Resource forks from hostile bytes: a fork in memory, and the same bytes as an AppleDouble sidecar
// beside a file, each asked for the pictures the preview code looks up.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/resource_fork.hpp"

namespace {

const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fuzz-fork-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) abort();
        std::ofstream(std::filesystem::path(tmpl) / "Art.ai") << "document";
        return std::filesystem::path(tmpl);
    }();
    return dir;
}

void lookUp(const platform::ResourceFork& fork) {
    for (platform::ResID id : {256, 128, 0, -1}) (void)fork.resource(platform::fourCharCode("PICT"), id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (auto fork = platform::ResourceFork::fromBytes(bytes)) lookUp(*fork);
    // Removed and written anew: truncating a file in place makes ext4 flush it, which is slow.
    std::filesystem::remove(scratch() / "._Art.ai");
    std::ofstream(scratch() / "._Art.ai", std::ios::binary) << bytes;
    if (auto fork = platform::ResourceFork::open(scratch() / "Art.ai")) lookUp(*fork);
    return 0;
}
