// Where generator bundles are installed. Both the type registry (which reads the types bundles
// declare) and the Quick Look service (which loads them) start from this list, so it sits below
// both. Looked up afresh on every call: the search path comes from the environment, which tests
// and callers may change.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/foundation/paths.hpp"

namespace platform {

// The folder the programs install generator bundles into (<prefix>/<libdir>/quicklook), found from
// the platform library's own folder (<prefix>/<libdir>/yarrowfen), so that an installed tree works
// wherever it was installed or moved to, with an empty home, and inside a desktop's thumbnailer
// sandbox, which shows none of the home or Library folders. None when the system cannot say where
// the library is.
std::optional<std::filesystem::path> installedGeneratorsFolder();

// The Quick Look plug-in folder of a search-path domain: the user's is "~/Library/QuickLook"; the
// computer's is "$MACOS_LOCAL_LIBRARY/QuickLook" when that is set, and otherwise the folder the
// programs install bundles into (this system has no "/Library"; "/Library/QuickLook" only when
// that folder cannot be found). None for another domain.
std::optional<std::filesystem::path> quickLookPluginFolder(SearchPathDomainMask domain);

// The folders searched, in order: each folder of QL_GENERATOR_PATH (colon separated, empty
// entries skipped), then the user's Quick Look plug-in folder, then the computer's, then the
// bundles installed with the programs when the computer's folder is elsewhere.
std::vector<std::filesystem::path> generatorSearchPath();

// Every ".qlgenerator" folder in the search path: folder by folder, by name within a folder.
std::vector<std::filesystem::path> installedGeneratorBundles();

}  // namespace platform
