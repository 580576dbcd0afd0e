// Reads the type and pixel size of a written image file from its own header, without the library
// that wrote it, so that the writers' tests do not trust the code under test. PNG and TIFF are
// decoded in full by the image layer's readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/appkit/image.hpp"
#include "platform/appkit/image_formats.hpp"

namespace imgtest {

struct ImageFileInfo {
    std::string type;  // the type identifier the bytes show
    int width = 0, height = 0;
    friend bool operator==(const ImageFileInfo&, const ImageFileInfo&) = default;
};

namespace detail {
inline std::uint32_t le16(const std::string& s, std::size_t at) {
    return std::uint8_t(s[at]) | (std::uint8_t(s[at + 1]) << 8);
}
inline std::uint32_t le32(const std::string& s, std::size_t at) { return le16(s, at) | (le16(s, at + 2) << 16); }
inline std::uint32_t be16(const std::string& s, std::size_t at) {
    return (std::uint8_t(s[at]) << 8) | std::uint8_t(s[at + 1]);
}
inline std::uint32_t be32(const std::string& s, std::size_t at) { return (be16(s, at) << 16) | be16(s, at + 2); }
}  // namespace detail

inline std::optional<ImageFileInfo> imageFileInfo(const std::string& s) {
    using namespace detail;
    auto decoded = [](const char* type, std::optional<platform::Bitmap> b) -> std::optional<ImageFileInfo> {
        if (!b) return std::nullopt;
        return ImageFileInfo{type, b->width, b->height};
    };
    if (s.size() < 26) return std::nullopt;
    if (s.rfind("\x89PNG", 0) == 0) return decoded("public.png", platform::decodePNG(s));
    if (s.rfind("II*", 0) == 0 || s.rfind("MM", 0) == 0) return decoded("public.tiff", platform::decodeTIFF(s));
    if (s.rfind("\xFF\xD8", 0) == 0) {
        // Walk the segments to the frame header; the file must end with its end marker.
        if (s.compare(s.size() - 2, 2, "\xFF\xD9") != 0) return std::nullopt;
        for (std::size_t at = 2; at + 9 < s.size(); at += 2 + be16(s, at + 2)) {
            if (std::uint8_t(s[at]) != 0xFF) return std::nullopt;
            const std::uint8_t marker = s[at + 1];
            if (marker == 0xC0 || marker == 0xC2)
                return ImageFileInfo{"public.jpeg", int(be16(s, at + 7)), int(be16(s, at + 5))};
        }
        return std::nullopt;
    }
    if (s.rfind("GIF89a", 0) == 0 && s.back() == ';')
        return ImageFileInfo{"com.compuserve.gif", int(le16(s, 6)), int(le16(s, 8))};
    if (s.rfind("BM", 0) == 0 && le32(s, 2) == s.size())
        return ImageFileInfo{"com.microsoft.bmp", int(le32(s, 18)), int(le32(s, 22))};
    if (s.rfind(std::string("\0\0\0\x0CjP  \r\n\x87\n", 12), 0) == 0) {
        const auto at = s.find("ihdr");
        if (at == std::string::npos || at + 12 > s.size()) return std::nullopt;
        return ImageFileInfo{"public.jpeg-2000", int(be32(s, at + 8)), int(be32(s, at + 4))};
    }
    return std::nullopt;
}

}  // namespace imgtest
