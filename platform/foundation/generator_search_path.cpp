#include "platform/foundation/generator_search_path.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/foundation/paths.hpp"

namespace platform {

namespace fs = std::filesystem;

std::vector<fs::path> generatorSearchPath() {
    std::vector<fs::path> folders;
    if (const char* list = std::getenv("QL_GENERATOR_PATH")) {
        std::string_view rest(list);
        while (!rest.empty()) {
            auto colon = rest.find(':');
            auto entry = rest.substr(0, colon);
            if (!entry.empty()) folders.emplace_back(entry);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    folders.push_back(userLibraryDirectory() / "QuickLook");
    folders.push_back(localLibraryDirectory() / "QuickLook");
#ifdef YF_INSTALLED_GENERATORS
    // Found from the program rather than from a prefix written in at build time, so that an
    // installed tree works wherever it was installed or moved to, with an empty home, and inside a
    // desktop's thumbnailer sandbox, which shows none of the home or Library folders.
    if (auto program = executableFolder()) folders.push_back((*program / YF_INSTALLED_GENERATORS).lexically_normal());
#endif
    return folders;
}

std::vector<fs::path> installedGeneratorBundles() {
    std::vector<fs::path> bundles;
    for (const auto& folder : generatorSearchPath()) {
        std::error_code ec;
        std::vector<fs::path> here;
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
