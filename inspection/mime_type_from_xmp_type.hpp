// The MIME type of an XMP thumbnail's format word.
#pragma once

#include <optional>
#include <string_view>

// "JPEG", "PNG", "TIFF" and "PDF", compared exactly (case included); none for any other word,
// DNG included.
std::optional<std::string_view> MIMETypeFromXMPType(std::string_view format);
