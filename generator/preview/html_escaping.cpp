#include "generator/preview/html_escaping.hpp"

#include <cstdio>

#include "platform/foundation/escapes.hpp"
#include "platform/foundation/utf.hpp"

namespace {

void appendUnicodeEscape(std::string& out, unsigned code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", code & 0xFFFFu);
    out += buf;
}

}  // namespace

// The page is UTF-8: a value of bytes that are not (a file name in Latin-1, a malformed packet
// text) enters it with each such byte shown as U+FFFD, the same in every browser.
std::string YFHTMLEscapedString(std::string_view text) {
    if (!platform::isValidUTF8(text)) return YFHTMLEscapedString(platform::withInvalidBytesReplaced(text));
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            case '*': out += "&#42;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string YFJavaScriptEscapedString(std::string_view text) {
    if (!platform::isValidUTF8(text)) return YFJavaScriptEscapedString(platform::withInvalidBytesReplaced(text));
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '"': out += "\\\""; break;
            case '/': out += "\\/"; break;
            case '<': case '>': case '&': appendUnicodeEscape(out, c); break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    appendUnicodeEscape(out, c);
                } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                            static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                    // U+2028 and U+2029 end a line inside older script engines' strings.
                    appendUnicodeEscape(out, 0x2000u | (static_cast<unsigned char>(text[i + 2]) - 0x80u));
                    i += 2;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

std::string YFPercentEscapedPath(std::string_view path) { return platform::percentEscaped(path, "/"); }
