// Paths: tilde expansion, the Library folders of the search-path domains, and file attributes.
// The user's Library folder follows HOME, the computer's follows MACOS_LOCAL_LIBRARY (default
// "/Library"), so tests and sandboxes never touch the real folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.hpp"

namespace platform {

// "~" and "~/..." become the current user's home folder (HOME, else the password database);
// "~name" and "~name/..." the home folder of that user. A path naming an unknown user, or not
// starting with a tilde, comes back unchanged.
std::string stringByExpandingTildeInPath(std::string_view path);

// The current user's home folder, without a trailing slash.
std::string homeDirectory();

std::filesystem::path userLibraryDirectory();   // "$HOME/Library"
std::filesystem::path localLibraryDirectory();  // "$MACOS_LOCAL_LIBRARY", else "/Library"

// The folder holding the running program's executable, symbolic links resolved; none when the
// system cannot say.
std::optional<std::filesystem::path> executableFolder();

// The search-path kinds and domains the system uses; the values are the platform's.
enum SearchPathDirectory : unsigned long { NSLibraryDirectory = 5 };
using SearchPathDomainMask = unsigned long;
inline constexpr SearchPathDomainMask NSUserDomainMask = 1;
inline constexpr SearchPathDomainMask NSLocalDomainMask = 2;
inline constexpr SearchPathDomainMask NSNetworkDomainMask = 4;
inline constexpr SearchPathDomainMask NSSystemDomainMask = 8;
inline constexpr SearchPathDomainMask NSAllDomainsMask = 0x0ffff;

// The folders of that kind in the domains asked for, user's first, then local. Without tilde
// expansion the user's folder is written "~/Library". Network and system domains have none here.
std::vector<std::string> NSSearchPathForDirectoriesInDomains(SearchPathDirectory directory, SearchPathDomainMask domains,
                                                             bool expandTilde);

// What the file system says of a path, symbolic links followed.
struct FileAttributes {
    bool isDirectory = false;
    std::uint64_t size = 0;
    Date creationDate;      // the birth time where the file system keeps one, else the modification time
    Date modificationDate;
};

// None when nothing is there (a dangling link included) or it cannot be examined.
std::optional<FileAttributes> attributesOfItemAtPath(const std::filesystem::path& path);
bool fileExistsAtPath(const std::filesystem::path& path, bool* isDirectory = nullptr);

}  // namespace platform
