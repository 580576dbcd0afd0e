// Swatch files from the reader all the way to the pixels of their swatch sheet.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "generator/swatch_sheet.hpp"
#include "inspection/ase_swatches.hpp"
#include "platform/foundation/byte_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::ByteReader reader(std::string_view(reinterpret_cast<const char*>(data), size));
    auto info = BKASESwatchInfoFromByteReader(reader);
    if (!info) return 0;
    if (auto sheet = YFImageFromSwatchInfoAndSize(*info, 48, 40)) sheet->bitmapOfSize(40, 40);
    return 0;
}
