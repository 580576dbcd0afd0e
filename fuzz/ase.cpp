// Swatch files from the reader all the way to the pixels of their swatch sheet. The file is read
// from memory and through a file handle with its seeks, as the generator reads it: both readings
// must give the same swatch info.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_support.hpp"
#include "generator/swatch_sheet.hpp"
#include "inspection/ase_swatches.hpp"
#include "platform/foundation/byte_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    platform::ByteReader reader(bytes);
    const auto fromMemory = BKASESwatchInfoFromByteReader(reader);
    platform::FileHandle handle = fuzzing::openHandle(fuzzing::memoryFile(bytes));
    const auto fromFile = BKASESwatchInfoFromFileHandle(&handle);
    if (fromMemory.has_value() != fromFile.has_value()) std::abort();
    if (!fromMemory) return 0;
    if (!fuzzing::sameValue(platform::Value(*fromMemory), platform::Value(*fromFile))) std::abort();
    if (auto sheet = YFImageFromSwatchFileTypeAndSize(&handle, "com.adobe.ase-file", 48, 40)) sheet->bitmapOfSize(40, 40);
    return 0;
}
