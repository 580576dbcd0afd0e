#include "platform/foundation/scanner.hpp"

#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <vector>

#include "platform/foundation/unicode.hpp"
#include "platform/foundation/utf.hpp"

namespace platform {

struct Scanner::Folded {
    std::vector<char32_t> chars;
};

namespace {

// Simple (one-to-one) case folding keeps every match the same number of characters long as the
// target, which is what lets a scan hand back the text exactly as it stands.
char32_t foldChar(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    return simpleCaseFolding(c);
}

const std::array<char32_t, 256>& latin1Folds() {
    static const std::array<char32_t, 256> table = [] {
        std::array<char32_t, 256> t{};
        for (char32_t c = 0; c < 256; ++c) t[c] = foldChar(c);
        return t;
    }();
    return table;
}

bool isLatin1Skipped(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

Scanner::Scanner(std::string text, Encoding encoding) : text_(std::move(text)), encoding_(encoding) {}

void Scanner::setScanLocation(std::size_t location) { pos_ = location < text_.size() ? location : text_.size(); }

bool Scanner::charactersToBeSkipped(char32_t c) const {
    if (encoding_ == Encoding::Latin1) return c < 256 && isLatin1Skipped(static_cast<unsigned char>(c));
    return isUnicodeWhiteSpace(c);
}

// One character at pos. Bytes that do not start a well-formed UTF-8 sequence count as one
// character each (U+FFFD), so a scan always makes progress and never reads past the text.
char32_t Scanner::decodeAt(std::size_t pos, std::size_t* length) const {
    const auto b = static_cast<unsigned char>(text_[pos]);
    *length = 1;
    if (encoding_ == Encoding::Latin1 || b < 0x80) return b;
    const auto c = decodeUTF8(text_, pos);
    if (!c) return 0xFFFD;
    *length = c->length;
    return c->codePoint;
}

std::size_t Scanner::skipFrom(std::size_t pos) const {
    while (pos < text_.size()) {
        std::size_t len;
        if (!charactersToBeSkipped(decodeAt(pos, &len))) break;
        pos += len;
    }
    return pos;
}

bool Scanner::isAtEnd() const { return skipFrom(pos_) == text_.size(); }

Scanner::Folded Scanner::fold(std::string_view target) const {
    // The target is read in the text's own encoding: a scanner over bytes is given byte texts.
    Scanner reader{std::string(target), encoding_};
    Folded out;
    for (std::size_t p = 0, len; p < target.size(); p += len) out.chars.push_back(foldChar(reader.decodeAt(p, &len)));
    return out;
}

bool Scanner::matchAt(std::size_t pos, const Folded& target, std::size_t* end) const {
    if (encoding_ == Encoding::Latin1) {
        if (target.chars.size() > text_.size() - pos) return false;
        const auto& folds = latin1Folds();
        for (std::size_t i = 0; i < target.chars.size(); ++i)
            if (folds[static_cast<unsigned char>(text_[pos + i])] != target.chars[i]) return false;
        *end = pos + target.chars.size();
        return true;
    }
    for (char32_t want : target.chars) {
        if (pos >= text_.size()) return false;
        std::size_t len;
        if (foldChar(decodeAt(pos, &len)) != want) return false;
        pos += len;
    }
    *end = pos;
    return true;
}

bool Scanner::scanString(std::string_view target, std::string* into) {
    if (target.empty()) return false;
    const std::size_t start = skipFrom(pos_);
    std::size_t end;
    if (!matchAt(start, fold(target), &end)) return false;
    if (into) *into = text_.substr(start, end - start);
    pos_ = end;
    return true;
}

bool Scanner::scanUpToString(std::string_view target, std::string* into) {
    const std::size_t start = skipFrom(pos_);
    std::size_t stop = text_.size();
    if (!target.empty()) {
        const Folded folded = fold(target);
        const char32_t first = folded.chars.front();
        std::size_t end;
        if (onlyItselfFoldsTo(first)) {
            // Only that very byte can begin a match, in either encoding (it is never part of a
            // longer UTF-8 character): jump from one to the next.
            for (std::size_t p = start; p < text_.size(); ++p) {
                const void* at = std::memchr(text_.data() + p, static_cast<int>(first), text_.size() - p);
                if (!at) break;
                p = static_cast<std::size_t>(static_cast<const char*>(at) - text_.data());
                if (matchAt(p, folded, &end)) {
                    stop = p;
                    break;
                }
            }
        } else if (encoding_ == Encoding::Latin1) {
            // Document windows are large: look the first character up in the byte table.
            const auto& folds = latin1Folds();
            for (std::size_t p = start; p < text_.size(); ++p) {
                if (folds[static_cast<unsigned char>(text_[p])] == first && matchAt(p, folded, &end)) {
                    stop = p;
                    break;
                }
            }
        } else {
            for (std::size_t p = start, len; p < text_.size(); p += len) {
                if (foldChar(decodeAt(p, &len)) == first && matchAt(p, folded, &end)) {
                    stop = p;
                    break;
                }
            }
        }
    }
    if (stop == start) return false;
    if (into) *into = text_.substr(start, stop - start);
    pos_ = stop;
    return true;
}

bool Scanner::scanSignedDigits(bool* negative, std::string_view* digits, std::size_t* end) const {
    std::size_t p = skipFrom(pos_);
    *negative = false;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) *negative = text_[p++] == '-';
    const std::size_t first = p;
    while (p < text_.size() && isDigit(text_[p])) ++p;
    if (p == first) return false;
    *digits = std::string_view(text_).substr(first, p - first);
    *end = p;
    return true;
}

namespace {
template <class T>
T saturatingDecimal(std::string_view digits, bool negative) {
    // Accumulate towards the sign so the most negative value is reachable, and stop at the limit.
    constexpr T lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
    T v = 0;
    for (char ch : digits) {
        const T d = ch - '0';
        if (negative) {
            if (v < (lo + d) / 10) return lo;
            v = v * 10 - d;
        } else {
            if (v > (hi - d) / 10) return hi;
            v = v * 10 + d;
        }
    }
    return v;
}
}  // namespace

bool Scanner::scanInt(std::int32_t* value) {
    bool negative;
    std::string_view digits;
    std::size_t end;
    if (!scanSignedDigits(&negative, &digits, &end)) return false;
    if (value) *value = saturatingDecimal<std::int32_t>(digits, negative);
    pos_ = end;
    return true;
}

bool Scanner::scanInteger(std::int64_t* value) {
    bool negative;
    std::string_view digits;
    std::size_t end;
    if (!scanSignedDigits(&negative, &digits, &end)) return false;
    if (value) *value = saturatingDecimal<std::int64_t>(digits, negative);
    pos_ = end;
    return true;
}

bool Scanner::scanDouble(double* value) {
    const std::size_t start = skipFrom(pos_);
    std::size_t p = start;
    const std::size_t n = text_.size();
    if (p < n && (text_[p] == '+' || text_[p] == '-')) ++p;
    std::size_t digits = 0;
    while (p < n && isDigit(text_[p])) ++p, ++digits;
    if (p < n && text_[p] == '.') {
        ++p;
        while (p < n && isDigit(text_[p])) ++p, ++digits;
    }
    if (digits == 0) return false;
    if (p < n && (text_[p] == 'e' || text_[p] == 'E')) {
        std::size_t q = p + 1;
        if (q < n && (text_[q] == '+' || text_[q] == '-')) ++q;
        if (q < n && isDigit(text_[q])) {
            while (q < n && isDigit(text_[q])) ++q;
            p = q;
        }
    }
    // The text is cut to exactly the accepted form first, so strtod's wider grammar (hex, inf,
    // nan) never applies.
    const std::string number = text_.substr(start, p - start);
    if (value) *value = strtod_l(number.c_str(), nullptr, cLocale());
    pos_ = p;
    return true;
}

bool Scanner::scanFloat(float* value) {
    double d;
    if (!scanDouble(&d)) return false;
    // A double beyond float's range becomes an infinity, as strtof gives, not an undefined cast.
    constexpr double fmax = std::numeric_limits<float>::max();
    if (value) *value = d > fmax ? HUGE_VALF : d < -fmax ? -HUGE_VALF : static_cast<float>(d);
    return true;
}

}  // namespace platform
