// What a colour row of the preview page shows for one colorant record of the document info
// dictionary: its colour, the colour's hex text and a text of its components. The mode must be
// "RGB", "CMYK", "GRAY" or "LAB" exactly; any other mode has no colour and no text. Missing
// components count as 0.
#pragma once

#include <optional>
#include <string>

#include "platform/appkit/color.hpp"
#include "platform/foundation/value.hpp"

// RGB as device RGB (0..255 each), CMYK as device CMYK (0..100 each), GRAY as device white
// (0 is white, 255 black), LAB through the Lab conversion (L 0..100, A and B -128..127); always
// opaque. None for any other mode.
std::optional<platform::Color> ColorFromSwatchInfo(const platform::Dictionary& colorant);

// "#" and six upper-case hex digits of the colour in calibrated RGB, each channel rounded (not
// truncated) from c x 255 in single precision; "#000000" for no colour.
std::string HexStringFromColor(const std::optional<platform::Color>& color);

// "R=255, G=128, B=0", "C=45%, M=0%, Y=0%, K=0%", "Gray=12" or "L=50, a=-3, b=7" from the
// truncated components; empty for any other mode.
std::string ColorDescriptionFromSwatchInfo(const platform::Dictionary& colorant);
