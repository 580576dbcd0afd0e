// The platform's GIO calls, built as a module of its own and never into the platform library (see
// content_type_module.hpp for why).
#include <gio/gio.h>

#include <cstring>
#include <memory>

#include "platform/appkit/content_type_module.hpp"

namespace {

// Guesses from the file name alone, passing no data, and ignores whether the guess is uncertain.
// With a null file name, the icon names of inode/directory are given instead.
void iconNames(const char* fileName, YFContentTypeAppend append, void* context) {
    gchar* guessed = nullptr;
    if (fileName) {
        gboolean uncertain = FALSE;
        guessed = g_content_type_guess(fileName, nullptr, 0, &uncertain);
        if (!guessed) return;
    }
    // Only themed icons yield names. Any other kind of GIcon hands nothing to append.
    GIcon* icon = g_content_type_get_icon(guessed ? guessed : "inode/directory");
    if (icon && G_IS_THEMED_ICON(icon))
        for (const gchar* const* n = g_themed_icon_get_names(G_THEMED_ICON(icon)); n && *n; ++n)
            append(context, *n, std::strlen(*n));
    // The icon and the guessed type are owned here and released once their names have been handed
    // over.
    if (icon) g_object_unref(icon);
    g_free(guessed);
}

struct KeyFileDeleter {
    void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// Returns the entry's integer, or kYFIconThemeNoEntry when the key is missing or not an integer. A
// stored 0 is returned as 0, not as missing.
int integerEntry(GKeyFile* file, const char* group, const char* key) {
    GError* error = nullptr;
    const gint value = g_key_file_get_integer(file, group, key, &error);
    if (error) {
        g_error_free(error);
        return kYFIconThemeNoEntry;
    }
    return value;
}

// Owns the string array GLib returns and frees it when the loop over one key ends.
struct StringList {
    gchar** strings = nullptr;
    gsize count = 0;
    ~StringList() { g_strfreev(strings); }
};

bool readIconThemeIndex(const char* indexFile, YFIconThemeFolderAppend append, void* context) {
    KeyFile file(g_key_file_new());
    // GKeyFile's default list separator is a semicolon, so without this line each list would read
    // as a single entry.
    g_key_file_set_list_separator(file.get(), ',');  // theme indexes separate lists with commas
    if (!g_key_file_load_from_file(file.get(), indexFile, G_KEY_FILE_NONE, nullptr)) return false;
    for (const char* key : {"Directories", "ScaledDirectories"}) {
        StringList list;
        // A missing key gives null, and that key's loop does nothing.
        list.strings = g_key_file_get_string_list(file.get(), "Icon Theme", key, &list.count, nullptr);
        for (gsize i = 0; list.strings && i < list.count; ++i) {
            const char* group = list.strings[i];
            if (!group[0]) continue;
            // Type may be null when the group does not give it, which the folder's contract
            // allows.
            gchar* type = g_key_file_get_string(file.get(), group, "Type", nullptr);
            const YFIconThemeFolder folder{group,
                                           integerEntry(file.get(), group, "Size"),
                                           integerEntry(file.get(), group, "MinSize"),
                                           integerEntry(file.get(), group, "MaxSize"),
                                           integerEntry(file.get(), group, "Threshold"),
                                           integerEntry(file.get(), group, "Scale"),
                                           type};
            // The path and type pointers are valid only during this call, so the receiver must
            // copy what it keeps.
            append(context, &folder);
            g_free(type);
        }
    }
    return true;
}

// Exposes both functions with the version the loader checks.
constexpr YFContentTypeModule kModule{kYFContentTypeModuleABIVersion, iconNames, readIconThemeIndex};

}  // namespace

extern "C" __attribute__((visibility("default"))) const YFContentTypeModule* YFGetContentTypeModule() { return &kModule; }
