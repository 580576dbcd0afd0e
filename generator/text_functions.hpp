// Small text operations of the preview page: the request's instance key, the file size text, the
// font info of the font rows, row blocks and marker replacement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

namespace platform {
class Scanner;
}

// The key of a font info record under which the Type 1 outline file's URL is kept (the other two
// keys are platform::kCTFontURLAttribute and platform::kCTFontFormatAttribute).
extern const std::string_view NSCTOutlineFontFileURLAttribute;

// length characters drawn from [a-zA-Z0-9] with arc4random. The modulo bias (2^32 mod 62) is far
// too small to matter for attachment names, so it is left uncorrected.
std::string GWRandomString(std::int32_t length);

// "921 KB", "0.9 MB", "5.0 GB": whole KB below 0.9 MB, one decimal above.
std::string GWNumberOfBytesToFileSizeString(std::uint64_t bytes);

// The installed font's file URL (only when the font found really has this PostScript name), its
// format number (also for a substitute), and for a Type 1 font the URL of its outline file, which
// sits beside the font file under the name GWOutlineFontFileName gives, when that file exists.
// Never fails.
platform::Dictionary GWFontInfoForPostscriptName(std::string_view postscriptName);

// The classic Type 1 outline file name: up to five characters of the first word and three of each
// later one, words starting at capitals, hyphens dropped ("Quillon-BoldItalic" -> "QuillBolIta").
std::string GWOutlineFontFileName(std::string_view postscriptName);

// The row block from the first opening marker to the closing marker after it, with the markers
// as passed in. None when the opening marker is missing or nothing stands between the markers;
// the unmarked rest of the text when the closing marker is missing. Moves the scanner.
std::optional<std::string> GWRowStringFromRowScanner(std::string_view openingMarker, std::string_view closingMarker,
                                                     platform::Scanner& scanner);

// Replaces every occurrence of target in *text, compared without regard to case over UTF-8 with
// Unicode case folding, left to right without overlap; inserted text is not searched again. A
// missing replacement counts as the empty text. Returns the number of replacements; 0 and no
// change when target is missing or empty or text is null.
std::size_t GWReplaceStringWithString(std::optional<std::string_view> target,
                                      std::optional<std::string_view> replacement, std::string* text);
