// The metadata reader on arbitrary file bytes: the toolkit's format handlers and packet scanning
// must turn any damage into the reader's "ERROR: " line, never a crash or an escaping exception.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "inspection/xmp_reader.hpp"

namespace {

std::string scratchDir, scratchFile;

void removeScratch() {
    std::remove(scratchFile.c_str());
    rmdir(scratchDir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader's failure lines would flood the log.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    char dir[] = "/tmp/fuzz_xmp_reader-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    scratchDir = dir;
    // Name the file like a design document so the handlers' extension checks take part.
    scratchFile = scratchDir + "/input.ai";
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reader = BKXMPReader::sharedReader();
    if (!reader || scratchFile.empty()) return 0;
    FILE* f = std::fopen(scratchFile.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    (void)reader->infoAtPath(std::string_view(scratchFile));
    return 0;
}
