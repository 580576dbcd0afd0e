// UTF-8 and UTF-16 conversions shared by every reader of outside text (property lists, string
// tables, swatch names). Texts inside the system are UTF-8; malformed input never becomes
// malformed output: a lone surrogate turns into U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

void appendUTF8(std::string& out, char32_t codePoint);

// The character that starts at s[i] (i below s.size()): its code point and its length in bytes.
// Strict: none for a byte that does not start a well-formed sequence (a stray continuation byte, a
// sequence cut short, an overlong form, a surrogate, anything above U+10FFFF). Readers that go on
// past such a byte take it as one character.
struct UTF8Character {
    char32_t codePoint;
    std::size_t length;
};
std::optional<UTF8Character> decodeUTF8(std::string_view s, std::size_t i);

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(std::string_view s);

// s with every byte that does not start a well-formed sequence replaced by U+FFFD, one for each
// such byte: how a name of bytes (a Linux file name in Latin-1) is shown as text.
std::string withInvalidBytesReplaced(std::string_view s);

// How many bytes s begins with that are ASCII (below 0x80); s.size() when all are. Passes eight
// bytes at a time.
std::size_t asciiPrefixLength(std::string_view s);

// Appends the UTF-16 code units of s; false (out partly filled) when s is not valid UTF-8.
bool appendUTF16FromUTF8(std::string_view s, std::vector<std::uint16_t>& out);

// UTF-16 code units, fetched one at a time by unit(i) for i below count, to UTF-8.
template <class UnitAt>
std::string utf8FromUTF16(std::size_t count, UnitAt unit) {
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char32_t u = static_cast<char32_t>(unit(i));
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            const auto lo = static_cast<char32_t>(unit(i + 1));
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                appendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        appendUTF8(out, u);
    }
    return out;
}

}  // namespace platform
