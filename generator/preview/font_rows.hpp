// The font rows of the preview page: the document's fonts grouped by family and font type, each
// group with the files of its installed fonts, which the row offers to show in the Finder through
// the sibling viewer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "generator/preview/preview_state.hpp"
#include "platform/foundation/value.hpp"

// Keys a font group record adds to the copy of its first font record: the PostScript names of
// the group's fonts in document order, joined with ", "; and the group's font files and Type 1
// outline files, each once (present only when a font of the group has a file).
extern const std::string_view YFFontGroupFontNamesKey;  // "fontNames"
extern const std::string_view YFFontGroupFontURLsKey;   // "fontURLs"

// The font list: one group per family and font type (compared exactly) of the fonts that name
// all three; when no font does, the document's font records as they stand. None when the section
// is off or the document lists no fonts.
std::optional<platform::Array> YFFontList(const platform::Dictionary* info, bool showFonts);

// Writes one font list item into its copy of the font row.
void YFFillFontRow(std::string& row, const platform::Dictionary& item, const YFPreviewState& state);

// The pieces, for the tests.

// "<img src="fontTypeIcon16Type1.png" .../>": the icon of the item's font type, with the dark
// suffix, titled with the type.
std::string YFFontIconTag(const platform::Dictionary& item, std::string_view darkSuffix);
// "carrowby://reveal/font/?path=...&path1=...": every file of the list, percent-escaped; none for
// an empty list. Not yet HTML-escaped.
std::optional<std::string> YFFontRevealLink(const platform::Array& fontURLs);
