#include <optional>
#include <string_view>

#include "generator/plugin_frame.hpp"
#include "inspection/document_types.hpp"

using namespace platform;

OSStatus YFGeneratePreviewForURL(void*, QLPreviewRequestRef, CFURLRef, CFStringRef contentTypeUTI, CFDictionaryRef) {
    std::optional<std::string_view> type;
    if (contentTypeUTI) type = contentTypeUTI;
    if (!YFShouldProcessUTI(type)) return noErr;
    // The preview page comes with the page builder; until then no result is set.
    return noErr;
}
