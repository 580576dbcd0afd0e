/*
 * Maps an XMP thumbnail format word to a MIME type by linear lookup in a four-entry table.
 */
#include "inspection/mime_type_from_xmp_type.hpp"

#include <array>
#include <utility>

std::optional<std::string_view> MIMETypeFromXMPType(std::string_view format) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kTypes{{
        {"JPEG", "image/jpeg"},
        {"PNG", "image/png"},
        {"TIFF", "image/tiff"},
        {"PDF", "application/pdf"},
    }};
    // Exact comparison, so "jpeg" gives none.
    for (const auto& [word, mime] : kTypes)
        if (word == format) return mime;
    return std::nullopt;
}
