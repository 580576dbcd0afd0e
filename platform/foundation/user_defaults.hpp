// User defaults as the system keeps them: one property-list file per domain in the user's
// "Library/Preferences" folder, plus the global domain that holds system-wide choices such as the
// appearance. Reading never fails loudly: a file that is missing, unreadable, malformed or not a
// dictionary reads as none.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

namespace platform {

// The dictionary a property-list file holds, or none.
std::optional<Dictionary> dictionaryWithContentsOfFile(const std::filesystem::path& path);

// "~/Library/Preferences" (tilde expanded) and the file of a domain in it ("<domain>.plist").
std::filesystem::path userPreferencesDirectory();
std::filesystem::path preferencesPathForDomain(std::string_view domain);

// The global domain (".GlobalPreferences"), read afresh at each call.
inline constexpr std::string_view NSGlobalDomain = ".GlobalPreferences";
std::optional<Dictionary> globalPreferences();

// "AppleInterfaceStyle" of the global domain, when it is a text.
std::optional<std::string> appleInterfaceStyle();
// The system is in dark mode when that text contains "Dark".
bool isDarkAppearance();

}  // namespace platform
