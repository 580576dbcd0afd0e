/*
 * Builds the ordered list of folders that hold generator bundles, and collects the bundles found
 * in them. The installed folder is located from the file this code was loaded from, using dladdr.
 * The computer's Quick Look folder falls back to that installed folder when MACOS_LOCAL_LIBRARY is
 * unset or empty. The search path lists the QL_GENERATOR_PATH entries first, then both domain
 * folders, and bundle listing walks it in that order.
 */
#include "platform/foundation/generator_search_path.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/foundation/paths.hpp"

namespace platform {

namespace fs = std::filesystem;

std::optional<fs::path> installedGeneratorsFolder() {
#ifdef YF_INSTALLED_GENERATORS
    Dl_info self{};
    // dladdr on this function's own address names the object it was loaded from; a failed lookup
    // or a null file name gives none.
    if (!::dladdr(reinterpret_cast<void*>(&installedGeneratorsFolder), &self) || !self.dli_fname) return std::nullopt;
    return (fs::path(self.dli_fname).parent_path() / YF_INSTALLED_GENERATORS).lexically_normal();
#else
    return std::nullopt;
#endif
}

std::optional<fs::path> quickLookPluginFolder(SearchPathDomainMask domain) {
    if (domain == NSUserDomainMask) return userLibraryDirectory() / "QuickLook";
    if (domain != NSLocalDomainMask) return std::nullopt;
    // A set, non-empty MACOS_LOCAL_LIBRARY names the computer's library outright, so the installed
    // folder is not consulted.
    if (const char* local = std::getenv("MACOS_LOCAL_LIBRARY"); !(local && *local))
        if (std::optional<fs::path> installed = installedGeneratorsFolder()) return installed;
    return localLibraryDirectory() / "QuickLook";
}

std::vector<fs::path> generatorSearchPath() {
    std::vector<fs::path> folders;
    if (const char* list = std::getenv("QL_GENERATOR_PATH")) {
        std::string_view rest(list);
        while (!rest.empty()) {
            // For "a::b" the entries are "a", "", "b"; the empty one is skipped, and the break
            // after the last entry also ends a list with no colon.
            auto colon = rest.find(':');
            auto entry = rest.substr(0, colon);
            if (!entry.empty()) folders.emplace_back(entry);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    const std::optional<fs::path> local = quickLookPluginFolder(NSLocalDomainMask);
    // Both dereferences hold: the user domain always yields a folder, and the local domain yields
    // either the installed folder or the local library one.
    folders.push_back(*quickLookPluginFolder(NSUserDomainMask));
    folders.push_back(*local);
    // With MACOS_LOCAL_LIBRARY unset, the local folder already is the installed one, so the
    // comparison keeps it from being listed twice.
    if (std::optional<fs::path> installed = installedGeneratorsFolder(); installed && installed != local)
        folders.push_back(*installed);
    return folders;
}

std::vector<fs::path> installedGeneratorBundles() {
    std::vector<fs::path> bundles;
    for (const auto& folder : generatorSearchPath()) {
        std::error_code ec;
        std::vector<fs::path> here;
        // A missing or unreadable folder sets ec and ends its loop, adding nothing more; bundles
        // read before an iteration error are still kept.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const auto& p = it->path();
            std::error_code dirEc;
            if (p.extension() == ".qlgenerator" && fs::is_directory(p, dirEc)) here.push_back(p);
        }
        std::sort(here.begin(), here.end());
        bundles.insert(bundles.end(), here.begin(), here.end());
    }
    return bundles;
}

}  // namespace platform
