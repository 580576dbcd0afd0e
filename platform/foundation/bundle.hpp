// Bundles: a folder with "Contents/Info.plist", resources by name and type, and localized string
// tables ("<lang>.lproj/<table>.strings"). A program's main bundle is the folder that holds its
// executable; its string tables sit directly in that folder's .lproj folders.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.hpp"

namespace platform {

class Bundle {
public:
    // None when the folder does not exist.
    static std::shared_ptr<Bundle> bundleWithPath(const std::filesystem::path& path);
    // The bundle of the running program (the folder holding /proc/self/exe).
    static std::shared_ptr<Bundle> mainBundle();

    const std::filesystem::path& bundlePath() const { return path_; }
    // "Contents/Info.plist", or "Info.plist" in the folder itself; empty when there is none.
    const Dictionary& infoDictionary() const;
    // The info dictionary with the localized InfoPlist.strings entries laid over it.
    Dictionary localizedInfoDictionary() const;
    // The localized value when there is one, else the plain one.
    const Value* objectForInfoDictionaryKey(std::string_view key) const;
    std::optional<std::string> bundleIdentifier() const;

    // "Contents/Resources" for a bundle folder, the folder itself for a main bundle.
    std::filesystem::path resourcesPath() const;
    // Looks in the resources folder, then in the preferred localization's .lproj folder. The type
    // is the file name extension, without its dot (empty: the name is the whole file name).
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type) const;
    // The .lproj folders present, most preferred first: "en", "English", then "Base"; a bundle has
    // no other languages to offer this process.
    std::vector<std::string> preferredLocalizations() const;
    // The executable named by "CFBundleExecutable" in "Contents/MacOS".
    std::optional<std::filesystem::path> executablePath() const;

    // The translation of key in table (default "Localizable"); value when given (and not empty)
    // and there is no translation, else the key itself. Tables are read once and kept.
    std::string localizedString(std::string_view key, std::optional<std::string_view> value = std::nullopt,
                                std::string_view table = "Localizable") const;

    explicit Bundle(std::filesystem::path path, bool isMainProgramFolder = false);

private:
    const Dictionary& stringTable(std::string_view table) const;

    std::filesystem::path path_;
    bool flat_;
    // Read when the bundle is made, so that concurrent readers never race on a lazy fill.
    Dictionary info_;
    Dictionary localizedInfo_;
    mutable std::mutex tablesLock_;
    mutable std::map<std::string, Dictionary, std::less<>> tables_;
};

// The process's string-table lookup (NSLocalizedString): the main bundle's default table, falling
// back to the key.
std::string LocalizedString(std::string_view key);

// Parses a ".strings" file (UTF-8 or UTF-16 with a byte order mark): "key" = "value"; entries,
// comments, escapes. None when the text is malformed.
std::optional<Dictionary> parseStringsFile(std::string_view bytes);

}  // namespace platform
