// The preview callback: one HTML page with the document's page images, its Finder icon and the
// interface images as attachments. The page is the bundle's template, filled in place by a fixed
// order of marker replacements (facts, row blocks, switches, interface images, spread mode); a
// later step sees what an earlier one wrote.
#include <optional>
#include <string_view>

#include "generator/installation.hpp"
#include "generator/page_image_builder.hpp"
#include "generator/plugin_frame.hpp"
#include "generator/preview/color_rows.hpp"
#include "generator/preview/environment.hpp"
#include "generator/preview/facts.hpp"
#include "generator/preview/pages.hpp"
#include "generator/preview/preview_state.hpp"
#include "generator/preview/rows.hpp"
#include "generator/preview/switches.hpp"
#include "generator/settings.hpp"
#include "generator/text_functions.hpp"
#include "generator/versions.hpp"
#include "inspection/document_types.hpp"
#include "inspection/xmp_reader.hpp"
#include "platform/appkit/appearance.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/quicklook/requests.hpp"

using namespace platform;

namespace {

constexpr std::size_t kUniqueKeyLength = 16;
// The page's preferred size is the first page with room for the information beside and above it.
constexpr double kExtraWidth = 300.0;
constexpr double kExtraHeight = 60.0;

Dictionary properties(const YFPreviewState& s) {
    Dictionary attachments;
    for (const auto& [name, record] : s.attachments) attachments.set(name, record);
    Dictionary p;
    p.set(kQLPreviewPropertyAttachmentsKey, std::move(attachments));
    p.set(kQLPreviewPropertyWidthKey, static_cast<float>(static_cast<double>(s.firstPageWidth) + kExtraWidth));
    p.set(kQLPreviewPropertyHeightKey, static_cast<float>(static_cast<double>(s.firstPageHeight) + kExtraHeight));
    return p;
}

OSStatus generatePreview(QLPreviewRequestRef preview, CFURLRef url, CFStringRef contentTypeUTI,
                         CFDictionaryRef options) {
    // The appearance, the settings and every named colour below read the preferences files; each
    // is read once for this request.
    PreferencesReadScope preferences;
    YFPreviewState s;

    // The appearance, on systems that have a dark one. Icons drawn later follow it; it is left in
    // force for the thread.
    s.darkMode = YFSystemIsInDarkMode();
    if (s.darkMode) setCurrentAppearance(Appearance::DarkAqua);
    s.darkSuffix = s.darkMode ? "_Dark" : "";
    s.darkClass = s.darkMode ? " dark " : "";
    s.darkScript = s.darkMode ? "true" : "false";

    // Everything below is owned by this call and freed when it returns.
    if (contentTypeUTI) s.type = std::string(contentTypeUTI);
    if (!YFShouldProcessUTI(s.type) || !url) return noErr;
    s.url = *url;
    s.path = url->path();

    // The instance key, the settings, and the document info for the types that carry metadata.
    s.uniqueKey = GWRandomString(kUniqueKeyLength);
    s.settings = YFUserDefaults();
    if (YFutiIsIllustrator(s.type) || YFutiIsInDesign(s.type) || YFutiIsEPS(s.type)) {
        if (auto reader = BKXMPReader::sharedReader()) s.info = reader->infoAtPath(s.path);
    }

    // The page images, fitted to the screen.
    const std::uint64_t threshold =
        YFFileSizeThresholdInBytes(s.settings, preferEmbeddedPreviewForPreviewFileSizeThreshold);
    const Size area = YFPreviewArea();
    const Value* limit = s.settings.get(maximumNumberOfPagesPreviewed);
    s.imageInfo = YFImageInfoFromInfo(s.url, s.type, options, s.info ? &*s.info : nullptr, threshold, true,
                                      area.width, area.height, limit ? limit->intValue() : 0);
    if (s.imageInfo) {
        if (const Value* total = s.imageInfo->get(YFImageInfoTotalNumberOfPages)) s.totalPageCount = total->intValue();
        if (const Array* images = s.imageInfo->array(YFImageInfoImages))
            for (const Value& v : *images)
                if (auto image = v.image()) s.pageImages.push_back(std::move(image));
    }
    s.attachments.reserve(10);
    YFAttachPageImages(s);

    // The section switches and the Finder icon.
    const auto on = [&](std::string_view key) {
        const Value* v = s.settings.get(key);
        return v && v->boolValue();
    };
    s.showFonts = on(showFontsInPreview);
    s.showImageLinks = on(showImageLinksInPreview);
    s.showColorSwatches = on(showColorSwatchesInPreview);
    if (auto icon = YFFinderIcon(s.path); icon)
        if (auto tiff = TIFFRepresentationUsingCompression(*icon, TIFFCompression::LZW))
            s.attach("Icon_" + s.uniqueKey + ".tiff", "image/tiff", *tiff);

    // The template, and the facts of the system and the generator that the page shows.
    s.bundle = QLPreviewRequestGetGeneratorBundle(preview);
    std::optional<std::string> page = s.bundle ? YFPreviewTemplate(*s.bundle) : std::nullopt;
    if (!page) return noErr;
    s.page = std::move(*page);
    const Dictionary system = BKOperatingSystemVersionInfo();
    if (const std::string* full = system.string("fullVersionString")) s.fullVersionText = *full;
    if (const std::string* version = system.string("versionString")) s.shortVersionText = *version;
    s.systemCompatible = YFOperatingSystemIsCompatibleCompatible();
    if (const Value* v = s.bundle->infoDictionary().get("CFBundleShortVersionString"); v && v->string())
        s.bundleVersion = *v->string();

    // The facts; the row blocks' view of the page as it stands then; the page script's numbers.
    YFWriteFileAndPageFacts(s);
    Scanner rowScanner = Scanner::utf8(s.page);
    YFWritePageScriptValues(s);
    // The row blocks; the system colours of the style sheet (in the appearance chosen above);
    // then the switches, the interface images and the spread mode.
    YFWriteRowBlocks(s, rowScanner);
    YFWriteColorMarkers(s.page);
    YFWriteSwitches(s);
    YFAttachInterfaceImages(s);
    YFWriteSpreadMode(s);

    // The result.
    const Dictionary result = properties(s);
    QLPreviewRequestSetDataRepresentation(preview, s.page, kUTTypeHTML, &result);
    return noErr;
}

}  // namespace

OSStatus YFGeneratePreviewForURL(void*, QLPreviewRequestRef preview, CFURLRef url, CFStringRef contentTypeUTI,
                                 CFDictionaryRef options) {
    return generatePreview(preview, url, contentTypeUTI, options);
}
