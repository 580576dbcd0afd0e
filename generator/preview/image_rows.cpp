/*
 * Builds the linked-files section of the preview page. YFImageList keeps one manifest record per
 * file path; YFFillImageRow fills a row with the file's name, path, reveal link and icon,
 * attaching the icon to the state as TIFF data under a name numbered by the caller's counter,
 * which carries across rows so each attachment name differs.
 */
#include "generator/preview/image_rows.hpp"

#include <filesystem>
#include <set>

#include "generator/preview/environment.hpp"
#include "generator/preview/html_escaping.hpp"
#include "generator/preview/row_values.hpp"
#include "inspection/document_info_keys.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/path_components.hpp"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr double kIconSide = 16;

// The bundle's picture for a file without an icon of its own, at the size the row shows it (the
// bundle keeps it drawn at twice that, for high-density screens).
std::shared_ptr<platform::Image> unknownIcon(const YFPreviewState& s) {
    // Without a bundle or the resource the result is null, and the row falls back to a plain image
    // tag.
    const auto path = s.bundle ? s.bundle->pathForResource("unknownIcon16" + s.darkSuffix, "png") : std::nullopt;
    auto image = path ? platform::Image::withContentsOfFile(*path) : nullptr;
    if (image) image->setSize({kIconSide, kIconSide});
    return image;
}

// An empty path counts as missing without touching the file system; the error_code form keeps a
// failed check from throwing and makes it count as missing too.
bool fileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

}  // namespace

std::optional<Array> YFImageList(const Dictionary* info, bool showImageLinks) {
    const Array* manifest = showImageLinks && info ? info->array(BKXMPManifestKey) : nullptr;
    if (!manifest) return std::nullopt;
    Array list;
    // Records without a path, or repeating one already seen, are dropped.
    std::set<std::string, std::less<>> seen;
    for (const Value& v : *manifest) {
        const Dictionary* record = v.dictionary();
        const std::string* path = record ? record->string(BKXMPManifestReferenceFilePathKey) : nullptr;
        if (path && seen.insert(*path).second) list.push_back(v);
    }
    return list;
}

void YFFillImageRow(std::string& row, const Dictionary& item, YFPreviewState& s, std::int32_t& iconIndex) {
    const std::string path = YFTextOf(item, BKXMPManifestReferenceFilePathKey);
    const std::string escapedPath = YFHTMLEscapedString(path);
    const bool missing = !fileExists(path);

    // Unlike the font rows' word, this one is translated.
    std::string reveal = platform::LocalizedString("Unavailable");
    if (!missing)
        reveal = "<a href=\"carrowby://reveal/image/?path=" + YFHTMLEscapedString(YFPercentEscapedPath(path)) +
                 "\" title=\"Reveal " + escapedPath + "\">" + platform::LocalizedString("Show in Finder") +
                 "<img src=\"infoRowIcon-Show" + s.darkSuffix +
                 ".png\" style=\"padding-left: 4px; opacity: 0.5;\" class=\"ui-icon\" width=\"16\" height=\"16\" "
                 "border=\"0\"/></a>";
    YFReplaceInRow(row, "<yf_imageRowName/>", YFHTMLEscapedString(platform::lastPathComponent(path)));
    YFReplaceInRow(row, "<yf_imageRowPath/>", escapedPath);
    YFReplaceInRow(row, "<yf_imageRowReveal/>", reveal);

    std::string title;
    std::shared_ptr<platform::Image> icon;
    if (missing) {
        title = platform::LocalizedString("File Missing");
    } else {
        title = YFHTMLEscapedString(platform::lastPathComponent(path));
        icon = YFWorkspaceIcon(path, kIconSide);
    }
    // A missing file, or one whose workspace icon fails, gets the bundle's picture.
    if (!icon) icon = unknownIcon(s);

    // Used when there is no icon or it gives no TIFF data; then no attachment is made and the
    // counter stays.
    std::string tag = "<img src=\"unknownIcon16Black" + s.darkSuffix + ".png\" width=\"16\" height=\"16\" border=\"0\"/>";
    if (const auto tiff =
            icon ? platform::TIFFRepresentationUsingCompression(*icon, platform::TIFFCompression::LZW) : std::nullopt) {
        const std::string name = "yf_imageIcon_" + s.uniqueKey + "_" + std::to_string(iconIndex) + ".tiff";
        s.attach(name, "image/tiff", *tiff);
        // The tag's width and height come from the icon's size, 16 x 16 for both kinds of icon
        // here.
        tag = "<img src=\"cid:" + name + "\" width=\"" + std::to_string(static_cast<int>(icon->size().width)) +
              "\" height=\"" + std::to_string(static_cast<int>(icon->size().height)) + "\" border=\"0\" title=\"" +
              title + "\"/>";
        ++iconIndex;
    }
    YFReplaceInRow(row, "<yf_imageRowIcon/>", tag);
}
