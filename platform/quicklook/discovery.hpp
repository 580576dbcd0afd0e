// Finding generator bundles. A generator is a ".qlgenerator" folder whose Info.plist maps the
// Quick Look generator type (CFPlugInTypes) to a factory identifier, names that factory's function
// (CFPlugInFactories) and lists the content types it handles (CFBundleDocumentTypes,
// LSItemContentTypes). Bundles are looked up afresh on every call: the search path comes from the
// environment, which tests and callers may change.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/quicklook/uuid.hpp"

namespace platform {

struct GeneratorInfo {
    std::filesystem::path bundlePath;
    std::filesystem::path executablePath;
    UUID factoryID;
    std::string factoryFunction;
    std::vector<std::string> contentTypes;
};

// The folders searched, in order: each folder of QL_GENERATOR_PATH (colon separated, empty
// entries skipped), then ~/Library/QuickLook, then the local Library's QuickLook
// (MACOS_LOCAL_LIBRARY, default /Library).
std::vector<std::filesystem::path> generatorSearchPath();

// Every ".qlgenerator" folder in the search path: folder by folder, by name within a folder.
std::vector<std::filesystem::path> installedGeneratorBundles();

// None when the folder is not a usable generator: no Info.plist, no factory registered for the
// generator type, no function named for it, or no executable.
std::optional<GeneratorInfo> generatorInfoForBundle(const std::filesystem::path& bundle);

// The first usable generator in search order that lists the content type (compared exactly).
std::optional<GeneratorInfo> generatorForContentType(std::string_view contentType);

}  // namespace platform
