// Colours: components in a colour space, as the platform's colour type keeps them.
//
// Every constructor brings each component and the alpha into 0..1 (below 0 gives 0, above 1
// gives 1, NaN gives 0), so nothing out of range reaches drawing code. A Color is an immutable
// value; records hold it through std::shared_ptr<Color> (see platform::Value).
//
// Spaces and their conversions: device and calibrated RGB are both sRGB here, so converting
// between them keeps the numbers; white becomes the neutral with the same number; device CMYK
// goes to RGB through LittleCMS from Ghostscript's default CMYK profile to sRGB. A named system
// colour has a light and a dark value and takes the one of the calling thread's current
// appearance (platform/appkit/appearance.hpp) when it is converted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Color {
public:
    enum class Space { DeviceRGB, CalibratedRGB, DeviceCMYK, CalibratedWhite, DeviceWhite, Named };

    static constexpr std::string_view kDeviceRGBColorSpace = "NSDeviceRGBColorSpace";
    static constexpr std::string_view kCalibratedRGBColorSpace = "NSCalibratedRGBColorSpace";
    static constexpr std::string_view kDeviceCMYKColorSpace = "NSDeviceCMYKColorSpace";
    static constexpr std::string_view kCalibratedWhiteColorSpace = "NSCalibratedWhiteColorSpace";
    static constexpr std::string_view kDeviceWhiteColorSpace = "NSDeviceWhiteColorSpace";
    static constexpr std::string_view kNamedColorSpace = "NSNamedColorSpace";

    static Color colorWithDeviceRed(double red, double green, double blue, double alpha);
    static Color colorWithCalibratedRed(double red, double green, double blue, double alpha);
    // Hue, saturation and brightness in 0..1 (hue 1 is a full turn), kept as calibrated RGB.
    static Color colorWithCalibratedHue(double hue, double saturation, double brightness, double alpha);
    static Color colorWithDeviceCyan(double cyan, double magenta, double yellow, double black, double alpha);
    static Color colorWithCalibratedWhite(double white, double alpha);
    static Color colorWithDeviceWhite(double white, double alpha);

    // The named system colour answered by a class accessor of that name ("textColor",
    // "separatorColor"...); none for any other name.
    static std::optional<Color> namedSystemColor(std::string_view name);
    // Every name namedSystemColor answers, in table order.
    static std::vector<std::string_view> namedSystemColorNames();

    Space colorSpace() const { return space_; }
    std::string_view colorSpaceName() const;
    // The name of a named system colour; empty for other colours.
    std::string_view colorName() const;

    // The colour expressed in another space, or none when this system cannot express it there.
    // Every colour converts to both RGB spaces (a CMYK colour only while the CMYK profile can be
    // read); the other targets are reached only from their own space.
    std::optional<Color> colorUsingColorSpace(Space target) const;
    std::optional<Color> colorUsingColorSpaceName(std::string_view name) const;

    // Components of the colour's own space; a component of another space reads as 0 (a named
    // colour answers only its alpha, of the current appearance). Hue, saturation and brightness
    // are derived from RGB colours.
    double redComponent() const;
    double greenComponent() const;
    double blueComponent() const;
    double hueComponent() const;
    double saturationComponent() const;
    double brightnessComponent() const;
    double whiteComponent() const;
    double cyanComponent() const;
    double magentaComponent() const;
    double yellowComponent() const;
    double blackComponent() const;
    double alphaComponent() const;

    friend bool operator==(const Color&, const Color&) = default;

private:
    Color(Space space, double c0, double c1, double c2, double c3, double alpha, int named = -1);
    bool isRGB() const { return space_ == Space::DeviceRGB || space_ == Space::CalibratedRGB; }
    bool isWhite() const { return space_ == Space::CalibratedWhite || space_ == Space::DeviceWhite; }

    Space space_;
    double c_[4];
    double alpha_;
    int named_;  // index into the named colour table, -1 for other colours
};

}  // namespace platform
