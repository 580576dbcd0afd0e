/*
 * Builds the font section of the preview page. YFFontList folds the document's font records into
 * groups keyed by family and font type, copying each group's first record and adding the joined
 * PostScript names and the files found for its installed fonts. YFFillFontRow then turns one
 * group, or a raw record when no group could be made, into a filled row, using the icon and reveal
 * link helpers with the state's dark suffix and settings.
 */
#include "generator/preview/font_rows.hpp"

#include <algorithm>

#include "generator/preview/html_escaping.hpp"
#include "generator/preview/row_values.hpp"
#include "generator/settings.hpp"
#include "generator/text_functions.hpp"
#include "inspection/document_info_keys.hpp"
#include "platform/coretext/font.hpp"
#include "platform/foundation/bundle.hpp"

using platform::Array;
using platform::Dictionary;
using platform::Value;

// Defined with external linkage so the header's extern declarations refer to these texts.
extern constexpr std::string_view YFFontGroupFontNamesKey = "fontNames";
extern constexpr std::string_view YFFontGroupFontURLsKey = "fontURLs";

namespace {

constexpr std::string_view kFontRevealLink = "carrowby://reveal/font/";
// Written where a font has no file to show; unlike the image rows' word it is not translated.
constexpr std::string_view kUnavailable = "Unavailable";

struct FontIcon {
    std::string_view fontType;
    std::string_view icon;
};
// Matched exactly against the document's font file type; two spellings each lead to the Type 1 and
// OpenType icons, and any other type gets the unknown icon.
constexpr FontIcon kFontIcons[] = {
    {"Type 1", "fontTypeIcon16Type1"},        {"Type1", "fontTypeIcon16Type1"},
    {"TrueType", "fontTypeIcon16TrueType"},   {"Open Type", "fontTypeIcon16OpenType"},
    {"OpenTypeCFF", "fontTypeIcon16OpenType"},
};
constexpr std::string_view kUnknownFontIcon = "fontTypeIcon16Unknown";

// Keeps each file once, so fonts of a group that share a file add it only once.
void addOnce(Array& urls, const Value& url) {
    if (std::find(urls.begin(), urls.end(), url) == urls.end()) urls.push_back(url);
}

// The font's file and, for a Type 1 font, its outline file, in that order; nothing for a font
// that is not installed.
void addFontFiles(Array& urls, const std::string& postscriptName) {
    // Looked up by PostScript name; a font without a file URL attribute counts as not installed.
    const Dictionary info = GWFontInfoForPostscriptName(postscriptName);
    const Value* file = info.get(platform::kCTFontURLAttribute);
    if (!file) return;
    addOnce(urls, *file);
    if (const Value* outline = info.get(NSCTOutlineFontFileURLAttribute)) addOnce(urls, *outline);
}

// A raw record has no group names: its own font name stands for them.
std::string fontNames(const Dictionary& item) {
    if (const std::string* names = item.string(YFFontGroupFontNamesKey)) return *names;
    return YFTextOf(item, BKXMPFontFontNameKey);
}

}  // namespace

std::optional<Array> YFFontList(const Dictionary* info, bool showFonts) {
    const Array* fonts = showFonts && info ? info->array(BKXMPFontsKey) : nullptr;
    if (!fonts) return std::nullopt;
    Array groups;
    for (const Value& v : *fonts) {
        const Dictionary* font = v.dictionary();
        if (!font) continue;
        const std::string* family = font->string(BKXMPFontFontFamilyKey);
        const std::string* type = font->string(BKXMPFontFontFileTypeKey);
        const std::string* name = font->string(BKXMPFontFontNameKey);
        if (!family || !type || !name) continue;
        // Every group record was copied from a font naming both family and type, so both strings
        // are present to dereference.
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const Value& g) {
            const Dictionary& d = *g.dictionary();
            return *d.string(BKXMPFontFontFamilyKey) == *family && *d.string(BKXMPFontFontFileTypeKey) == *type;
        });
        Dictionary* record;
        if (group == groups.end()) {
            // The group starts as a copy of its first font record and keeps that record's other
            // entries.
            Dictionary made = *font;
            made.set(YFFontGroupFontNamesKey, *name);
            groups.emplace_back(std::move(made));
            record = groups.back().mutableDictionary();
        } else {
            record = group->mutableDictionary();
            // Later fonts extend the names, e.g. Helvetica then Helvetica-Bold give "Helvetica,
            // Helvetica-Bold".
            record->set(YFFontGroupFontNamesKey, *record->string(YFFontGroupFontNamesKey) + ", " + *name);
        }
        // The list is rebuilt from the group's earlier files so each addition is checked against
        // them; an empty list is not stored.
        const Array* known = record->array(YFFontGroupFontURLsKey);
        Array urls = known ? *known : Array{};
        addFontFiles(urls, *name);
        if (!urls.empty()) record->set(YFFontGroupFontURLsKey, std::move(urls));
    }
    // When no record named all three keys, the raw records are returned and rows fall back to
    // their font names.
    return groups.empty() ? *fonts : groups;
}

std::string YFFontIconTag(const Dictionary& item, std::string_view darkSuffix) {
    const std::string* type = item.string(BKXMPFontFontFileTypeKey);
    std::string_view icon = kUnknownFontIcon;
    // At most one entry can match, since the table's types are distinct.
    for (const FontIcon& f : kFontIcons)
        if (type && *type == f.fontType) icon = f.icon;
    return "<img src=\"" + std::string(icon) + std::string(darkSuffix) +
           ".png\" width=\"16\" height=\"16\" hspace=\"2\" class=\"ui-icon\" title=\"" +
           YFHTMLEscapedString(type ? *type : "") + "\"/>";
}

// Entries that are not URLs are skipped without using up a number, so the second usable file is
// always path1; two files give "?path=A&path1=B".
std::optional<std::string> YFFontRevealLink(const Array& fontURLs) {
    std::string link(kFontRevealLink);
    std::size_t position = 0;
    for (const Value& v : fontURLs) {
        const platform::URL* url = v.url();
        if (!url) continue;
        link += position == 0 ? "?path=" : "&path" + std::to_string(position) + "=";
        link += YFPercentEscapedPath(url->path());
        ++position;
    }
    if (position == 0) return std::nullopt;
    return link;
}

void YFFillFontRow(std::string& row, const Dictionary& item, const YFPreviewState& s) {
    // The escaped names serve as tooltip, font face and names cell alike.
    const std::string names = YFHTMLEscapedString(fontNames(item));
    // A raw record without a family shows its font name in the family's place.
    const std::string* family = item.string(BKXMPFontFontFamilyKey);
    const std::string familyCell =
        "<span title=\"" + names + "\">" + (family ? YFHTMLEscapedString(*family) : names) + "</span>";
    const platform::Value* wysiwyg = s.settings.get(showWYSIWYGFontsInPreview);
    const bool inTheirFace = wysiwyg && wysiwyg->boolValue();
    // With the WYSIWYG setting on, the family is wrapped in a font element naming the fonts, so
    // the browser can draw it in them.
    const std::string opening = inTheirFace ? "<font face=\"" + names + "\">" : "";
    const std::string closing = inTheirFace ? "</font>" : "";

    // The link replaces the word only when at least one listed file is a URL.
    std::string reveal(kUnavailable);
    const Array* urls = item.array(YFFontGroupFontURLsKey);
    if (const auto link = urls ? YFFontRevealLink(*urls) : std::nullopt)
        reveal = "<a href=\"" + YFHTMLEscapedString(*link) + "\" title=\"" + names + "\">" +
                 platform::LocalizedString("Show in Finder") +
                 "<img class=\"ui-icon\" style=\"padding-left: 4px; opacity: 0.5;\" src=\"infoRowIcon-Show" +
                 s.darkSuffix + ".png\" width=\"16\" height=\"16\" border=\"0\"/></a>";

    YFReplaceInRow(row, "<yf_fontRowIcon/>", YFFontIconTag(item, s.darkSuffix));
    YFReplaceInRow(row, "<yf_fontRowFamily/>", familyCell);
    YFReplaceInRow(row, "<yf_wysiwygFontRowFamily/>", opening + familyCell + closing);
    YFReplaceInRow(row, "<yf_fontRowReveal/>", reveal);
    YFReplaceInRow(row, "<yf_fontRowFontNames/>", names);
    YFReplaceInRow(row, "<yf_fontWYSIWYGbegin/>", opening);
    YFReplaceInRow(row, "<yf_fontWYSIWYGend/>", closing);
}
