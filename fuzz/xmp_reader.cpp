// The metadata reader on arbitrary file bytes: the toolkit's format handlers and packet scanning
// must turn any damage into the reader's "ERROR: " line, never a crash or an escaping exception.
// (The reader's failure lines would flood the log: the options file closes standard output.)
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.hpp"
#include "inspection/xmp_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reader = BKXMPReader::sharedReader();
    if (!reader) return 0;
    // Named like a design document so the handlers' extension checks take part.
    const auto path = fuzzing::writeScratchFile("input.ai", std::string_view(reinterpret_cast<const char*>(data), size));
    (void)reader->infoAtPath(std::string_view(path.native()));
    return 0;
}
