// Property lists, XML and binary, read into and written from the one record type. Numbers keep
// their width and sign (a 64-bit unsigned value above the signed range stays unsigned), reals stay
// reals, and dates keep every second a property list can hold.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/value.hpp"

namespace platform {

enum class PropertyListFormat { XML, Binary };

// None when the bytes are not a property list (of either form) or the file cannot be read (larger
// than maxBytes among them).
std::optional<Value> propertyListFromData(std::string_view bytes);
std::optional<Value> propertyListFromFile(const std::filesystem::path& path,
                                          std::uint64_t maxBytes = kDefaultMaxFileReadBytes);

// A dictionary root, or none (missing, unreadable, larger than maxBytes or another root kind): what
// user defaults and Info.plist readers want.
std::optional<Dictionary> dictionaryFromPropertyListFile(const std::filesystem::path& path,
                                                         std::uint64_t maxBytes = kDefaultMaxFileReadBytes);

// Values that a property list cannot hold (images, colours) make the call fail.
std::optional<std::string> dataFromPropertyList(const Value& root, PropertyListFormat format);
bool writePropertyListFile(const Value& root, const std::filesystem::path& path, PropertyListFormat format);

}  // namespace platform
