#include "generator/installation.hpp"

#include <filesystem>

#include "platform/foundation/bundle.hpp"
#include "platform/foundation/generator_search_path.hpp"
#include "platform/foundation/paths.hpp"

namespace {

constexpr std::uint64_t kUserDomain = platform::NSUserDomainMask;
constexpr std::uint64_t kLocalDomain = platform::NSLocalDomainMask;
// Fixed: not derived from the running bundle's name or identifier.
constexpr const char* kBundleFolderName = "Yarrowfen Pro.qlgenerator";

// Filled once by the first call that finds a dictionary; the generator runs one request at a
// time, so no lock guards them.
std::shared_ptr<const platform::Dictionary> gInfoDictionary;
std::shared_ptr<const platform::Dictionary> gLocalizedInfoDictionary;

std::shared_ptr<const platform::Dictionary> installedBundleDictionary(
    std::shared_ptr<const platform::Dictionary>& slot,
    platform::Dictionary (*read)(const platform::Bundle&)) {
    if (slot) return slot;
    const std::optional<std::string> path = YFInstalledPluginPath();
    if (!path) return nullptr;
    const auto bundle = platform::Bundle::bundleWithPath(*path);
    if (!bundle) return nullptr;
    slot = std::make_shared<const platform::Dictionary>(read(*bundle));
    return slot;
}

}  // namespace

bool YFOperatingSystemVersionIsCompatible(BKVersion version) {
    if (!BKVersionIsGreaterThanOrEqualToVersion(version, BKVersionMake(10, 6, 0))) return false;
    return BKVersionIsLessThanVersion(version, BKVersionMake(10, 15, 0));
}

bool YFOperatingSystemIsCompatibleCompatible() {
    return YFOperatingSystemVersionIsCompatible(BKVersionInfo::sharedVersionInfo().currentOperatingSystemVersion());
}

std::string YFPluginPathForDomain(std::uint64_t domain) {
    // The domain's Quick Look plug-in folder: its Library folder's "QuickLook", except that the
    // computer's is where the programs install bundles, so that an installed system finds its own
    // bundle (its name and versions go into the update link).
    const std::optional<std::filesystem::path> folder = platform::quickLookPluginFolder(domain);
    if (!folder) return {};
    return (*folder / kBundleFolderName).string();
}

bool YFPluginInstalledForDomain(std::uint64_t domain) {
    const std::string path = YFPluginPathForDomain(domain);
    if (path.empty()) return false;
    bool isDirectory = false;
    return platform::fileExistsAtPath(path, &isDirectory) && isDirectory;
}

bool YFPluginInstalled() { return YFPluginInstalledForDomain(kUserDomain) || YFPluginInstalledForDomain(kLocalDomain); }

std::optional<std::string> YFInstalledPluginPath() {
    if (YFPluginInstalledForDomain(kUserDomain)) return YFPluginPathForDomain(kUserDomain);
    std::string local = YFPluginPathForDomain(kLocalDomain);
    if (local.empty()) return std::nullopt;
    return local;
}

std::shared_ptr<const platform::Dictionary> YFPluginInfoDictionary() {
    return installedBundleDictionary(gInfoDictionary, [](const platform::Bundle& b) { return b.infoDictionary(); });
}

std::shared_ptr<const platform::Dictionary> YFPluginLocalizedInfoDictionary() {
    return installedBundleDictionary(gLocalizedInfoDictionary,
                                     [](const platform::Bundle& b) { return b.localizedInfoDictionary(); });
}

namespace yf_testing {
void resetPluginInfoDictionaryCaches() {
    gInfoDictionary.reset();
    gLocalizedInfoDictionary.reset();
}
}  // namespace yf_testing
