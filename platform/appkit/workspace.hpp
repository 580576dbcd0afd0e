// The workspace: what the desktop knows about files. Here that is the icon the file manager shows
// for a file, found the freedesktop way: the file's content type (shared-mime-info, through GIO),
// the icon names of that type, and the installed icon theme.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/image.hpp"

namespace platform {

class Workspace {
public:
    static Workspace& sharedWorkspace();

    // The icon of the file at path (iconForFile:), 32 x 32 points, drawn from the theme afresh at
    // whatever size it is asked for: an SVG icon at exactly that size, a PNG one from the file made
    // for the nearest size. A folder gets the theme's folder icon; a file whose type has no icon
    // of its own, or nothing at the path, the generic document icon. Never none: without any
    // theme the icon is a plain drawn page.
    std::shared_ptr<Image> iconForFile(const std::filesystem::path& path) const;

    // The icon names tried for the file, most specific first, symbolic ones left out, ending in
    // the generic folder or document name.
    static std::vector<std::string> iconNamesForFile(const std::filesystem::path& path);
};

}  // namespace platform
