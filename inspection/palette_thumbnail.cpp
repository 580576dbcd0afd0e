#include "inspection/palette_thumbnail.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace {

unsigned hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c;
}

constexpr std::size_t kPaletteEntries = 256;
constexpr std::uint8_t kRunCode = 0xFD;

// The digit stream: every carriage return + "%" removed, then every "%" left, and the rest taken as
// UTF-8 (document bytes above 0x7F become two bytes each, as a text's UTF-8 form has them).
std::string digitStream(std::string_view text) {
    std::string withoutBreaks;
    withoutBreaks.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        withoutBreaks.push_back(text[i]);
    }
    std::string out;
    out.reserve(withoutBreaks.size());
    for (char ch : withoutBreaks) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '%') continue;
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace

unsigned char DoubleHexCharsToUnsignedChar(const char* chars) {
    const unsigned high = hexValue(static_cast<unsigned char>(chars[0]));
    const unsigned low = hexValue(static_cast<unsigned char>(chars[1]));
    return static_cast<unsigned char>((high * 16 + low) & 0xFF);
}

namespace yf {

std::optional<platform::Bitmap> decodePaletteThumbnail(std::string_view text, std::int32_t width,
                                                       std::int32_t height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const std::string digits = digitStream(text);
    const std::size_t byteCount = digits.size() / 2;  // a lone last digit makes no byte
    auto byteAt = [&](std::size_t i) { return DoubleHexCharsToUnsignedChar(digits.data() + 2 * i); };
    if (byteCount < kPaletteEntries * 3) return std::nullopt;

    std::array<std::uint32_t, kPaletteEntries> palette;
    for (std::size_t i = 0; i < kPaletteEntries; ++i) {
        palette[i] = 0xFF000000u | std::uint32_t{byteAt(3 * i)} << 16 | std::uint32_t{byteAt(3 * i + 1)} << 8 |
                     byteAt(3 * i + 2);
    }

    auto bitmap = platform::Bitmap::make(width, height);
    if (!bitmap) return std::nullopt;
    std::fill(bitmap->pixels.begin(), bitmap->pixels.end(), 0xFF000000u);
    const std::size_t total = bitmap->pixels.size();
    std::size_t written = 0;
    for (std::size_t pos = kPaletteEntries * 3; pos < byteCount && written < total;) {
        const std::uint8_t code = byteAt(pos++);
        if (code != kRunCode) {
            bitmap->pixels[written++] = palette[code];
            continue;
        }
        if (byteCount - pos < 2) break;  // the stream ends inside a run
        const std::size_t count = std::min<std::size_t>(byteAt(pos), total - written);
        const std::uint32_t colour = palette[byteAt(pos + 1)];
        pos += 2;
        std::fill_n(bitmap->pixels.begin() + static_cast<std::ptrdiff_t>(written), count, colour);
        written += count;
    }
    return bitmap;
}

}  // namespace yf
