/*
 * Converts between text and percent escapes: decoding turns each "%" with two valid hex digits
 * after it into one byte, and escaping keeps unreserved ASCII and the characters of alsoKeep and
 * writes every other byte as "%" and two upper-case digits.
 */
#include "platform/foundation/escapes.hpp"

namespace platform {

std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length check keeps i + 2 in range, so a trailing "%4" is copied as it stands.
        if (text[i] == '%' && text.size() - i >= 3) {
            const int hi = hexDigitValue(text[i + 1]), lo = hexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string percentEscaped(std::string_view text, std::string_view alsoKeep) {
    // A NUL byte is always escaped, even when alsoKeep contains one.
    auto kept = [&](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_' || c == '~' || (c != 0 && alsoKeep.find(static_cast<char>(c)) != std::string_view::npos);
    };
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (kept(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kUpperHexDigits[c >> 4];
            out += kUpperHexDigits[c & 15];
        }
    }
    return out;
}

}  // namespace platform
