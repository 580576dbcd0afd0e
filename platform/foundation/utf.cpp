/*
 * Encodes and decodes UTF-8 one code point at a time, and builds checking, repair and UTF-16
 * conversion on the strict decoder decodeUTF8. isValidUTF8 alternates a fast skip over ASCII with
 * one decoded character. withInvalidBytesReplaced and appendUTF16FromUTF8 walk the text character
 * by character: the first swaps each rejected byte for U+FFFD, the second stops at it.
 */
#include "platform/foundation/utf.hpp"

#include <cstring>

namespace platform {

std::optional<UTF8Character> decodeUTF8(std::string_view s, std::size_t i) {
    if (i >= s.size()) return std::nullopt;
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    char32_t cp;
    // The lead byte gives the number of continuation bytes n and its own payload bits (0xxxxxxx,
    // 110xxxxx, 1110xxxx, 11110xxx); bytes 0x80-0xBF and 0xF8-0xFF start nothing and are rejected.
    if (c < 0x80) n = 0, cp = c;
    else if ((c & 0xE0) == 0xC0) n = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) n = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) n = 3, cp = c & 0x07;
    else return std::nullopt;
    // i is below s.size() here, so the subtraction cannot wrap; a sequence cut off by the end of s
    // is rejected.
    if (n > s.size() - i - 1) return std::nullopt;
    for (std::size_t k = 1; k <= n; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Each length has a smallest code point it may carry, which rejects overlong forms: C0 80
    // would decode to 0 with n == 1.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    return UTF8Character{cp, n + 1};
}

// The byte count follows the code point's range: U+00E9 gives C3 A9.
void appendUTF8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isValidUTF8(std::string_view s) {
    for (std::size_t i = 0;;) {
        // Runs of ASCII, the bulk of most texts (a whole page template), pass a word at a time.
        i += asciiPrefixLength(s.substr(i));
        if (i == s.size()) return true;
        const auto c = decodeUTF8(s, i);
        if (!c) return false;
        i += c->length;
    }
}

// memcpy reads eight bytes at any alignment; the first word with a high bit set ends the fast
// loop, and the byte loop then finds the exact place and covers the last bytes that do not fill a
// word.
std::size_t asciiPrefixLength(std::string_view s) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::size_t i = 0;
    // i never passes s.size(), so s.size() - i cannot wrap.
    for (std::uint64_t word; sizeof word <= s.size() - i; i += sizeof word) {
        std::memcpy(&word, s.data() + i, sizeof word);
        if ((word & kHighBits) != 0) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

std::string withInvalidBytesReplaced(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (const auto c = decodeUTF8(s, i)) {
            out.append(s.substr(i, c->length));
            i += c->length;
        } else {
            // One replacement for each rejected byte, then decoding resumes at the next byte: C3
            // 28 gives U+FFFD followed by '('.
            appendUTF8(out, 0xFFFD);
            ++i;
        }
    }
    return out;
}

bool appendUTF16FromUTF8(std::string_view s, std::vector<std::uint16_t>& out) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = decodeUTF8(s, i);
        if (!c) return false;
        const char32_t cp = c->codePoint;
        i += c->length;
        // Code points from U+10000 up become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving D83D then DE00.
        if (cp >= 0x10000) {
            out.push_back(static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<std::uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<std::uint16_t>(cp));
        }
    }
    return true;
}

}  // namespace platform
