// Universally unique identifiers in the CFUUID shape: a 16-byte value, its canonical text
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" and the C struct of sixteen bytes that COM-style
// interfaces pass by value.
//
// CFUUIDRef is a pointer to an interned UUID: identifiers made from the same bytes give the same
// pointer for the life of the process, as the system's uniqued CFUUIDs do, so there is nothing to
// retain or release. Equality compares bytes, so constants defined in other libraries compare
// equal too.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/escapes.hpp"

namespace platform {

// The sixteen bytes in order, as COM's query-interface receives them.
struct CFUUIDBytes {
    std::uint8_t byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7;
    std::uint8_t byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15;
};

class UUID {
public:
    std::array<std::uint8_t, 16> bytes{};

    // Accepts the canonical 36-character form with hexadecimal digits in either case; none for
    // anything else (no braces, no missing dashes, nothing trailing).
    static constexpr std::optional<UUID> fromString(std::string_view text) {
        if (text.size() != 36) return std::nullopt;
        UUID u;
        std::size_t out = 0;
        for (std::size_t i = 0; i < 36;) {
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                if (text[i] != '-') return std::nullopt;
                ++i;
                continue;
            }
            int hi = hexDigitValue(text[i]), lo = hexDigitValue(text[i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            u.bytes[out++] = static_cast<std::uint8_t>(hi * 16 + lo);
            i += 2;
        }
        return u;
    }
    static UUID fromBytes(const CFUUIDBytes& b);

    std::string string() const;  // upper case, as CFUUIDCreateString writes it
    CFUUIDBytes uuidBytes() const;
    constexpr bool isNil() const {
        for (auto b : bytes)
            if (b) return false;
        return true;
    }

    friend constexpr bool operator==(const UUID&, const UUID&) = default;
    friend constexpr auto operator<=>(const UUID&, const UUID&) = default;
};

// For constants written in the source: a malformed literal fails to compile.
consteval UUID uuidLiteral(std::string_view text) {
    auto u = UUID::fromString(text);
    if (!u) throw "malformed UUID literal";
    return *u;
}

using CFUUIDRef = const UUID*;
using CFAllocatorRef = const void*;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

// Null when the text is not a UUID.
CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef allocator, std::string_view text);
CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef allocator, CFUUIDBytes bytes);
CFUUIDRef CFUUIDGetConstantUUIDWithBytes(const UUID& uuid);
CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid);
// False when either is null.
bool CFEqual(CFUUIDRef a, CFUUIDRef b);

}  // namespace platform
