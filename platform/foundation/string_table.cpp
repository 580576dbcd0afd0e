// ".strings" files: the old-style property-list dictionary without its braces.
//
//     /* comment */  // comment
//     "key" = "value";
//     unquotedKey = "value";
//     "key";                     (short form: the value is the key)
//
// Quoted texts take the escapes \n \t \r \a \b \f \v \" \\ \' , octal \NNN and \UXXXX (UTF-16 code
// units, surrogate pairs combined); any other escaped character stands for itself.
#include <cstdint>
#include <string>

#include "platform/foundation/bundle.hpp"
#include "platform/foundation/escapes.hpp"
#include "platform/foundation/utf.hpp"

namespace platform {

namespace {

// The file's text as UTF-8, by its byte order mark; none for an odd number of UTF-16 bytes.
std::optional<std::string> decodeText(std::string_view bytes) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
        const bool little = bytes[0] == '\xFF';
        bytes.remove_prefix(2);
        if (bytes.size() % 2 != 0) return std::nullopt;
        return utf8FromUTF16(bytes.size() / 2, [&](std::size_t i) {
            return little ? byte(2 * i) | byte(2 * i + 1) << 8 : byte(2 * i) << 8 | byte(2 * i + 1);
        });
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return std::string(bytes);
}

bool isUnquotedChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    std::optional<Dictionary> parse() {
        Dictionary out;
        for (;;) {
            if (!skip()) return std::nullopt;
            if (i_ >= s_.size()) return out;
            auto key = token();
            if (!key || !skip() || i_ >= s_.size()) return std::nullopt;
            if (s_[i_] == ';') {
                ++i_;
                out.set(*key, Value(*key));
                continue;
            }
            if (s_[i_] != '=') return std::nullopt;
            ++i_;
            if (!skip()) return std::nullopt;
            auto value = token();
            if (!value || !skip() || i_ >= s_.size() || s_[i_] != ';') return std::nullopt;
            ++i_;
            out.set(*key, Value(std::move(*value)));
        }
    }

private:
    // Skips white space and comments; false on a comment that never ends.
    bool skip() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++i_;
            } else if (s_.substr(i_, 2) == "//") {
                const auto end = s_.find('\n', i_);
                i_ = end == std::string_view::npos ? s_.size() : end + 1;
            } else if (s_.substr(i_, 2) == "/*") {
                const auto end = s_.find("*/", i_ + 2);
                if (end == std::string_view::npos) return false;
                i_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    std::optional<std::string> token() {
        if (i_ >= s_.size()) return std::nullopt;
        if (s_[i_] == '"') return quoted();
        const std::size_t start = i_;
        while (i_ < s_.size() && isUnquotedChar(s_[i_])) ++i_;
        if (i_ == start) return std::nullopt;
        return std::string(s_.substr(start, i_ - start));
    }

    std::optional<std::string> quoted() {
        ++i_;  // the opening quote
        std::string out;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return std::nullopt;
            const char e = s_[i_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'v': out += '\v'; break;
                case 'U':
                case 'u': unicodeEscape(out); break;
                default:
                    if (e >= '0' && e <= '7') {
                        std::uint32_t v = static_cast<std::uint32_t>(e - '0');
                        for (int k = 0; k < 2 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7'; ++k)
                            v = v * 8 + static_cast<std::uint32_t>(s_[i_++] - '0');
                        appendUTF8(out, v);
                    } else {
                        out += e;
                    }
            }
        }
        return std::nullopt;  // the text never ends
    }

    // Up to four hex digits make one UTF-16 unit; a high surrogate joins a following \U low one.
    std::uint32_t hexUnit() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4 && i_ < s_.size() && hexDigitValue(s_[i_]) >= 0; ++k)
            v = v * 16 + static_cast<std::uint32_t>(hexDigitValue(s_[i_++]));
        return v;
    }

    void unicodeEscape(std::string& out) {
        std::uint32_t u = hexUnit();
        if (u >= 0xD800 && u <= 0xDBFF && i_ + 1 < s_.size() && s_[i_] == '\\' &&
            (s_[i_ + 1] == 'U' || s_[i_ + 1] == 'u')) {
            const std::size_t save = i_;
            i_ += 2;
            const std::uint32_t lo = hexUnit();
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                appendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                return;
            }
            i_ = save;
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        appendUTF8(out, u);
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

std::optional<Dictionary> parseStringsFile(std::string_view bytes) {
    auto text = decodeText(bytes);
    if (!text) return std::nullopt;
    return Parser(*text).parse();
}

}  // namespace platform
