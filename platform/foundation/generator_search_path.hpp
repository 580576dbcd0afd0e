// Where generator bundles are installed. Both the type registry (which reads the types bundles
// declare) and the Quick Look service (which loads them) start from this list, so it sits below
// both. Looked up afresh on every call: the search path comes from the environment, which tests
// and callers may change.
#pragma once

#include <filesystem>
#include <vector>

namespace platform {

// The folders searched, in order: each folder of QL_GENERATOR_PATH (colon separated, empty
// entries skipped), then ~/Library/QuickLook, then the local Library's QuickLook
// (MACOS_LOCAL_LIBRARY, default /Library), then the bundles installed with the programs
// (<prefix>/<libdir>/quicklook, found from the running program's folder, <prefix>/<bindir>).
std::vector<std::filesystem::path> generatorSearchPath();

// Every ".qlgenerator" folder in the search path: folder by folder, by name within a folder.
std::vector<std::filesystem::path> installedGeneratorBundles();

}  // namespace platform
