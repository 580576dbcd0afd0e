// The platform's GIO calls, built as a module of its own and never into the platform library (see
// content_type_module.hpp for why).
#include <gio/gio.h>

#include <cstring>

#include "platform/appkit/content_type_module.hpp"

namespace {

void iconNames(const char* fileName, YFContentTypeAppend append, void* context) {
    gchar* guessed = nullptr;
    if (fileName) {
        gboolean uncertain = FALSE;
        guessed = g_content_type_guess(fileName, nullptr, 0, &uncertain);
        if (!guessed) return;
    }
    GIcon* icon = g_content_type_get_icon(guessed ? guessed : "inode/directory");
    if (icon && G_IS_THEMED_ICON(icon))
        for (const gchar* const* n = g_themed_icon_get_names(G_THEMED_ICON(icon)); n && *n; ++n)
            append(context, *n, std::strlen(*n));
    if (icon) g_object_unref(icon);
    g_free(guessed);
}

constexpr YFContentTypeModule kModule{kYFContentTypeModuleABIVersion, iconNames};

}  // namespace

extern "C" __attribute__((visibility("default"))) const YFContentTypeModule* YFGetContentTypeModule() { return &kModule; }
