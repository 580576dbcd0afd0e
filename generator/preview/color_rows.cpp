/*
 * Turns the document info into the preview page's colour section and resolves the page's colour
 * markers. YFColorList produces the list of colorant entries, each a copy of the colorant tagged
 * with a segment. YFFillColorRow then writes one entry into its copy of the row template by
 * replacing each placeholder tag. YFWriteColorMarkers runs over the whole page text, swapping each
 * marker for a CSS colour. The icon tables map a lower-case type or colour-space word to an image
 * name; any other word gets the unknown icon.
 */
#include "generator/preview/color_rows.hpp"

#include <algorithm>
#include <vector>

#include "generator/preview/html_escaping.hpp"
#include "generator/preview/row_values.hpp"
#include "generator/text_functions.hpp"
#include "inspection/carrowby_ql_extensions.hpp"
#include "inspection/colorant_colors.hpp"
#include "inspection/document_info_keys.hpp"
#include "inspection/process_plates.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/unicode.hpp"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

struct Icon {
    std::string_view word;  // lower case
    std::string_view icon;
};
constexpr Icon kTypeIcons[] = {
    {"process", "colorTypeIcon16PROCESS"}, {"global", "colorTypeIcon16GLOBAL"}, {"spot", "colorTypeIcon16SPOT"}};
constexpr Icon kSpaceIcons[] = {{"rgb", "colorSpaceIcon16RGB"},
                                {"cmyk", "colorSpaceIcon16CMYK"},
                                {"gray", "colorSpaceIcon16GRAY"},
                                {"lab", "colorSpaceIcon16LAB"}};
constexpr std::string_view kUnknownIcon = "unknownIcon16";

// A colour marker: "/*cb_color:" and a name, then maybe "/" and a fallback (a functional colour
// text, or "#" and 3 to 6 letters or digits with an optional ";"), then "*/". Compiled with the
// comments-and-white-space option; the pattern holds no unescaped white space or "#", so the
// option changes nothing in it.
constexpr const char* kColorMarkerPattern =
    R"((\/\*cb_color:)([a-zA-Z0-9]*)(\/)?([rgba]{3,4}\(.*\)|\#[0-9a-zA-Z]{3,6}[;]?)?(\*\/))";
constexpr std::size_t kColorMarkerHead = 11;  // "/*cb_color:"
constexpr std::size_t kColorMarkerTail = 2;   // "*/"
// The middle grey used when neither the system colour nor the marker's fallback gives a value.
constexpr std::string_view kNoColor = "rgba(128,128,128,1.0)";

// "<img src="colorSpaceIcon16RGB.png" title="RGB"/>": the icon the word names (in any case),
// with the dark suffix, titled with the word.
template <std::size_t N>
std::string iconTag(const Icon (&icons)[N], const std::string* word, std::string_view darkSuffix) {
    // A missing word or one matching no entry keeps the unknown icon and gets an empty or literal
    // title. The word is matched in lower case but shown as written: mode "Cmyk" with suffix
    // "Dark" gives src "colorSpaceIcon16CMYKDark.png" and title "Cmyk".
    std::string_view icon = kUnknownIcon;
    const std::string lower = word ? platform::lowercaseString(*word) : std::string();
    for (const Icon& i : icons)
        if (word && lower == i.word) icon = i.icon;
    return "<img src=\"" + std::string(icon) + std::string(darkSuffix) + ".png\" title=\"" +
           YFHTMLEscapedString(word ? *word : "") + "\"/>";
}

bool isSpot(const Dictionary& colorant) {
    const std::string* type = colorant.string(BKXMPSwatchGroupColorantTypeKey);
    return type && platform::lowercaseString(*type) == "spot";
}

// Exact, case-sensitive match; entries that are not strings are skipped.
bool holds(const Array& names, const std::string& name) {
    for (const Value& v : names)
        if (v.string() && *v.string() == name) return true;
    return false;
}

// The colorants of the first swatch group of type 0.
const Array* groupColorants(const Dictionary& info) {
    const Array* groups = info.array(BKXMPSwatchGroupsKey);
    if (!groups) return nullptr;
    // Entries that are not dictionaries, or lack a group type, are skipped. The first group of
    // type 0 decides even when it has no colorant array, giving null.
    for (const Value& v : *groups) {
        const Dictionary* group = v.dictionary();
        const Value* type = group ? group->get(BKXMPSwatchGroupGroupTypeKey) : nullptr;
        if (type && type->intValue() == 0) return group->array(BKXMPSwatchGroupColorantsKey);
    }
    return nullptr;
}

}  // namespace

std::optional<Array> YFColorList(const Dictionary* info, bool showColorSwatches) {
    if (!showColorSwatches || !info) return std::nullopt;
    // Colorants at the top level are copied as they stand, with no segment and no plates.
    if (const Array* colorants = info->array(BKXMPSwatchGroupColorantsKey)) return *colorants;
    const Array* colorants = groupColorants(*info);
    if (!colorants) return std::nullopt;
    const Array* plateNames = info->array(BKXMPPlateNamesKey);
    Array list;
    // The extra room is for the process plates that may be inserted after the loop.
    list.reserve(colorants->size() + 4);
    for (const Value& v : *colorants) {
        const Dictionary* colorant = v.dictionary();
        if (!colorant) continue;
        // Each entry is a copy, so tagging it leaves the document info unchanged.
        Dictionary entry = *colorant;
        const std::string* name = colorant->string(BKXMPSwatchGroupColorantSwatchNameKey);
        // A spot colorant named "Varnish" with "Varnish" among the plate names becomes
        // PlateAndColor. A process colorant named "Cyan" stays Color even when Cyan is a plate,
        // since only spot colours qualify.
        const bool plateAndColor = name && plateNames && holds(*plateNames, *name) && isSpot(*colorant);
        entry.set(YFColorantSegmentKey, plateAndColor ? YFColorantSegmentPlateAndColor : YFColorantSegmentColor);
        list.emplace_back(std::move(entry));
    }
    if (plateNames) YFInsertProcessPlates(list, *plateNames);
    return list;
}

// Text values are HTML-escaped before insertion; the hex colour and the icon tags go in unescaped,
// the icon tag having escaped its own title. An index of 3 gives "yf_colorRowIndex3".
void YFFillColorRow(std::string& row, const Dictionary& entry, std::int32_t index, std::string_view darkSuffix) {
    const std::string* type = entry.string(BKXMPSwatchGroupColorantTypeKey);
    const std::string* mode = entry.string(BKXMPSwatchGroupColorantModeKey);
    const std::string segment = YFTextOf(entry, YFColorantSegmentKey);
    YFReplaceInRow(row, "<yf_colorRowName/>",
                   YFHTMLEscapedString(YFTextOf(entry, BKXMPSwatchGroupColorantSwatchNameKey)));
    YFReplaceInRow(row, "<yf_colorRowPreviewHexColor/>", HexStringFromColor(ColorFromSwatchInfo(entry)));
    YFReplaceInRow(row, "<yf_colorRowColorTypeIcon/>", iconTag(kTypeIcons, type, darkSuffix));
    YFReplaceInRow(row, "<yf_colorRowIndex/>", "yf_colorRowIndex" + std::to_string(index));
    YFReplaceInRow(row, "<yf_colorRowSegmentType/>", "yf_segment" + YFHTMLEscapedString(segment));
    YFReplaceInRow(row, "<yf_colorRowSegmentTypeCB/>", YFHTMLEscapedString(segment));
    YFReplaceInRow(row, "<cb_colorRowColorInfo/>", YFHTMLEscapedString(ColorDescriptionFromSwatchInfo(entry)));
    YFReplaceInRow(row, "<cb_colorRowColorType/>",
                   YFHTMLEscapedString(type ? platform::capitalizedString(*type) : std::string()));
    YFReplaceInRow(row, "<cb_colorRowColorSpace/>",
                   YFHTMLEscapedString(mode ? platform::uppercaseString(*mode) : std::string()));
    // Only a segment that is exactly "plate", in any case, gets the suffix; "PlateAndColor" does
    // not.
    YFReplaceInRow(row, "<cb_colorRowColorPlateDescription/>",
                   platform::lowercaseString(segment) == "plate" ? platform::LocalizedString(" (Plate)") : "");
    YFReplaceInRow(row, "<yf_colorRowColorSpaceIcon/>", iconTag(kSpaceIcons, mode, darkSuffix));
}

// Markers are collected first and replaced afterwards, so rewriting the page never disturbs the
// scan.
void YFWriteColorMarkers(std::string& page) {
    // Each distinct marker once, the first occurrence deciding: its name and its fallback.
    struct Marker {
        std::string text;
        std::string name;
        std::optional<std::string> fallback;
    };
    std::vector<Marker> markers;
    markers.reserve(20);
    for (std::string& match : platform::allMatches(kColorMarkerPattern, page, true)) {
        if (std::any_of(markers.begin(), markers.end(), [&](const Marker& m) { return m.text == match; })) continue;
        const std::string inner = match.substr(kColorMarkerHead, match.size() - kColorMarkerHead - kColorMarkerTail);
        Marker m;
        const std::size_t slash = inner.find('/');
        m.name = inner.substr(0, slash);
        // The fallback runs to the next slash, or to the end when there is none.
        if (slash != std::string::npos) m.fallback = inner.substr(slash + 1, inner.find('/', slash + 1) - slash - 1);
        m.text = std::move(match);
        markers.push_back(std::move(m));
    }

    for (const Marker& m : markers) {
        std::optional<std::string> value;
        // When the name resolves to no colour, or the colour gives no CSS text, the fallback is
        // used.
        if (const auto color = CarrowbyQLExtensions::colorWithColorSelectorString(m.name))
            value = CarrowbyQLExtensions::previewColorAsCSSRGBAString(*color);
        if (!value) value = m.fallback;
        // Each distinct marker text is handled by exactly one call here.
        GWReplaceStringWithString(m.text, value ? *value : std::string(kNoColor), &page);
    }
}
