#include "inspection/colorant_colors.hpp"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "inspection/carrowby_ql_extensions.hpp"
#include "inspection/document_info_keys.hpp"

using platform::Color;
using platform::Dictionary;

namespace {

enum class Mode { RGB, CMYK, GRAY, LAB, Other };

Mode modeOf(const Dictionary& colorant) {
    const std::string* mode = colorant.string(BKXMPSwatchGroupColorantModeKey);
    if (!mode) return Mode::Other;
    if (*mode == "RGB") return Mode::RGB;
    if (*mode == "CMYK") return Mode::CMYK;
    if (*mode == "GRAY") return Mode::GRAY;
    if (*mode == "LAB") return Mode::LAB;
    return Mode::Other;
}

// The integer part of a field (truncated toward zero); 0 when missing.
int intField(const Dictionary& colorant, std::string_view key) {
    const platform::Value* v = colorant.get(key);
    return v ? v->intValue() : 0;
}

// The whole number a designer typed for a field. Design tools keep ink and lightness figures in
// single precision and show them to two decimals, so a swatch typed "K=90" is stored as 89.9994:
// a real is rounded to two decimals before its integer part is taken (89.9994 gives 90, 45.7
// still 45). Integer fields are as they stand.
int figureField(const Dictionary& colorant, std::string_view key) {
    const platform::Value* v = colorant.get(key);
    if (!v) return 0;
    if (v->kind() != platform::Value::Kind::Float && v->kind() != platform::Value::Kind::Double) return v->intValue();
    return platform::Value(std::round(v->doubleValue() * 100.0) / 100.0).intValue();
}

float floatField(const Dictionary& colorant, std::string_view key) {
    const platform::Value* v = colorant.get(key);
    return v ? v->floatValue() : 0.0f;
}

// Nearest integer, halves away from zero, of a 0..1 channel scaled in single precision.
int roundedChannel(double channel) {
    float scaled = static_cast<float>(channel) * 255.0f;
    return static_cast<int>(std::lround(scaled));
}

}  // namespace

std::optional<Color> ColorFromSwatchInfo(const Dictionary& colorant) {
    switch (modeOf(colorant)) {
    case Mode::RGB:
        return Color::colorWithDeviceRed(intField(colorant, BKXMPSwatchGroupColorantRedKey) / 255.0,
                                         intField(colorant, BKXMPSwatchGroupColorantGreenKey) / 255.0,
                                         intField(colorant, BKXMPSwatchGroupColorantBlueKey) / 255.0, 1.0);
    case Mode::CMYK:
        return Color::colorWithDeviceCyan(floatField(colorant, BKXMPSwatchGroupColorantCyanKey) / 100.0,
                                          floatField(colorant, BKXMPSwatchGroupColorantMagentaKey) / 100.0,
                                          floatField(colorant, BKXMPSwatchGroupColorantYellowKey) / 100.0,
                                          floatField(colorant, BKXMPSwatchGroupColorantBlackKey) / 100.0, 1.0);
    case Mode::GRAY: {
        float ink = static_cast<float>(intField(colorant, BKXMPSwatchGroupColorantGrayKey) / 255.0);
        return Color::colorWithDeviceWhite(1.0 - ink, 1.0);
    }
    case Mode::LAB:
        return CarrowbyQLExtensions::colorAsDeviceRGBWithLabComponents(
            floatField(colorant, BKXMPSwatchGroupColorantLKey) / 100.0,
            (intField(colorant, BKXMPSwatchGroupColorantAKey) + 128.0) / 255.0,
            (intField(colorant, BKXMPSwatchGroupColorantBKey) + 128.0) / 255.0, 1.0);
    case Mode::Other: break;
    }
    return std::nullopt;
}

std::string HexStringFromColor(const std::optional<Color>& color) {
    int channels[3] = {0, 0, 0};
    if (color) {
        if (auto rgb = color->colorUsingColorSpaceName(Color::kCalibratedRGBColorSpace)) {
            channels[0] = roundedChannel(rgb->redComponent());
            channels[1] = roundedChannel(rgb->greenComponent());
            channels[2] = roundedChannel(rgb->blueComponent());
        }
    }
    std::string text = "#";
    for (int c : channels) {
        // "0%X", of which the last two characters count: a single digit gains its leading zero.
        char digits[16];
        int n = std::snprintf(digits, sizeof digits, "0%X", c);
        text.append(digits + (n > 2 ? n - 2 : 0));
    }
    return text;
}

std::string ColorDescriptionFromSwatchInfo(const Dictionary& colorant) {
    char text[128];
    auto i = [&](std::string_view key) { return figureField(colorant, key); };
    switch (modeOf(colorant)) {
    case Mode::RGB:
        std::snprintf(text, sizeof text, "R=%i, G=%i, B=%i", i(BKXMPSwatchGroupColorantRedKey),
                      i(BKXMPSwatchGroupColorantGreenKey), i(BKXMPSwatchGroupColorantBlueKey));
        return text;
    case Mode::CMYK:
        std::snprintf(text, sizeof text, "C=%i%%, M=%i%%, Y=%i%%, K=%i%%", i(BKXMPSwatchGroupColorantCyanKey),
                      i(BKXMPSwatchGroupColorantMagentaKey), i(BKXMPSwatchGroupColorantYellowKey),
                      i(BKXMPSwatchGroupColorantBlackKey));
        return text;
    case Mode::GRAY:
        std::snprintf(text, sizeof text, "Gray=%i", i(BKXMPSwatchGroupColorantGrayKey));
        return text;
    case Mode::LAB:
        std::snprintf(text, sizeof text, "L=%i, a=%i, b=%i", i(BKXMPSwatchGroupColorantLKey),
                      i(BKXMPSwatchGroupColorantAKey), i(BKXMPSwatchGroupColorantBKey));
        return text;
    case Mode::Other: break;
    }
    return {};
}
