/*
 * Reads a bundle folder: its Info.plist, its resources and executable, and its .strings tables.
 * The constructor loads the info dictionary and then overlays the InfoPlist string table onto a
 * copy of it, so stringTable already runs during construction. Resources sit under
 * Contents/Resources, or in the folder itself when flat_ is set, as it is for the main program
 * folder. Each string table is parsed once per name and kept under tablesLock_.
 */
#include "platform/foundation/bundle.hpp"

#include <system_error>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/paths.hpp"
#include "platform/foundation/property_list.hpp"

namespace platform {

namespace fs = std::filesystem;

namespace {

// The languages this process offers, most preferred first. "English" is the old folder name of
// "en"; "Base" holds what is not translated.
constexpr std::string_view kLocalizations[] = {"en", "English", "Base"};

// The error_code overloads make an unreadable or missing path read as false instead of throwing.
bool isDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool pathExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// A resource name must stay inside the bundle: no absolute names, no "..".
bool isSafeName(const fs::path& name) {
    // An empty name would name the resources folder itself. A name like "a/../../x" is refused at
    // its first "..".
    if (name.empty() || name.is_absolute()) return false;
    for (const auto& part : name)
        if (part == "..") return false;
    return true;
}

}  // namespace

Bundle::Bundle(fs::path path, bool isMainProgramFolder) : path_(std::move(path)), flat_(isMainProgramFolder) {
    // The Contents layout is tried before the flat one. When neither parses, info_ stays an empty
    // dictionary.
    for (const fs::path& candidate : {path_ / "Contents" / "Info.plist", path_ / "Info.plist"}) {
        if (auto d = dictionaryFromPropertyListFile(candidate)) {
            info_ = std::move(*d);
            break;
        }
    }
    // Each InfoPlist.strings entry replaces the plain value of the same key, while keys without a
    // translation keep their Info.plist value.
    localizedInfo_ = info_;
    for (const auto& [key, value] : stringTable("InfoPlist")) localizedInfo_.set(key, value);
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const fs::path& path) {
    // Only the folder is checked, so a folder with no Info.plist still gives a bundle, with empty
    // info.
    if (!isDirectory(path)) return nullptr;
    return std::make_shared<Bundle>(path);
}

std::shared_ptr<Bundle> Bundle::mainBundle() {
    static const std::shared_ptr<Bundle> main = [] {
        std::error_code ec;
        const std::optional<fs::path> folder = executableFolder();
        // Without a known executable folder the working directory is used. If that fails too, the
        // path is empty.
        return std::make_shared<Bundle>(folder ? *folder : fs::current_path(ec), true);
    }();
    return main;
}

const Dictionary& Bundle::infoDictionary() const { return info_; }

Dictionary Bundle::localizedInfoDictionary() const { return localizedInfo_; }

// This reads the localized copy, so translated values win; bundleIdentifier reads the untranslated
// info_.
const Value* Bundle::objectForInfoDictionaryKey(std::string_view key) const { return localizedInfo_.get(key); }

std::optional<std::string> Bundle::bundleIdentifier() const {
    if (const std::string* id = info_.string("CFBundleIdentifier")) return *id;
    return std::nullopt;
}

fs::path Bundle::resourcesPath() const { return flat_ ? path_ : path_ / "Contents" / "Resources"; }

std::vector<std::string> Bundle::preferredLocalizations() const {
    std::vector<std::string> out;
    // The order is kLocalizations' own, kept only where that .lproj folder exists.
    for (std::string_view l : kLocalizations)
        if (isDirectory(resourcesPath() / (std::string(l) + ".lproj"))) out.emplace_back(l);
    return out;
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name, std::string_view type) const {
    std::string file(name);
    if (!type.empty()) {
        // Both "png" and ".png" as type turn "icon" into "icon.png".
        if (type.front() != '.') file += '.';
        file += type;
    }
    if (!isSafeName(file)) return std::nullopt;
    const fs::path resources = resourcesPath();
    // A file outside the .lproj folders wins over any localized copy.
    if (pathExists(resources / file)) return resources / file;
    for (const std::string& l : preferredLocalizations()) {
        const fs::path p = resources / (l + ".lproj") / file;
        if (pathExists(p)) return p;
    }
    return std::nullopt;
}

std::optional<fs::path> Bundle::executablePath() const {
    const std::string* name = info_.string("CFBundleExecutable");
    if (!name || !isSafeName(*name)) return std::nullopt;
    const fs::path p = flat_ ? path_ / *name : path_ / "Contents" / "MacOS" / *name;
    if (!pathExists(p)) return std::nullopt;
    return p;
}

// The table of the most preferred localization that has one, else a table outside the .lproj
// folders; an empty table when there is none or it does not parse.
const Dictionary& Bundle::stringTable(std::string_view table) const {
    // The lock is held through the parse, so two threads asking for one table parse it once.
    std::lock_guard lock(tablesLock_);
    if (auto it = tables_.find(table); it != tables_.end()) return it->second;
    Dictionary parsed;
    const std::string file = std::string(table) + ".strings";
    if (isSafeName(file)) {
        std::vector<fs::path> candidates;
        for (const std::string& l : preferredLocalizations()) candidates.push_back(resourcesPath() / (l + ".lproj") / file);
        candidates.push_back(resourcesPath() / file);
        for (const auto& p : candidates) {
            auto bytes = readWholeFile(p);
            // The first readable file decides: if it does not parse, the table is empty and later
            // candidates are not tried.
            if (!bytes) continue;
            if (auto d = parseStringsFile(*bytes)) parsed = std::move(*d);
            break;
        }
    }
    // Map nodes never move, so the reference stays good while the bundle lives.
    return tables_.emplace(std::string(table), std::move(parsed)).first->second;
}

std::string Bundle::localizedString(std::string_view key, std::optional<std::string_view> value,
                                    std::string_view table) const {
    if (table.empty()) table = "Localizable";
    if (const std::string* s = stringTable(table).string(key)) return *s;
    // An empty value falls back to the key, as a missing one does.
    if (value && !value->empty()) return std::string(*value);
    return std::string(key);
}

std::string LocalizedString(std::string_view key) { return Bundle::mainBundle()->localizedString(key); }

}  // namespace platform
