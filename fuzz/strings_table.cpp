// ".strings" tables from any bytes. Reading must never crash, and a table read from UTF-16 or
// from valid UTF-8 holds only UTF-8 keys and values (escapes included).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/bundle.hpp"
#include "platform/foundation/utf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto table = platform::parseStringsFile(bytes);
    if (!table) return 0;
    const bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
    if (!utf16 && !platform::isValidUTF8(bytes)) return 0;
    for (const auto& [key, value] : *table) {
        const std::string* text = value.string();
        if (!text || !platform::isValidUTF8(key) || !platform::isValidUTF8(*text)) std::abort();
    }
    return 0;
}
