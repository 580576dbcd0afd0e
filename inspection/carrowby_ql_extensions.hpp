// Colour operations shared by the swatch reader, the colorant texts and the preview page: a
// colour's preview form in device RGB and its texts, the Lab conversion, named system colours.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/appkit/color.hpp"

namespace CarrowbyQLExtensions {

// The colour in device RGB; none when the platform cannot express it there.
std::optional<platform::Color> previewColor(const platform::Color& color);

// The texts below truncate each channel of the preview colour: the integer part of c x 255.
// Each is none when there is no preview colour.
// Six lower-case hex digits, no "#".
std::optional<std::string> previewColorAsHexString(const platform::Color& color);
// "rgb(r, g, b)".
std::optional<std::string> previewColorAsCSSRGBString(const platform::Color& color);
// "rgba(r, g, b, a)" with the alpha to two decimals.
std::optional<std::string> previewColorAsCSSRGBAString(const platform::Color& color);

// CIE L*a*b* (D65) to a device-RGB colour. Inputs are 0..1: L* = 100 L, a* = 255 a - 128,
// b* = 255 b - 128. The result is always opaque, whatever alpha says.
platform::Color colorAsDeviceRGBWithLabComponents(double L, double a, double b, double alpha);

// The named system colour whose accessor is called name ("textColor"); none for other names.
std::optional<platform::Color> colorWithColorSelectorString(std::string_view name);

}  // namespace CarrowbyQLExtensions
