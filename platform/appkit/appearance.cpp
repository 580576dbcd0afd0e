#include "platform/appkit/appearance.hpp"

#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace platform {

namespace {

thread_local std::optional<Appearance> tCurrent;

// Reads "AppleInterfaceStyle" from the global preferences file; any failure reads as light.
bool globalPreferencesSayDark() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return false;
    std::filesystem::path file = std::filesystem::path(home) / "Library/Preferences/.GlobalPreferences.plist";
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty() || bytes.size() > (1u << 24)) return false;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) return false;
    bool dark = false;
    if (plist_get_node_type(root) == PLIST_DICT) {
        plist_t style = plist_dict_get_item(root, "AppleInterfaceStyle");
        if (style && plist_get_node_type(style) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(style, &text);
            dark = text && std::string(text).find("Dark") != std::string::npos;
            std::free(text);
        }
    }
    plist_free(root);
    return dark;
}

}  // namespace

Appearance systemAppearance() { return globalPreferencesSayDark() ? Appearance::DarkAqua : Appearance::Aqua; }

Appearance currentAppearance() { return tCurrent ? *tCurrent : systemAppearance(); }

void setCurrentAppearance(std::optional<Appearance> appearance) { tCurrent = appearance; }

}  // namespace platform
