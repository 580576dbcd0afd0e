// Text compared without regard to case, the platform's way: full Unicode case folding over UTF-8
// ("ß" matches "SS"), whole characters only (a target "s" never matches half of "ß"). A byte that
// is not part of well-formed UTF-8 matches only the same byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Replaces every occurrence of target in text, left to right without overlap; inserted text is not
// searched again. The number of replacements; 0, and text unchanged, for an empty target.
std::size_t replaceOccurrencesIgnoringCase(std::string& text, std::string_view target, std::string_view replacement);

}  // namespace platform
