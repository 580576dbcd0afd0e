#include "generator/text_functions.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "inspection/pdf_extensions.hpp"
#include "platform/coretext/font.hpp"
#include "platform/foundation/case_folding.hpp"
#include "platform/foundation/scanner.hpp"
#include "platform/foundation/unicode.hpp"
#include "platform/foundation/utf.hpp"

const std::string_view NSCTOutlineFontFileURLAttribute = "NSCTOutlineFontFileURLAttribute";

namespace {

constexpr std::string_view kKeyAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

constexpr std::uint64_t kKB = 1024;
constexpr std::uint64_t kMB = 1u << 20;
constexpr std::uint64_t kGB = 1u << 30;
// The text switches unit at 0.9 of the next unit; the thresholds are that product in double
// precision, cut to a whole number.
constexpr std::uint64_t kMBThreshold = static_cast<std::uint64_t>(0.9 * static_cast<double>(kMB));
constexpr std::uint64_t kGBThreshold = static_cast<std::uint64_t>(0.9 * static_cast<double>(kGB));
static_assert(kMBThreshold == 943718 && kGBThreshold == 966367641);

// Whole units plus the fraction, summed into a float: the text shows one decimal of that float.
std::string unitText(std::uint64_t bytes, std::uint64_t unit, const char* name) {
    const float whole = static_cast<float>(bytes / unit);
    const float rest = static_cast<float>(bytes % unit);
    const float value = static_cast<float>(static_cast<double>(whole) + static_cast<double>(rest) / static_cast<double>(unit));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f %s", static_cast<double>(value), name);
    return buf;
}

// ---- Outline file names -------------------------------------------------------------------------

// A cursor that reads the name as the platform scanner does: white space is passed over before
// each read, and characters are whole code points.
class NameReader {
public:
    explicit NameReader(std::string_view s) : s_(s) {}

    bool atEnd() {
        skipWhiteSpace();
        return pos_ >= s_.size();
    }
    // The run of characters for which pred holds, after white space.
    std::string_view takeWhile(const std::function<bool(char32_t)>& pred) {
        skipWhiteSpace();
        std::size_t start = pos_;
        while (pos_ < s_.size()) {
            std::size_t next = pos_;
            if (!pred(decode(next))) break;
            pos_ = next;
        }
        return s_.substr(start, pos_ - start);
    }
    std::string_view takeOne() {
        skipWhiteSpace();
        std::size_t start = pos_;
        if (pos_ < s_.size()) decode(pos_);
        return s_.substr(start, pos_ - start);
    }
    void setPosition(std::size_t p) { pos_ = p; }
    std::size_t position() const { return pos_; }

    // The first n characters of text.
    static std::string_view prefix(std::string_view text, std::size_t n) {
        std::size_t i = 0;
        for (; n > 0 && i < text.size(); --n) decodeAt(text, i);
        return text.substr(0, i);
    }
    static std::size_t length(std::string_view text) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < text.size(); ++count) decodeAt(text, i);
        return count;
    }

private:
    // The character at i, moving i past it; a byte that starts no well-formed character is one
    // character of its own, as the scanner takes it.
    static char32_t decodeAt(std::string_view text, std::size_t& i) {
        const auto c = platform::decodeUTF8(text, i);
        i += c ? c->length : 1;
        return c ? static_cast<char32_t>(c->codePoint) : 0xFFFD;
    }
    char32_t decode(std::size_t& i) const { return decodeAt(s_, i); }
    void skipWhiteSpace() {
        while (pos_ < s_.size()) {
            std::size_t next = pos_;
            if (!platform::isUnicodeWhiteSpace(decode(next))) break;
            pos_ = next;
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

bool isCapital(char32_t c) { return c >= 'A' && c <= 'Z'; }
bool isWordEnd(char32_t c) { return isCapital(c) || c == '-'; }

}  // namespace

std::string GWRandomString(std::int32_t length) {
    std::string out;
    if (length <= 0) return out;
    out.reserve(static_cast<std::size_t>(length));
    for (std::int32_t i = 0; i < length; ++i) out += kKeyAlphabet[arc4random() % kKeyAlphabet.size()];
    return out;
}

std::string GWNumberOfBytesToFileSizeString(std::uint64_t bytes) {
    if (bytes < kMBThreshold) return std::to_string(bytes / kKB) + " KB";
    if (bytes < kGBThreshold) return unitText(bytes, kMB, "MB");
    return unitText(bytes, kGB, "GB");
}

std::string GWOutlineFontFileName(std::string_view postscriptName) {
    constexpr std::size_t kFirstWordLength = 5;
    constexpr std::size_t kLaterWordTail = 2;  // after the word's first character

    NameReader reader(postscriptName);
    std::string out;
    std::size_t outLength = 0;

    std::string_view capitals = reader.takeWhile(isCapital);
    if (capitals.size() >= 2) {
        // An acronym: its first capital is the first word, and every further capital starts a
        // word of its own below.
        out += capitals.front();
        outLength = 1;
        reader.setPosition(static_cast<std::size_t>(capitals.data() - postscriptName.data()) + 1);
    } else {
        out += capitals;
        outLength = capitals.size();
        std::string_view rest = reader.takeWhile([](char32_t c) { return !isWordEnd(c); });
        std::string_view kept = NameReader::prefix(rest, kFirstWordLength - outLength);
        out += kept;
        outLength += NameReader::length(kept);
    }
    reader.takeWhile([](char32_t c) { return c == '-'; });

    while (!reader.atEnd()) {
        out += reader.takeOne();
        std::string_view tail = reader.takeWhile([](char32_t c) { return !isWordEnd(c); });
        out += NameReader::prefix(tail, kLaterWordTail);
        reader.takeWhile([](char32_t c) { return c == '-'; });
    }
    return out;
}

platform::Dictionary GWFontInfoForPostscriptName(std::string_view postscriptName) {
    platform::Dictionary info;
    const platform::Font font = platform::Font::createWithName(postscriptName, 0);

    std::optional<platform::URL> fileURL;
    const std::optional<platform::Value> foundName = font.copyAttribute(platform::kCTFontNameAttribute);
    if (foundName && foundName->string() && *foundName->string() == postscriptName) {
        if (auto url = font.copyAttribute(platform::kCTFontURLAttribute); url && url->url()) {
            fileURL = *url->url();
            info.set(platform::kCTFontURLAttribute, *url);
        }
    }

    const std::optional<platform::Value> format = font.copyAttribute(platform::kCTFontFormatAttribute);
    if (format) info.set(platform::kCTFontFormatAttribute, *format);

    if (fileURL && format && format->intValue() == static_cast<std::int32_t>(platform::FontFormat::PostScript)) {
        const std::string outlineName = GWOutlineFontFileName(postscriptName);
        // A name made only of hyphens and blanks gives no file name; the folder itself is no
        // outline file. A Type 1 font installed as one .pfb/.t1 file (the usual form off the Mac)
        // holds its own outlines, so the derived name often names nothing: only a file that is
        // there is offered, so that no reveal link points at nothing.
        if (!outlineName.empty()) {
            const std::filesystem::path outline = std::filesystem::path(fileURL->path()).parent_path() / outlineName;
            std::error_code error;
            if (std::filesystem::is_regular_file(outline, error))
                info.set(NSCTOutlineFontFileURLAttribute, platform::URL::fileURL(outline.string()));
        }
    }
    return info;
}

std::optional<std::string> GWRowStringFromRowScanner(std::string_view openingMarker, std::string_view closingMarker,
                                                     platform::Scanner& scanner) {
    scanner.setScanLocation(0);
    if (!PDFExtensions::scanPastString(scanner, openingMarker, nullptr, false)) return std::nullopt;
    // The scan passes over white space first, so a line break right after the opening marker is
    // not part of the row; white space before the closing marker is.
    std::string body;
    if (!scanner.scanUpToString(closingMarker, &body)) return std::nullopt;
    if (!scanner.scanString(closingMarker)) return body;
    return std::string(openingMarker) + body + std::string(closingMarker);
}

std::size_t GWReplaceStringWithString(std::optional<std::string_view> target,
                                      std::optional<std::string_view> replacement, std::string* text) {
    if (!target || !text || text->empty()) return 0;
    return platform::replaceOccurrencesIgnoringCase(*text, *target, replacement.value_or(std::string_view()));
}
