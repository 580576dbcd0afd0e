// User defaults as the system keeps them: one property-list file per domain in the user's
// "Library/Preferences" folder, plus the global domain that holds system-wide choices such as the
// appearance. Reading never fails loudly: a file that is missing, unreadable, malformed or not a
// dictionary reads as none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

namespace platform {

// The dictionary a property-list file holds, or none.
std::optional<Dictionary> dictionaryWithContentsOfFile(const std::filesystem::path& path);

// The largest preferences file read. The ones the system and applications write hold tens of
// kilobytes; a file many times that is no preferences file anyone meant, and every request that
// asks would pay for reading and parsing it (a third of a second for 60 MB, each time).
inline constexpr std::uint64_t kMaxPreferencesFileBytes = std::uint64_t{4} << 20;

// The dictionary of a preferences file, or none: missing, unreadable, larger than
// kMaxPreferencesFileBytes, malformed or holding another root kind. Inside a PreferencesReadScope
// each file is read once.
std::optional<Dictionary> preferencesWithContentsOfFile(const std::filesystem::path& path);

// Held by a request for its length, so that the request reads each preferences file at most
// once: while a scope lives on the calling thread, the first read of a path is kept and later
// reads of that path answer it without touching the file. The kept reads go when the outermost
// scope ends, so the next request reads the files afresh and a change made in between applies.
// Scopes nest; without one every read goes to the file.
class PreferencesReadScope {
public:
    PreferencesReadScope();
    ~PreferencesReadScope();
    PreferencesReadScope(const PreferencesReadScope&) = delete;
    PreferencesReadScope& operator=(const PreferencesReadScope&) = delete;
};

// "~/Library/Preferences" (tilde expanded) and the file of a domain in it ("<domain>.plist").
std::filesystem::path userPreferencesDirectory();
std::filesystem::path preferencesPathForDomain(std::string_view domain);

// The global domain (".GlobalPreferences"), read as preferencesWithContentsOfFile reads.
inline constexpr std::string_view NSGlobalDomain = ".GlobalPreferences";
std::optional<Dictionary> globalPreferences();

// "AppleInterfaceStyle" of the global domain, when it is a text.
std::optional<std::string> appleInterfaceStyle();
// The system is in dark mode when that text contains "Dark".
bool isDarkAppearance();

}  // namespace platform
