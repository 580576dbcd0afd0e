// Where the generator is installed and what its installed Info.plist says, and whether the
// running system is one the generator supports. These look at the bundle installed under the
// fixed name "Yarrowfen Pro.qlgenerator" in a Quick Look folder, not at the running bundle.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "generator/versions.hpp"
#include "platform/foundation/value.hpp"

// 10.6.0 up to, not including, 10.15.0, read once per process through BKVersionInfo.
bool YFOperatingSystemIsCompatibleCompatible();
// The range test itself.
bool YFOperatingSystemVersionIsCompatible(BKVersion version);

// domain is a search-path domain mask: 1 for the user's Library, 2 for the computer's. The
// bundle folder's path in that domain's "QuickLook" folder; the folder need not exist. Empty
// for a domain without a Library folder.
std::string YFPluginPathForDomain(std::uint64_t domain);
// A folder (not a plain file) exists at that domain's bundle path.
bool YFPluginInstalledForDomain(std::uint64_t domain);
bool YFPluginInstalled();
// The user's bundle path when installed there, else the computer's path whether or not
// anything is there; none only when no path can be formed.
std::optional<std::string> YFInstalledPluginPath();

// The installed bundle's information dictionary, plain and localized. Each is kept for the rest
// of the process by the first call that finds one; until then every call looks again. Callers
// share the record and must not change it.
std::shared_ptr<const platform::Dictionary> YFPluginInfoDictionary();
std::shared_ptr<const platform::Dictionary> YFPluginLocalizedInfoDictionary();

namespace yf_testing {
// Empties both dictionary slots, so that each test starts as a fresh process would.
void resetPluginInfoDictionaryCaches();
}  // namespace yf_testing
