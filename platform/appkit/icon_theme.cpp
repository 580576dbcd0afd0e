#include "platform/appkit/icon_theme.hpp"

#include <glib.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/foundation/paths.hpp"

namespace fs = std::filesystem;

namespace platform {

namespace {

struct KeyFileDeleter {
    void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

std::optional<int> integerEntry(GKeyFile* file, const char* group, const char* key) {
    GError* error = nullptr;
    const gint value = g_key_file_get_integer(file, group, key, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return value;
}

std::vector<std::string> listEntry(GKeyFile* file, const char* group, const char* key) {
    std::vector<std::string> out;
    gsize count = 0;
    gchar** list = g_key_file_get_string_list(file, group, key, &count, nullptr);
    if (!list) return out;
    for (gsize i = 0; i < count; ++i)
        if (list[i][0]) out.emplace_back(list[i]);
    g_strfreev(list);
    return out;
}

std::optional<IconTheme::Directory> readDirectory(GKeyFile* file, const std::string& path) {
    const char* group = path.c_str();
    const std::optional<int> size = integerEntry(file, group, "Size");
    // A folder that the index lists but does not describe (or describes nonsensically) is passed
    // over, as the desktop's own icon lookup does.
    if (!size || *size <= 0) return std::nullopt;
    IconTheme::Directory d;
    d.path = path;
    d.size = *size;
    d.minSize = integerEntry(file, group, "MinSize").value_or(d.size);
    d.maxSize = integerEntry(file, group, "MaxSize").value_or(d.size);
    d.threshold = integerEntry(file, group, "Threshold").value_or(2);
    d.scale = std::max(1, integerEntry(file, group, "Scale").value_or(1));
    if (gchar* type = g_key_file_get_string(file, group, "Type", nullptr)) {
        const std::string_view t = type;
        d.type = t == "Fixed" ? IconTheme::Directory::Type::Fixed
               : t == "Scalable" ? IconTheme::Directory::Type::Scalable
                                 : IconTheme::Directory::Type::Threshold;
        g_free(type);
    }
    return d;
}

bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

bool IconTheme::Directory::matches(int pixels) const {
    if (scale != 1) return false;
    switch (type) {
        case Type::Fixed: return size == pixels;
        case Type::Scalable: return minSize <= pixels && pixels <= maxSize;
        case Type::Threshold: return size - threshold <= pixels && pixels <= size + threshold;
    }
    return false;
}

int IconTheme::Directory::distance(int pixels) const {
    // Folders drawn for another display scale come last, but still before no icon at all.
    const int penalty = scale == 1 ? 0 : 100000;
    switch (type) {
        case Type::Fixed: return penalty + std::abs(size - pixels);
        case Type::Scalable:
            if (pixels < minSize) return penalty + minSize - pixels;
            if (pixels > maxSize) return penalty + pixels - maxSize;
            return penalty;
        case Type::Threshold:
            if (pixels < size - threshold) return penalty + minSize - pixels;
            if (pixels > size + threshold) return penalty + pixels - maxSize;
            return penalty;
    }
    return INT_MAX;
}

std::vector<fs::path> IconTheme::baseDirectories() {
    std::vector<fs::path> out;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/') out.push_back(fs::path(dataHome) / "icons");
    else if (const std::string home = homeDirectory(); !home.empty()) out.push_back(fs::path(home) / ".local/share/icons");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        if (!dir.empty() && dir.front() == '/') out.push_back(fs::path(dir) / "icons");
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
    return out;
}

std::optional<IconTheme> IconTheme::named(std::string_view name, const std::vector<fs::path>& bases) {
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") return std::nullopt;
    IconTheme theme;
    bool described = false;
    for (const fs::path& base : bases) {
        const fs::path root = base / name;
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        theme.roots_.push_back(root);
        if (described || !isFile(root / "index.theme")) continue;
        KeyFile file(g_key_file_new());
        g_key_file_set_list_separator(file.get(), ',');  // theme indexes separate lists with commas
        if (!g_key_file_load_from_file(file.get(), (root / "index.theme").c_str(), G_KEY_FILE_NONE, nullptr)) continue;
        std::vector<std::string> paths = listEntry(file.get(), "Icon Theme", "Directories");
        for (std::string& extra : listEntry(file.get(), "Icon Theme", "ScaledDirectories")) paths.push_back(std::move(extra));
        for (const std::string& path : paths) {
            if (path.find("..") != std::string::npos || path.front() == '/') continue;
            if (auto d = readDirectory(file.get(), path)) theme.directories_.push_back(std::move(*d));
        }
        described = true;
    }
    if (!described) return std::nullopt;
    return theme;
}

std::optional<fs::path> IconTheme::lookupIcon(std::string_view iconName, int size) const {
    if (iconName.empty() || iconName.find('/') != std::string_view::npos || size <= 0) return std::nullopt;
    static constexpr const char* kExtensions[] = {".png", ".svg"};
    const std::string name(iconName);
    for (const Directory& d : directories_) {
        if (!d.matches(size)) continue;
        for (const fs::path& root : roots_)
            for (const char* ext : kExtensions)
                if (fs::path file = root / d.path / (name + ext); isFile(file)) return file;
    }
    std::optional<fs::path> closest;
    int closestDistance = INT_MAX;
    for (const Directory& d : directories_) {
        const int distance = d.distance(size);
        if (distance >= closestDistance) continue;
        for (const fs::path& root : roots_)
            for (const char* ext : kExtensions)
                if (fs::path file = root / d.path / (name + ext); isFile(file)) {
                    closest = std::move(file);
                    closestDistance = distance;
                    goto nextDirectory;
                }
    nextDirectory:;
    }
    return closest;
}

std::optional<fs::path> iconFileForNames(const std::vector<std::string>& names, int size) {
    static std::vector<IconTheme> themes;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::vector<fs::path> bases = IconTheme::baseDirectories();
        for (const char* name : {"Adwaita", "hicolor"})
            if (auto theme = IconTheme::named(name, bases)) themes.push_back(std::move(*theme));
    });
    for (const IconTheme& theme : themes)
        for (const std::string& name : names)
            if (auto file = theme.lookupIcon(name, size)) return file;
    return std::nullopt;
}

}  // namespace platform
