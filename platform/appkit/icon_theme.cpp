/*
 * Finds themed icon files on disk, following the freedesktop.org icon-theme layout. A theme is
 * gathered from every base folder holding its name, and its sub-folders come from the first
 * index.theme that the content-type module can read. A lookup first tries sub-folders whose size
 * matches exactly, then falls back to the one whose size is nearest. iconFileForNames reads
 * Adwaita and hicolor once per process and keeps answers in a size-capped map shared across
 * threads.
 */
#include "platform/appkit/icon_theme.hpp"

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/appkit/content_type_module.hpp"
#include "platform/foundation/paths.hpp"
#include "platform/foundation/platform_module.hpp"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Answers beyond this count are still computed but no longer remembered.
constexpr std::size_t kMaxRememberedIconLookups = 256;

// A folder the index lists but does not describe (or describes nonsensically) is passed over, as
// the desktop's own icon lookup does.
std::optional<IconTheme::Directory> directoryOf(const YFIconThemeFolder& folder) {
    // A folder without a positive Size is left out altogether. The missing entries below take the
    // usual defaults.
    if (folder.size == kYFIconThemeNoEntry || folder.size <= 0) return std::nullopt;
    const auto entry = [](int value, int otherwise) { return value == kYFIconThemeNoEntry ? otherwise : value; };
    IconTheme::Directory d;
    d.path = folder.path;
    d.size = folder.size;
    // For example, Size 48 with no MinSize, MaxSize or Threshold gives a range of 48 to 48 and a
    // threshold of 2.
    d.minSize = entry(folder.minSize, d.size);
    d.maxSize = entry(folder.maxSize, d.size);
    d.threshold = entry(folder.threshold, 2);
    // A Scale below 1 is raised to 1.
    d.scale = std::max(1, entry(folder.scale, 1));
    if (folder.type) {
        const std::string_view t = folder.type;
        // A missing or unrecognised Type leaves the folder as Threshold.
        d.type = t == "Fixed" ? IconTheme::Directory::Type::Fixed
               : t == "Scalable" ? IconTheme::Directory::Type::Scalable
                                 : IconTheme::Directory::Type::Threshold;
    }
    return d;
}

bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

// The module is loaded by the first call only. A null result is kept as well, so a failed load is
// not retried.
const YFContentTypeModule* contentTypeModule() {
    static const YFContentTypeModule* const module = platformModuleTable<YFContentTypeModule>(
        kYFContentTypeModuleName, kYFContentTypeModuleSymbol, kYFContentTypeModuleABIVersion);
    return module;
}

// Only folders drawn for scale 1 can match exactly.
bool IconTheme::Directory::matches(int pixels) const {
    if (scale != 1) return false;
    switch (type) {
        case Type::Fixed: return size == pixels;
        case Type::Scalable: return minSize <= pixels && pixels <= maxSize;
        // For example, a Threshold folder with size 48 and threshold 2 matches 46 to 50 pixels.
        case Type::Threshold: return size - threshold <= pixels && pixels <= size + threshold;
    }
    return false;
}

// For example, a Fixed 32-pixel folder is 16 away from 48 pixels. The same folder at scale 2 is
// 100016 away.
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
            // Outside the threshold band, the distance is measured from minSize or maxSize, which
            // default to the folder's size.
            if (pixels < size - threshold) return penalty + minSize - pixels;
            if (pixels > size + threshold) return penalty + pixels - maxSize;
            return penalty;
    }
    return INT_MAX;
}

// Only absolute entries are used. A relative $XDG_DATA_HOME falls back to the home folder, and
// relative entries in $XDG_DATA_DIRS are skipped.
std::vector<fs::path> IconTheme::baseDirectories() {
    std::vector<fs::path> out;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/') out.push_back(fs::path(dataHome) / "icons");
    else if (const std::string home = homeDirectory(); !home.empty()) out.push_back(fs::path(home) / ".local/share/icons");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    // An unset or empty $XDG_DATA_DIRS means the standard pair of system folders.
    std::string_view dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        if (!dir.empty() && dir.front() == '/') out.push_back(fs::path(dir) / "icons");
        // Splits on colons. For example, "/a::/b" yields /a and /b, because empty pieces are
        // skipped.
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
    return out;
}

std::optional<IconTheme> IconTheme::named(std::string_view name, const std::vector<fs::path>& bases) {
    // Names that could leave the base folder, or name it itself, are refused.
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..") return std::nullopt;
    IconTheme theme;
    bool described = false;
    for (const fs::path& base : bases) {
        const fs::path root = base / name;
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        // Every matching root adds its files, even after an index has been read from an earlier
        // one.
        theme.roots_.push_back(root);
        // Only the first readable index describes the sub-folders. Later index files are not read.
        if (described || !isFile(root / "index.theme")) continue;
        const YFContentTypeModule* m = contentTypeModule();
        // Without the module no index can be read, so no theme is returned at all.
        if (!m) return std::nullopt;
        const auto append = [](void* context, const YFIconThemeFolder* folder) {
            const std::string_view path = folder->path;
            // Sub-folder paths that could climb out of the theme, or are absolute, are ignored.
            // The module never passes empty paths, so front() has a character to read.
            if (path.find("..") != std::string_view::npos || path.front() == '/') return;
            if (auto d = directoryOf(*folder)) static_cast<IconTheme*>(context)->directories_.push_back(std::move(*d));
        };
        // An unreadable index does not end the search; the next root's index is tried.
        if (!m->readIconThemeIndex((root / "index.theme").c_str(), append, &theme)) continue;
        described = true;
    }
    if (!described) return std::nullopt;
    return theme;
}

std::optional<fs::path> IconTheme::lookupIcon(std::string_view iconName, int size) const {
    // An empty name, a name with a slash or a non-positive size finds nothing.
    if (iconName.empty() || iconName.find('/') != std::string_view::npos || size <= 0) return std::nullopt;
    static constexpr const char* kExtensions[] = {".png", ".svg"};
    const std::string name(iconName);
    // Exact matches are tried in index order, then root order, with .png tried before .svg. The
    // first file that exists wins.
    for (const Directory& d : directories_) {
        if (!d.matches(size)) continue;
        for (const fs::path& root : roots_)
            for (const char* ext : kExtensions)
                if (fs::path file = root / d.path / (name + ext); isFile(file)) return file;
    }
    std::optional<fs::path> closest;
    int closestDistance = INT_MAX;
    // Only a strictly smaller distance replaces the current best, so among equally near folders
    // the earliest listed wins.
    for (const Directory& d : directories_) {
        const int distance = d.distance(size);
        // A folder that cannot beat the best so far is not searched on disk.
        if (distance >= closestDistance) continue;
        for (const fs::path& root : roots_)
            for (const char* ext : kExtensions)
                if (fs::path file = root / d.path / (name + ext); isFile(file)) {
                    closest = std::move(file);
                    closestDistance = distance;
                    // Once a folder holds the file, its other roots and extensions are not
                    // checked.
                    goto nextDirectory;
                }
    nextDirectory:;
    }
    return closest;
}

std::optional<fs::path> iconFileForNames(const std::vector<std::string>& names, int size) {
    // The themes are read once, under call_once, and are only read afterwards, so lookups need no
    // lock for them. A theme that is absent is simply missing from the list.
    static std::vector<IconTheme> themes;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::vector<fs::path> bases = IconTheme::baseDirectories();
        for (const char* name : {"Adwaita", "hicolor"})
            if (auto theme = IconTheme::named(name, bases)) themes.push_back(std::move(*theme));
    });
    // A lookup tries many file names, and a request asks again for kinds it has had already (its
    // own file's, one per linked file of a type): the answers are kept for the process, as the
    // themes are, up to a number that no request's variety of types comes near.
    static std::mutex answersLock;
    // The map is keyed on the whole list of names and the size. Misses are remembered as well as
    // hits.
    static std::map<std::pair<std::vector<std::string>, int>, std::optional<fs::path>> answers;
    auto question = std::make_pair(names, size);
    {
        // The lock is released during the lookup, so two threads may look up the same question.
        // emplace then keeps the first answer.
        const std::lock_guard guard(answersLock);
        if (const auto known = answers.find(question); known != answers.end()) return known->second;
    }
    const auto lookUp = [&]() -> std::optional<fs::path> {
        for (const IconTheme& theme : themes)
            for (const std::string& name : names)
                if (auto file = theme.lookupIcon(name, size)) return file;
        return std::nullopt;
    };
    const std::optional<fs::path> found = lookUp();
    const std::lock_guard guard(answersLock);
    // Once the map is full, new answers are returned without being stored.
    if (answers.size() < kMaxRememberedIconLookups) answers.emplace(std::move(question), found);
    return found;
}

}  // namespace platform
