#include "platform/foundation/user_defaults.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "platform/foundation/paths.hpp"
#include "platform/foundation/property_list.hpp"

namespace platform {

namespace {

using SharedPreferences = std::shared_ptr<const Dictionary>;  // null: the file gave none

// The reads kept by the scopes open on this thread. A request reads two or three files, so a
// list searched in order is enough.
struct KeptReads {
    int scopes = 0;
    std::vector<std::pair<std::filesystem::path, SharedPreferences>> files;
};
thread_local KeptReads tKept;

SharedPreferences readPreferences(const std::filesystem::path& path) {
    auto read = [&]() -> SharedPreferences {
        auto d = dictionaryFromPropertyListFile(path, kMaxPreferencesFileBytes);
        return d ? std::make_shared<const Dictionary>(std::move(*d)) : nullptr;
    };
    if (tKept.scopes == 0) return read();
    for (const auto& [kept, preferences] : tKept.files)
        if (kept == path) return preferences;
    SharedPreferences preferences = read();
    tKept.files.emplace_back(path, preferences);
    return preferences;
}

}  // namespace

std::optional<Dictionary> dictionaryWithContentsOfFile(const std::filesystem::path& path) {
    return dictionaryFromPropertyListFile(path);
}

std::optional<Dictionary> preferencesWithContentsOfFile(const std::filesystem::path& path) {
    SharedPreferences preferences = readPreferences(path);
    if (!preferences) return std::nullopt;
    return *preferences;
}

PreferencesReadScope::PreferencesReadScope() { ++tKept.scopes; }

PreferencesReadScope::~PreferencesReadScope() {
    if (--tKept.scopes == 0) tKept.files.clear();
}

std::filesystem::path userPreferencesDirectory() { return userLibraryDirectory() / "Preferences"; }

std::filesystem::path preferencesPathForDomain(std::string_view domain) {
    return userPreferencesDirectory() / (std::string(domain) + ".plist");
}

std::optional<Dictionary> globalPreferences() {
    return preferencesWithContentsOfFile(preferencesPathForDomain(NSGlobalDomain));
}

std::optional<std::string> appleInterfaceStyle() {
    // Asked for every named colour a page converts: the shared read spares a copy of the whole
    // domain each time.
    const SharedPreferences prefs = readPreferences(preferencesPathForDomain(NSGlobalDomain));
    if (!prefs) return std::nullopt;
    if (const std::string* style = prefs->string("AppleInterfaceStyle")) return *style;
    return std::nullopt;
}

bool isDarkAppearance() {
    auto style = appleInterfaceStyle();
    return style && style->find("Dark") != std::string::npos;
}

}  // namespace platform
