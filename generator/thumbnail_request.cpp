#include <optional>
#include <string_view>

#include "generator/plugin_frame.hpp"
#include "inspection/document_types.hpp"

using namespace platform;

extern "C" OSStatus GenerateThumbnailForURL(void*, QLThumbnailRequestRef, CFURLRef, CFStringRef contentTypeUTI,
                                            CFDictionaryRef, CGSize) {
    std::optional<std::string_view> type;
    if (contentTypeUTI) type = contentTypeUTI;
    if (!YFShouldProcessUTI(type)) return noErr;
    // The thumbnail itself comes with the page image builder; until then no result is set.
    return noErr;
}
