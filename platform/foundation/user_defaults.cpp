#include "platform/foundation/user_defaults.hpp"

#include "platform/foundation/paths.hpp"
#include "platform/foundation/property_list.hpp"

namespace platform {

std::optional<Dictionary> dictionaryWithContentsOfFile(const std::filesystem::path& path) {
    return dictionaryFromPropertyListFile(path);
}

std::filesystem::path userPreferencesDirectory() { return userLibraryDirectory() / "Preferences"; }

std::filesystem::path preferencesPathForDomain(std::string_view domain) {
    return userPreferencesDirectory() / (std::string(domain) + ".plist");
}

std::optional<Dictionary> globalPreferences() {
    return dictionaryWithContentsOfFile(preferencesPathForDomain(NSGlobalDomain));
}

std::optional<std::string> appleInterfaceStyle() {
    auto prefs = globalPreferences();
    if (!prefs) return std::nullopt;
    if (const std::string* style = prefs->string("AppleInterfaceStyle")) return *style;
    return std::nullopt;
}

bool isDarkAppearance() {
    auto style = appleInterfaceStyle();
    return style && style->find("Dark") != std::string::npos;
}

}  // namespace platform
