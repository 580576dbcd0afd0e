// The boundary between the platform library and the module that asks GIO for a file's content
// type and that type's icon names, and reads icon themes' indexes (GLib's key files). GIO brings
// GLib, GObject and the libraries behind them (mount tables, SELinux, PCRE): only requests that show
// a workspace icon need them, so the platform library loads the module the first time an icon is
// asked for (see platform_module.hpp). Plain C types only, so that these declarations are all both
// sides must agree on.
#pragma once

#include <climits>
#include <cstddef>

extern "C" {

// Bumped whenever the table's layout or a function's contract changes; the loader refuses a module
// of another version.
inline constexpr int kYFContentTypeModuleABIVersion = 2;

using YFContentTypeAppend = void (*)(void* context, const char* bytes, std::size_t length);

// An integer entry that a group lacks, or that holds no integer.
inline constexpr int kYFIconThemeNoEntry = INT_MIN;

// One folder of an icon theme's index, as its group describes it.
struct YFIconThemeFolder {
    const char* path;  // as the index lists it
    int size, minSize, maxSize, threshold, scale;  // kYFIconThemeNoEntry when not given
    const char* type;  // null when not given
};
using YFIconThemeFolderAppend = void (*)(void* context, const YFIconThemeFolder* folder);

struct YFContentTypeModule {
    int abiVersion;
    // Hands each theme icon name of a content type to append, in GIO's order: the type guessed
    // from a file name alone (never from the content), or a folder's when fileName is null.
    void (*iconNames)(const char* fileName, YFContentTypeAppend append, void* context);
    // Reads a theme's "index.theme" and hands each folder it lists (its "Directories", then its
    // "ScaledDirectories"; empty names left out) to append, in order. False when the file cannot be
    // read as a key file.
    bool (*readIconThemeIndex)(const char* indexFile, YFIconThemeFolderAppend append, void* context);
};

inline constexpr const char* kYFContentTypeModuleSymbol = "YFGetContentTypeModule";
inline constexpr const char* kYFContentTypeModuleName = "libplatform-gio.so";

}  // extern "C"
