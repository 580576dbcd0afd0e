// Finding generator bundles. A generator is a ".qlgenerator" folder whose Info.plist maps the
// Quick Look generator type (CFPlugInTypes) to a factory identifier, names that factory's function
// (CFPlugInFactories) and lists the content types it handles (CFBundleDocumentTypes,
// LSItemContentTypes). Bundles are looked up afresh on every call, in the search path of
// platform/foundation/generator_search_path.hpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/generator_search_path.hpp"
#include "platform/quicklook/uuid.hpp"

namespace platform {

struct GeneratorInfo {
    std::filesystem::path bundlePath;
    std::filesystem::path executablePath;
    UUID factoryID;
    std::string factoryFunction;
    std::vector<std::string> contentTypes;
};

// None when the folder is not a usable generator: no Info.plist, no factory registered for the
// generator type, no function named for it, or no executable.
std::optional<GeneratorInfo> generatorInfoForBundle(const std::filesystem::path& bundle);

// The first usable generator in search order that lists the content type (compared exactly).
std::optional<GeneratorInfo> generatorForContentType(std::string_view contentType);

}  // namespace platform
