/*
 * Decides from a bundle's Info.plist whether it is a usable generator, which factory function to
 * call and which content types it claims. generatorInfoForBundle combines these with the bundle's
 * executable path, and generatorForContentType tries installed bundles in order and takes the
 * first that lists the type. Every call parses each bundle afresh.
 */
#include "platform/quicklook/discovery.hpp"

#include <algorithm>
#include <system_error>

#include "platform/foundation/bundle.hpp"
#include "platform/quicklook/plugin.hpp"

namespace platform {

namespace fs = std::filesystem;

namespace {

// The function a bundle registers for its generator-type factory. Keys are compared as UUIDs, so
// letter case in the Info.plist does not matter.
std::optional<std::pair<UUID, std::string>> generatorFactory(const Dictionary& info) {
    const Dictionary* types = info.dictionary("CFPlugInTypes");
    const Dictionary* factories = info.dictionary("CFPlugInFactories");
    if (!types || !factories) return std::nullopt;
    for (const auto& [typeText, factoryList] : *types) {
        auto type = UUID::fromString(typeText);
        // Only type keys that parse to the generator type and hold an array of factory identifiers
        // are followed; other keys are skipped rather than treated as errors.
        if (!type || *type != kQLGeneratorTypeIDValue || !factoryList.array()) continue;
        for (const Value& factoryText : *factoryList.array()) {
            if (!factoryText.string()) continue;
            auto factory = UUID::fromString(*factoryText.string());
            if (!factory) continue;
            for (const auto& [key, function] : *factories) {
                auto registered = UUID::fromString(key);
                // The first factory in list order whose entry names a non-empty function wins. A
                // listed factory with no entry, or with an empty name, falls through to the next
                // one.
                if (registered && *registered == *factory && function.string() && !function.string()->empty())
                    return std::pair{*factory, *function.string()};
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> handledContentTypes(const Dictionary& info) {
    std::vector<std::string> types;
    const Array* documentTypes = info.array("CFBundleDocumentTypes");
    if (!documentTypes) return types;
    // Entries that are not dictionaries, or that lack an LSItemContentTypes array, are skipped.
    // Strings from all entries are appended in order, with duplicates kept.
    for (const Value& entry : *documentTypes) {
        const Dictionary* d = entry.dictionary();
        const Array* items = d ? d->array("LSItemContentTypes") : nullptr;
        if (!items) continue;
        for (const Value& item : *items)
            if (item.string()) types.push_back(*item.string());
    }
    return types;
}

}  // namespace

std::optional<GeneratorInfo> generatorInfoForBundle(const fs::path& bundlePath) {
    auto bundle = Bundle::bundleWithPath(bundlePath);
    if (!bundle) return std::nullopt;
    const Dictionary& info = bundle->infoDictionary();
    auto factory = generatorFactory(info);
    auto executable = bundle->executablePath();
    // An empty content-type list still gives a result, but generatorForContentType never picks
    // such a bundle.
    if (!factory || !executable) return std::nullopt;
    return GeneratorInfo{bundlePath, *executable, factory->first, factory->second, handledContentTypes(info)};
}

std::optional<GeneratorInfo> generatorForContentType(std::string_view contentType) {
    for (const auto& path : installedGeneratorBundles()) {
        auto info = generatorInfoForBundle(path);
        if (info && std::find(info->contentTypes.begin(), info->contentTypes.end(), contentType) !=
                        info->contentTypes.end())
            return info;
    }
    return std::nullopt;
}

}  // namespace platform
