#include "inspection/palette_thumbnail.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "platform/foundation/scanner.hpp"

namespace {

unsigned hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c;
}

constexpr std::size_t kPaletteEntries = 256;
constexpr std::uint8_t kRunCode = 0xFD;
constexpr std::uint64_t kLongestRun = 255;  // a run's count is one byte

// The most pixels `codeBytes` bytes of codes can paint: a run paints at most 255 pixels for its
// three bytes, any other code one pixel.
std::uint64_t mostPixelsPainted(std::uint64_t codeBytes) { return codeBytes / 3 * kLongestRun + codeBytes % 3; }

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// The digit stream: the text without its line ends and without every "%", the rest taken as UTF-8
// (document bytes above 0x7F become two bytes each, as a text's UTF-8 form has them). Line ends
// are never data: read as digits they would shift the palette and every pixel after them.
std::string digitStream(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '%' || isLineEnd(ch)) continue;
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

std::optional<PaletteThumbnailBlock> findPaletteThumbnailBlock(std::string_view bytes) {
    constexpr std::string_view kMarker = "%AI7_Thumbnail:";
    constexpr std::string_view kDataStart = "Hex Bytes";
    platform::Scanner scanner = platform::Scanner::bytes(std::string(bytes));
    PaletteThumbnailBlock block;
    if (!scanner.scanUpToString(kMarker) || !scanner.scanString(kMarker)) return std::nullopt;
    if (!scanner.scanInt(&block.width) || !scanner.scanInt(&block.height) || !scanner.scanInt(&block.bitsPerPixel))
        return std::nullopt;
    if (!scanner.scanUpToString(kDataStart) || !scanner.scanString(kDataStart)) return std::nullopt;
    const std::string& text = scanner.string();
    if (scanner.scanLocation() >= text.size() || !isLineEnd(text[scanner.scanLocation()])) return std::nullopt;

    // The "%%End" line follows a CR (Mac), or an LF (Unix, and Windows' CR LF): whichever comes
    // first ends the data. Both scans start at the same character, so the shorter text is it.
    const std::size_t dataStart = scanner.scanLocation();
    std::string upToCR, upToLF;
    if (!scanner.scanUpToString("\r%%End", &upToCR)) return std::nullopt;
    scanner.setScanLocation(dataStart);
    if (!scanner.scanUpToString("\n%%End", &upToLF)) return std::nullopt;
    if (upToCR.size() <= upToLF.size()) {
        block.data = std::move(upToCR);
    } else {
        block.data = std::move(upToLF);
        if (block.data.back() == '\r') block.data.pop_back();  // the CR of a CR LF
    }
    return block;
}

std::optional<platform::Bitmap> decodePaletteThumbnail(std::string_view text, std::int32_t width,
                                                       std::int32_t height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const std::string digits = digitStream(text);
    const std::size_t byteCount = digits.size() / 2;  // a lone last digit makes no byte
    auto byteAt = [&](std::size_t i) { return DoubleHexCharsToUnsignedChar(digits.data() + 2 * i); };
    if (byteCount < kPaletteEntries * 3) return std::nullopt;
    // A size the codes cannot fill is a damaged or hostile header: a few kilobytes claiming
    // 8000 x 8000 would otherwise allocate a quarter of a gigabyte of never-painted pixels.
    if (std::uint64_t(width) * std::uint64_t(height) > mostPixelsPainted(byteCount - kPaletteEntries * 3))
        return std::nullopt;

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
