// Icon themes as freedesktop.org desktops lay them out: a theme is a folder named
// after it under one or more base folders, whose "index.theme" lists the sub-folders with the
// pixel sizes their icons are drawn for. An icon is a file "<name>.png" or "<name>.svg" in one of
// them. Symbolic icons and XPM files are not looked for: the workspace wants coloured icons.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct YFContentTypeModule;

namespace platform {

class IconTheme {
public:
    // Where themes live, in the order they are searched: $XDG_DATA_HOME/icons (else
    // ~/.local/share/icons), then "icons" in each of $XDG_DATA_DIRS (else /usr/local/share and
    // /usr/share).
    static std::vector<std::filesystem::path> baseDirectories();

    // The theme of that name: every base folder that holds a folder of the name contributes its
    // files, and the first "index.theme" found describes the sub-folders. None without one.
    static std::optional<IconTheme> named(std::string_view name, const std::vector<std::filesystem::path>& bases);

    // The file of the icon that suits `size` pixels best: a sub-folder made for that size first,
    // else the one nearest to it. None when the theme has no such icon.
    std::optional<std::filesystem::path> lookupIcon(std::string_view iconName, int size) const;

    struct Directory {
        enum class Type { Fixed, Scalable, Threshold };
        std::string path;
        Type type = Type::Threshold;
        int size = 0, minSize = 0, maxSize = 0, threshold = 2, scale = 1;
        bool matches(int pixels) const;
        int distance(int pixels) const;
    };

private:
    std::vector<std::filesystem::path> roots_;
    std::vector<Directory> directories_;
};

// The file of the first of `names` that the desktop's themes hold, looked for in Adwaita, then in
// hicolor (the theme every other one falls back to), suited to `size` pixels. The themes are read
// once per process, and each answer is kept for it.
std::optional<std::filesystem::path> iconFileForNames(const std::vector<std::string>& names, int size);

// The module that makes the icon lookup's GIO and GLib calls (content_type_module.hpp), loaded by the
// first call; null when it cannot be loaded (then no theme is read and every file gets the generic
// icon).
const YFContentTypeModule* contentTypeModule();

}  // namespace platform
