// Hexadecimal digits and percent escapes, as URLs, UUIDs and string tables write them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The value of a hexadecimal digit in either case; -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline constexpr std::string_view kUpperHexDigits = "0123456789ABCDEF";

// Every "%" followed by two hexadecimal digits becomes the byte they write; a "%" without two
// digits after it stays as it stands.
std::string percentDecoded(std::string_view text);

// ASCII letters and digits, "-", ".", "_", "~" and the characters of alsoKeep stay as they are;
// every other byte becomes "%" and two upper-case hexadecimal digits.
std::string percentEscaped(std::string_view text, std::string_view alsoKeep = {});

}  // namespace platform
