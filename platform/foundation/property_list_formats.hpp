// The two encodings behind property_list.hpp, kept apart so that each reads as one format.
// Internal to the platform library.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

namespace platform::plist_detail {

// Nesting deeper than this is treated as malformed: readers and writers recurse, and no honest
// property list comes near it.
inline constexpr int kMaxDepth = 512;

// Records look keys up linearly, so building one costs the square of its size; a dictionary
// larger than this is refused rather than left to stall the reader. Real ones hold tens of keys.
inline constexpr std::size_t kMaxDictionaryEntries = 8192;

std::optional<Value> readXML(std::string_view bytes);
std::optional<std::string> writeXML(const Value& root);

inline constexpr std::string_view kBinaryMagic = "bplist00";
std::optional<Value> readBinary(std::string_view bytes);
std::optional<std::string> writeBinary(const Value& root);

}  // namespace platform::plist_detail
