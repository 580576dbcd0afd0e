// The colour rows of the preview page: the document's swatches with its printing plates, and the
// colour markers through which the page's style sheet takes the system's colours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

// The colour list. Colorants at the top of the document info are listed as they stand, without
// plates. Otherwise the colorants of the first swatch group of type 0, each marked with its
// segment ("PlateAndColor" for a spot colour whose exact name is a plate name, else "Color"),
// after the process plates the plate names hold (Cyan, Magenta, Yellow, Black). None when the
// section is off or the document has neither.
std::optional<platform::Array> YFColorList(const platform::Dictionary* info, bool showColorSwatches);

// Writes colour list entry number `index` into its copy of the colour row.
void YFFillColorRow(std::string& row, const platform::Dictionary& entry, std::int32_t index,
                    std::string_view darkSuffix);

// Replaces each colour marker of the page ("/*cb_color:name*/", "/*cb_color:name/#ff0000*/",
// "/*cb_color:name/rgba(...)*/") with the named system colour of the current appearance as CSS
// rgba text, else its fallback, else a middle grey.
void YFWriteColorMarkers(std::string& page);
